#pragma once

#include <QString>

#include <memory>

class QWidget;

namespace platform {

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

struct MsgBox {
    QWidget* owner = nullptr; // null: no owner
    QString caption;
    QString text;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    int defaultButton = 0; // index into the buttons, 0 = first
};

// Message and question boxes. The real one shows a modal box; the scripted one (chosen with
// SUITE_MSGBOX_LOG) appends each box to a log file and answers it from SUITE_MSGBOX_ANSWERS.
// GUI thread only.
class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    virtual MsgAnswer show(const MsgBox& box) = 0;
};

std::unique_ptr<MessageBoxService> makeQtMessageBoxes();
// Appends "caption<TAB>text<TAB>buttons<TAB>answer" lines (tabs, line breaks and backslashes
// escaped) to `logPath`; answers are taken in order from the comma-separated `answers`
// ("ok", "cancel", "yes", "no"), then the box's default button.
std::unique_ptr<MessageBoxService> makeLoggingMessageBoxes(const QString& logPath,
                                                           const QString& answers);

// The answer of a button set for a default-button index.
MsgAnswer defaultAnswer(const MsgBox& box);
QString answerName(MsgAnswer answer);
QString buttonsName(MsgButtons buttons);

} // namespace platform
