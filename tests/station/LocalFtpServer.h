#pragma once

// A pyftpdlib server on loopback for the FTP tests (Debian python3-pyftpdlib).

#include "PortReport.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace testsupport {

inline const QByteArray kFtpServerScript = R"PY(
import os, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, DTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

home, user, password, mode, marker, port = sys.argv[1:7]

class DroppingDTP(DTPHandler):
    dropped = False

    def handle_read(self):
        DTPHandler.handle_read(self)
        if mode != 'normal' and not DroppingDTP.dropped and self.tot_bytes_received > 100000:
            DroppingDTP.dropped = True
            open(marker, 'w').close()
            if mode == 'dropdead':
                os._exit(0)
            self.cmd_channel.close()

    handle_read_event = handle_read

class SlowDTP(ThrottledDTPHandler):
    read_limit = 16 * 1024

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, home, perm='elradfmwMT')
FTPHandler.authorizer = authorizer
FTPHandler.dtp_handler = SlowDTP if mode == 'slow' else DroppingDTP
server = FTPServer(('127.0.0.1', int(port)), FTPHandler)
print('PORT', server.socket.getsockname()[1], flush=True)
server.serve_forever()
)PY";

// Modes: "normal"; "drop" closes the connection once, in the middle of the first large
// upload; "dropdead" ends the server there; "slow" takes uploads at about 16 kB/s.
// Port 0 takes a free one; a given port serves again where an earlier server was.
class LocalFtpServer {
public:
    explicit LocalFtpServer(const QString& mode = QStringLiteral("normal"), int wantedPort = 0,
                            const QString& homeFolder = QString())
    {
        home = homeFolder.isEmpty() ? m_dir.path() + QStringLiteral("/home") : homeFolder;
        marker = m_dir.path() + QStringLiteral("/dropped");
        QDir().mkpath(home);
        const QString script = m_dir.path() + QStringLiteral("/server.py");
        writeFile(script, kFtpServerScript);
        // Python with its FTP library may take seconds to start on a busy machine.
        port = startReportingPort(
            m_process, {script, home, user, password, mode, marker, QString::number(wantedPort)},
            30000);
    }
    ~LocalFtpServer() { stop(); }
    // A client has logged in since the server started.
    bool loggedIn()
    {
        m_log += m_process.readAllStandardError();
        return m_log.contains("logged in");
    }
    void stop()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    int port = 0;
    QString home;
    QString marker;
    const QString user = QStringLiteral("guest");
    const QString password = QStringLiteral("s3cret-pw");

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_log;
};

} // namespace testsupport
