#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// True when a process of this user runs the executable `name` ("Sorvane" or "Sorvane.exe";
// the ".exe" is dropped, the comparison is exact) from the suite folder.
bool isProcessRunning(const QString& name);
// Process ids of this user running that executable from `folder` (the suite folder when
// empty). Another user's copy, or one installed elsewhere, is not ours to reach.
QList<qint64> findProcesses(const QString& name, const QString& folder = QString());

// Starts `program` detached, with the suite folder as working directory; false when it
// could not be started. Arguments are passed as they are, never through a shell.
bool startDetached(const QString& program, const QStringList& arguments = {});

} // namespace platform
