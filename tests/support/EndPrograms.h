#pragma once

#include "Process.h"
#include "TestSupport.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <signal.h>

namespace testsupport {

// Whether a process has let go of everything it held (its lock, its socket). An exiting
// process no longer shows its executable some time before it closes its files.
inline bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(") ");
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state == 'Z' || state == 'X';
}

// Ends the programs of these names that were started from `folder` and waits until they are
// gone, so a later check does not still find them running and a new copy gets their lock.
inline void endProgramsFrom(const QString& folder, const QStringList& names)
{
    auto ours = [&] {
        QList<qint64> pids;
        for (const QString& name : names) {
            pids << platform::findProcesses(name, folder);
        }
        return pids;
    };
    const QList<qint64> pids = ours();
    auto allEnded = [&] {
        return std::all_of(pids.begin(), pids.end(), processEnded) && ours().isEmpty();
    };
    for (qint64 pid : pids)
        ::kill(pid_t(pid), SIGTERM);
    if (waitFor(allEnded, 10000))
        return;
    for (qint64 pid : ours())
        ::kill(pid_t(pid), SIGKILL);
    waitFor(allEnded, 10000);
}

} // namespace testsupport
