/*
 * Lets the user choose a folder through Qt's dialog, or replays prepared answers one per call for
 * scripted runs.
 */
#include "FolderPicker.h"

#include <QFileDialog>

#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

class QtFolderPicker final : public FolderPicker {
public:
    QString pickFolder(QWidget* owner, const QString& title) override
    {
        // No start folder is given, so Qt chooses where the dialog opens.
        return QFileDialog::getExistingDirectory(owner, title, QString(),
                                                 QFileDialog::ShowDirsOnly);
    }
};

class ScriptedFolderPicker final : public FolderPicker {
public:
    explicit ScriptedFolderPicker(QStringList answers) : m_answers(std::move(answers)) {}
    QString pickFolder(QWidget*, const QString&) override
    {
        if (m_answers.isEmpty()) {
            std::fputs("folder picker: no scripted answer left\n", stderr);
            std::exit(3);
        }
        // The answer goes out as it stands, with no splitting at "|" and no check that the folder
        // exists.
        return m_answers.takeFirst();
    }

private:
    QStringList m_answers;
};

} // namespace

std::unique_ptr<FolderPicker> makeQtFolderPicker()
{
    return std::make_unique<QtFolderPicker>();
}

std::unique_ptr<FolderPicker> makeScriptedFolderPicker(QStringList answers)
{
    return std::make_unique<ScriptedFolderPicker>(std::move(answers));
}

} // namespace platform
