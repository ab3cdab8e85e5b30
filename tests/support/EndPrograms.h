#pragma once

#include "Process.h"
#include "TestSupport.h"

#include <QFile>
#include <QStringList>

#include <signal.h>

namespace testsupport {

// Ends the programs of these names that were started from `folder` and waits until they are
// gone, so a later check does not still find them running.
inline void endProgramsFrom(const QString& folder, const QStringList& names)
{
    auto ours = [&] {
        QList<qint64> pids;
        for (const QString& name : names) {
            pids << platform::findProcesses(name, folder);
        }
        return pids;
    };
    for (qint64 pid : ours())
        ::kill(pid_t(pid), SIGTERM);
    if (waitFor([&] { return ours().isEmpty(); }))
        return;
    for (qint64 pid : ours())
        ::kill(pid_t(pid), SIGKILL);
    waitFor([&] { return ours().isEmpty(); });
}

} // namespace testsupport
