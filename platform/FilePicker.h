#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace platform {

// The open-file dialog for several files. GUI thread only. An empty result means the user
// cancelled.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // `filter` as "jpg文件(*.jpg)"; the dialog starts in `folder` when it exists.
    virtual QStringList pickFiles(QWidget* owner, const QString& title, const QString& folder,
                                  const QString& filter) = 0;
};

std::unique_ptr<FilePicker> makeQtFilePicker();
// Answers from a list in order, each answer the chosen paths separated by "|" ("" = cancel).
// With no answer left the process ends with exit code 3: a scripted run that asks more often
// than planned must not hang.
std::unique_ptr<FilePicker> makeScriptedFilePicker(QStringList answers);

} // namespace platform
