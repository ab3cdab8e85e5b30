#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// True when a process of this user or any readable process runs the executable `name`
// ("Sorvane" or "Sorvane.exe"; the ".exe" is dropped, the comparison is exact).
bool isProcessRunning(const QString& name);
// Process ids running that executable.
QList<qint64> findProcesses(const QString& name);
// True when a process of this user runs the executable `name` from `folder` (the suite
// folder): copies started from another suite folder do not count.
bool isRunningFrom(const QString& name, const QString& folder);

// Starts `program` detached, with the suite folder as working directory; false when it
// could not be started. Arguments are passed as they are, never through a shell.
bool startDetached(const QString& program, const QStringList& arguments = {});

} // namespace platform
