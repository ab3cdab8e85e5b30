#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

namespace testsupport {

// Starts a python helper that prints "PORT <n>" once it listens; that port, or 0 when it does
// not start or say so within `waitMs`; the wait ends as soon as the helper has died.
inline int startReportingPort(QProcess& process, const QStringList& arguments, int waitMs)
{
    process.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!process.waitForStarted(5000))
        return 0;
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    while (!line.contains('\n') && timer.elapsed() < waitMs &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        line += process.readAllStandardOutput();
    }
    return line.startsWith("PORT ") ? line.mid(5).trimmed().toInt() : 0;
}

} // namespace testsupport
