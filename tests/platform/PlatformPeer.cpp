// A second process for the platform tests, and a stand-in display program.
//   platform_peer listen <title> <count> [maxBytes]   serve <count> copy-data messages,
//                                 printing "copy <dwData> <hex>" for each; result = size
//   platform_peer send <title> <dwData> <text>       print the receiver's result or "none"
//   platform_peer post <title> <msg> <w> <l>         print "ok" or "none"
//   platform_peer activate <title>                   print "ok" or "none"
//   platform_peer ini-write <file> <section> <key> <value>
//   platform_peer lock <name>                        hold the single-copy lock; "locked"/"busy"
//   platform_peer sleep                              sleep until killed
//   platform_peer log <program> <count> <text>       log a debug line, then <count> warnings
//                                 "<n> <text>" with the secret "hunter2" registered
//   --as-user <uid> before the verb drops to that user first (root only);
//   --nofile <n> lowers the limit of open file descriptors to n first.
// Started under any other name (e.g. "Sorvane"), it listens as a window of that name and
// appends "<args>|<dwData>|<text>" for each copy-data message to "received.log" in its
// working directory, and "activate" for each activation.

#include "Ini.h"
#include "Ipc.h"
#include "Log.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void appendLog(const QString& line)
{
    QFile f(QStringLiteral("received.log"));
    if (f.open(QIODevice::Append))
        f.write((line + u'\n').toUtf8());
}

int displayStandIn(QCoreApplication& app, const QString& name)
{
    const QString args = QCoreApplication::arguments().mid(1).join(u' ');
    platform::ipc::Endpoint endpoint;
    endpoint.setCopyDataHandler([&](quint64 dw, const QByteArray& data) {
        appendLog(args + u'|' + QString::number(dw) + u'|' + QString::fromUtf8(data));
        return 0;
    });
    endpoint.setActivateHandler([] { appendLog(QStringLiteral("activate")); });
    if (!endpoint.listen(name))
        return 1;
    appendLog(QStringLiteral("started ") + args);
    QTimer::singleShot(30000, &app, &QCoreApplication::quit);
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList a = QCoreApplication::arguments();
    const QString self = QFileInfo(a.value(0)).fileName();
    if (self != QStringLiteral("platform_peer"))
        return displayStandIn(app, self);

    a.removeFirst();
    if (a.value(0) == QStringLiteral("--as-user")) {
        if (::setgid(a.value(1).toUInt()) != 0 || ::setuid(a.value(1).toUInt()) != 0)
            return 4;
        a = a.mid(2);
    }
    if (a.value(0) == QStringLiteral("--nofile")) {
        rlimit lim{};
        ::getrlimit(RLIMIT_NOFILE, &lim);
        lim.rlim_cur = a.value(1).toULong();
        if (::setrlimit(RLIMIT_NOFILE, &lim) != 0)
            return 4;
        a = a.mid(2);
    }
    const QString verb = a.value(0);
    if (verb == QStringLiteral("listen")) {
        platform::ipc::Endpoint endpoint;
        int remaining = a.value(2).toInt();
        if (a.size() > 3)
            endpoint.setMaxMessageBytes(a.value(3).toLongLong());
        endpoint.setCopyDataHandler([&](quint64 dw, const QByteArray& data) {
            std::printf("copy %llu %s\n", static_cast<unsigned long long>(dw),
                        data.toHex().constData());
            std::fflush(stdout);
            if (--remaining <= 0)
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
            return int(data.size());
        });
        if (!endpoint.listen(a.value(1))) {
            std::printf("busy\n");
            return 1;
        }
        std::printf("listening\n");
        std::fflush(stdout);
        QTimer::singleShot(20000, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (verb == QStringLiteral("send")) {
        const auto r =
            platform::ipc::sendCopyData(a.value(1), a.value(2).toULongLong(), a.value(3).toUtf8());
        std::printf("%s\n", r ? QByteArray::number(*r).constData() : "none");
        return 0;
    }
    if (verb == QStringLiteral("post")) {
        const bool ok = platform::ipc::postMessage(
            a.value(1), a.value(2).toUInt(), a.value(3).toLongLong(), a.value(4).toLongLong());
        std::printf("%s\n", ok ? "ok" : "none");
        return 0;
    }
    if (verb == QStringLiteral("activate")) {
        std::printf("%s\n", platform::ipc::activate(a.value(1)) ? "ok" : "none");
        return 0;
    }
    if (verb == QStringLiteral("ini-write")) {
        platform::IniFile ini(a.value(1));
        return ini.writeString(a.value(2), a.value(3), a.value(4)) ? 0 : 1;
    }
    if (verb == QStringLiteral("lock")) {
        platform::SingleInstance lock(a.value(1));
        std::printf("%s\n", lock.acquired() ? "locked" : "busy");
        std::fflush(stdout);
        if (!lock.acquired())
            return 1;
        QThread::sleep(30);
        return 0;
    }
    if (verb == QStringLiteral("log")) {
        platform::log::install(a.value(1));
        platform::log::addSecret(QStringLiteral("hunter2"));
        qDebug("debug lines stay out");
        for (int n = 1; n <= a.value(2).toInt(); ++n)
            qWarning("%d %s", n, qUtf8Printable(a.value(3)));
        return 0;
    }
    if (verb == QStringLiteral("sleep")) {
        QThread::sleep(30);
        return 0;
    }
    return 2;
}
