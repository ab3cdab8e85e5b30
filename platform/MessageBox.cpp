/*
 * Asks the user a question through one of two interchangeable services: one shows a Qt dialog and
 * waits, the other opens no window, takes its answers from a prepared list and writes each box to
 * a file. Both get the offered answers from buttonAnswers() and the preselected one from
 * defaultAnswer(), so a box means the same to either. The two make functions at the end choose the
 * service.
 */
#include "MessageBox.h"

#include <QFile>
#include <QMessageBox>
#include <QStringList>

#include <vector>

namespace platform {
namespace {

// The order counts: defaultAnswer() uses the box's defaultButton as an index into this list, and
// buttonsName() spells out the same order.
std::vector<MsgAnswer> buttonAnswers(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return {MsgAnswer::Ok};
    case MsgButtons::OkCancel:
        return {MsgAnswer::Ok, MsgAnswer::Cancel};
    case MsgButtons::YesNo:
        return {MsgAnswer::Yes, MsgAnswer::No};
    case MsgButtons::YesNoCancel:
        return {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel};
    }
    return {MsgAnswer::Ok};
}

QMessageBox::StandardButton standardButton(MsgAnswer a)
{
    switch (a) {
    case MsgAnswer::Ok:
        return QMessageBox::Ok;
    case MsgAnswer::Cancel:
        return QMessageBox::Cancel;
    case MsgAnswer::Yes:
        return QMessageBox::Yes;
    case MsgAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

class QtMessageBoxes final : public MessageBoxService {
public:
    MsgAnswer show(const MsgBox& box) override
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        switch (box.icon) {
        case MsgIcon::None:
            break;
        case MsgIcon::Information:
            icon = QMessageBox::Information;
            break;
        case MsgIcon::Warning:
            icon = QMessageBox::Warning;
            break;
        case MsgIcon::Error:
            icon = QMessageBox::Critical;
            break;
        case MsgIcon::Question:
            icon = QMessageBox::Question;
            break;
        }
        QMessageBox m(icon, box.caption, box.text, QMessageBox::NoButton, box.owner);
        const auto answers = buttonAnswers(box.buttons);
        for (MsgAnswer a : answers)
            m.addButton(standardButton(a));
        // Has to follow addButton(), since Qt looks the default up among the buttons already in
        // the box.
        m.setDefaultButton(standardButton(defaultAnswer(box)));
        const int clicked = m.exec();
        // exec() returns the value of the standard button clicked, which is mapped back by
        // comparing it with the buttons offered.
        for (MsgAnswer a : answers) {
            if (clicked == standardButton(a))
                return a;
        }
        // Closed without a button: the cancel-like answer of the set.
        return box.buttons == MsgButtons::YesNo ? MsgAnswer::No
               : box.buttons == MsgButtons::Ok  ? MsgAnswer::Ok
                                                : MsgAnswer::Cancel;
    }
};

QString escaped(QString s)
{
    // Backslashes go first; done later, this would double the ones the other replacements add, and
    // a tab would end up as two backslashes and a "t".
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'\t', QStringLiteral("\\t"));
    s.replace(u'\r', QStringLiteral("\\r"));
    s.replace(u'\n', QStringLiteral("\\n"));
    return s;
}

class LoggingMessageBoxes final : public MessageBoxService {
public:
    LoggingMessageBoxes(QString logPath, const QString& answers) : m_logPath(std::move(logPath))
    {
        // " Yes ,,no" gives "yes" and "no". An entry of blanks alone is kept as an empty text that
        // matches no answer, so it stands for a box's default.
        for (const QString& a : answers.split(u',', Qt::SkipEmptyParts))
            m_answers << a.trimmed().toLower();
    }

    MsgAnswer show(const MsgBox& box) override
    {
        const auto allowed = buttonAnswers(box.buttons);
        MsgAnswer answer = defaultAnswer(box);
        if (!m_answers.isEmpty()) {
            // Each box uses up one entry, even one that it does not offer: "no" for an OK/Cancel
            // box leaves the default in place, and the next box takes the next entry. Once the
            // list is empty, boxes get their default.
            const QString wanted = m_answers.takeFirst();
            for (MsgAnswer a : allowed) {
                if (answerName(a) == wanted)
                    answer = a;
            }
        }
        // Opened anew for each box, so a line is in the file when show() returns. If the file
        // cannot be opened, the answer is still given.
        QFile log(m_logPath);
        if (log.open(QIODevice::Append | QIODevice::WriteOnly)) {
            // One line per box with four fields between tabs; escaped() keeps tabs and line breaks
            // of the texts from adding fields or lines.
            const QString line = escaped(box.caption) + u'\t' + escaped(box.text) + u'\t' +
                                 buttonsName(box.buttons) + u'\t' + answerName(answer) + u'\n';
            log.write(line.toUtf8());
        }
        return answer;
    }

private:
    QString m_logPath;
    QStringList m_answers;
};

} // namespace

// The index counts from 0, and one outside the set falls back to the first answer: 2 is Cancel for
// Yes/No/Cancel, but OK for OK/Cancel, which has only 0 and 1.
MsgAnswer defaultAnswer(const MsgBox& box)
{
    const auto answers = buttonAnswers(box.buttons);
    const size_t i = box.defaultButton >= 0 ? size_t(box.defaultButton) : 0;
    return i < answers.size() ? answers[i] : answers.front();
}

// These names are compared with the prepared answers, which are made lower case, so they must stay
// lower case.
QString answerName(MsgAnswer answer)
{
    switch (answer) {
    case MsgAnswer::Ok:
        return QStringLiteral("ok");
    case MsgAnswer::Cancel:
        return QStringLiteral("cancel");
    case MsgAnswer::Yes:
        return QStringLiteral("yes");
    case MsgAnswer::No:
        return QStringLiteral("no");
    }
    return QString();
}

QString buttonsName(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return QStringLiteral("ok");
    case MsgButtons::OkCancel:
        return QStringLiteral("ok,cancel");
    case MsgButtons::YesNo:
        return QStringLiteral("yes,no");
    case MsgButtons::YesNoCancel:
        return QStringLiteral("yes,no,cancel");
    }
    return QString();
}

std::unique_ptr<MessageBoxService> makeQtMessageBoxes()
{
    return std::make_unique<QtMessageBoxes>();
}

std::unique_ptr<MessageBoxService> makeLoggingMessageBoxes(const QString& logPath,
                                                           const QString& answers)
{
    return std::make_unique<LoggingMessageBoxes>(logPath, answers);
}

} // namespace platform
