#pragma once

// A real Tessaly as the server station, offscreen, in a suite folder and runtime folder of its
// own (so that a client station of the same test is not refused as a second copy).

#include "StationService.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

namespace testsupport {

// The environment of a server station offscreen; its message boxes are logged to `boxes`.
inline QProcessEnvironment serverStationEnvironment(const QString& boxes)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), boxes);
    env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
    env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("none"));
    return env;
}

// Starts the station `program` in `process`; true once it accepts `key` on `port`.
inline bool startServerStation(QProcess& process, const QString& program, const QByteArray& key,
                               quint16 port)
{
    process.start(program, {});
    if (!process.waitForStarted())
        return false;
    const StationClient station(key);
    return waitFor([&] { return station.check(QHostAddress::LocalHost, port, 1000); }, 20000);
}

// Asks a running station to end; kills it when it has not ended within `ms`.
inline void stopServerStation(QProcess& process, int ms)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(ms))
        process.kill();
    process.waitForFinished();
}

class ServerStationRun {
public:
    explicit ServerStationRun(const QByteArray& key) : m_key(key)
    {
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        QDir(m_suite.path()).mkpath(QStringLiteral("Bin"));
        for (const char* file : {"Tessaly", "Bin/language.ini"})
            QFile::copy(QStringLiteral(SUITE_DIR "/") + QLatin1String(file),
                        m_suite.filePath(QLatin1String(file)));
        // The station's storage folder is language text 56 below the stored path.
        QString folder;
        for (const QByteArray& line : readFile(m_suite.filePath("Bin/language.ini")).split('\n'))
            if (line.startsWith("56="))
                folder = QString::fromUtf8(line.mid(3)).trimmed();
        root = m_disk.path() + u'/' + folder;
        QDir().mkpath(root);
        writeFile(m_suite.filePath("Bin/config.ini"),
                  "[STORAGEPATH]\nLastPath=" + m_disk.path().toUtf8() +
                      "\n[config]\nshowstart=1\n[version]\ndisplaytype=5\n[connect]\nway=2\nport=" +
                      QByteArray::number(port) + "\nstationkey=" + key + "\n");
    }
    ~ServerStationRun() { stop(); }

    // True once it accepts the key.
    bool start()
    {
        QProcessEnvironment env = serverStationEnvironment(m_suite.filePath("boxes.log"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.remove(QStringLiteral("SUITE_STATION_CRASH_AT"));
        m_process.setProcessEnvironment(env);
        m_process.setStandardErrorFile(m_suite.filePath("errors.log"), QIODevice::Append);
        return startServerStation(m_process, m_suite.filePath("Tessaly"), m_key, port);
    }
    void stop() { stopServerStation(m_process, 30000); }
    // Its log so far.
    QByteArray errors() const { return readFile(m_suite.filePath("errors.log")); }

    // The received files of one kind ("WithTemplate"), sorted.
    QStringList stored(const QString& kind) const
    {
        QStringList out;
        QDirIterator it(root + QStringLiteral("/Storage"), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (it.fileInfo().dir().dirName() == kind)
                out << file;
        }
        out.sort();
        return out;
    }

    quint16 port = 0;
    QString root; // its storage root, without the trailing "/"

private:
    QByteArray m_key;
    QTemporaryDir m_suite;
    QTemporaryDir m_disk;
    QTemporaryDir m_runtime;
    QProcess m_process;
};

} // namespace testsupport
