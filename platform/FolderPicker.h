#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace platform {

// The folder picker. GUI thread only. An empty result means the user cancelled.
class FolderPicker {
public:
    virtual ~FolderPicker() = default;
    virtual QString pickFolder(QWidget* owner, const QString& title) = 0;
};

std::unique_ptr<FolderPicker> makeQtFolderPicker();
// Answers from a list in order ("" = cancel). With no answer left the process ends with
// exit code 3: a scripted run that asks more often than planned must not hang.
std::unique_ptr<FolderPicker> makeScriptedFolderPicker(QStringList answers);

} // namespace platform
