/*
 * Offers two sources of file choices: Qt's dialog, and a prepared list for scripted runs that is
 * used up one answer per call.
 */
#include "FilePicker.h"

#include <QFileDialog>

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

class QtFilePicker final : public FilePicker {
public:
    QStringList pickFiles(QWidget* owner, const QString& title, const QString& folder,
                          const QString& filter) override
    {
        return QFileDialog::getOpenFileNames(owner, title, folder, filter);
    }
};

class ScriptedFilePicker final : public FilePicker {
public:
    explicit ScriptedFilePicker(QStringList answers) : m_answers(std::move(answers)) {}
    QStringList pickFiles(QWidget*, const QString&, const QString&, const QString&) override
    {
        // takeFirst needs a non-empty list, so this check has to come before it.
        if (m_answers.isEmpty()) {
            std::fputs("file picker: no scripted answer left\n", stderr);
            std::exit(3);
        }
        // "a.jpg|b.jpg" gives two paths. Skipping empty parts turns "" into an empty list, which
        // reads as a cancel, rather than a list holding one empty path.
        return m_answers.takeFirst().split(u'|', Qt::SkipEmptyParts);
    }

private:
    QStringList m_answers;
};

} // namespace

std::unique_ptr<FilePicker> makeQtFilePicker()
{
    return std::make_unique<QtFilePicker>();
}

std::unique_ptr<FilePicker> makeScriptedFilePicker(QStringList answers)
{
    return std::make_unique<ScriptedFilePicker>(std::move(answers));
}

} // namespace platform
