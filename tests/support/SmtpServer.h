#pragma once

// A real SMTP server on loopback for the mail tests: aiosmtpd under Debian's python3. Each
// message it accepts is stored as a folder "msgN" with the raw message, its attachments as
// decoded by Python's email package ("attI-<file name>") and meta.json (envelope, decoded
// headers, body, attachment files, the Date header as parsed: its zone in minutes and its time
// in seconds since the epoch).
//   plain     no TLS, no login
//   starttls  STARTTLS and login required, certificate made by the test for 127.0.0.1
//   tls       TLS from the first byte, login required
//   drop      plain; the connection is cut once the message's data has arrived, unanswered

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

namespace testsupport {

inline const QByteArray kSmtpServerScript = R"PY(
import asyncio, email, json, os, ssl, sys
from email import policy
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

store, mode, cert, key, user, password = sys.argv[1:7]
count = 0

class Handler:
    async def handle_DATA(self, server, session, envelope):
        global count
        if mode == 'drop':
            server.transport.abort()
            return '250 never sent'
        count += 1
        work = os.path.join(store, 'tmp%d' % count)
        os.makedirs(work)
        raw = envelope.original_content or envelope.content
        with open(os.path.join(work, 'raw.eml'), 'wb') as f:
            f.write(raw)
        msg = email.message_from_bytes(raw, policy=policy.default)
        files = []
        for i, part in enumerate(msg.iter_attachments()):
            name = 'att%d-%s' % (i, part.get_filename())
            with open(os.path.join(work, name), 'wb') as f:
                f.write(part.get_payload(decode=True))
            files.append(name)
        body = msg.get_body(('plain',))
        date = msg['date']
        when = getattr(date, 'datetime', None)
        zoned = when is not None and when.utcoffset() is not None
        meta = {
            'mail_from': envelope.mail_from,
            'rcpt_tos': envelope.rcpt_tos,
            'from': str(msg['from']),
            'to': str(msg['to']),
            'subject': str(msg['subject']),
            'body': body.get_content() if body is not None else '',
            'attachments': files,
            'defects': len(msg.defects),
            'date': str(date) if date is not None else '',
            'date_defects': len(date.defects) if date is not None else 0,
            'date_offset_min': int(when.utcoffset().total_seconds() // 60) if zoned else None,
            'date_epoch': when.timestamp() if zoned else None,
        }
        with open(os.path.join(work, 'meta.json'), 'w', encoding='utf-8') as f:
            json.dump(meta, f, ensure_ascii=False)
        os.rename(work, os.path.join(store, 'msg%d' % count))
        return '250 Message accepted'

def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
          and auth_data.password == password.encode())
    return AuthResult(success=ok, handled=False)

async def main():
    ctx = None
    if mode in ('starttls', 'tls'):
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(cert, key)
    def factory():
        if mode == 'starttls':
            return SMTP(Handler(), tls_context=ctx, require_starttls=True,
                        authenticator=authenticator, auth_required=True)
        if mode == 'tls':
            return SMTP(Handler(), authenticator=authenticator, auth_required=True,
                        auth_require_tls=False)
        return SMTP(Handler())
    server = await asyncio.get_running_loop().create_server(
        factory, '127.0.0.1', 0, ssl=ctx if mode == 'tls' else None)
    print('PORT', server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()

asyncio.run(main())
)PY";

// A loopback port nothing listens on: bound, then released.
inline int closedLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? int(probe.serverPort()) : 0;
}

class SmtpServer {
public:
    explicit SmtpServer(const QString& mode = QStringLiteral("plain"))
    {
        store = m_dir.filePath(QStringLiteral("store"));
        QDir().mkpath(store);
        certFile = m_dir.filePath(QStringLiteral("cert.pem"));
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        if (mode == u"starttls" || mode == u"tls") {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"),
                           QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                           QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                           QStringLiteral("-out"), certFile, QStringLiteral("-days"),
                           QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                           QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
            if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
                return;
        }
        const QString script = m_dir.filePath(QStringLiteral("smtp_server.py"));
        writeFile(script, kSmtpServerScript);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {script, store, mode, certFile, key, user, password});
        if (!m_process.waitForStarted(5000))
            return;
        QByteArray line;
        QElapsedTimer timer;
        timer.start();
        while (!line.contains('\n') && timer.elapsed() < 20000 &&
               m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            line += m_process.readAllStandardOutput();
        }
        if (line.startsWith("PORT "))
            port = line.mid(5).trimmed().toInt();
    }
    ~SmtpServer()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    // The folders of the messages stored so far, in arrival order.
    QStringList messages() const
    {
        QStringList out;
        for (int i = 1;; ++i) {
            const QString d = store + QStringLiteral("/msg%1").arg(i);
            if (!QFileInfo(d).isDir())
                return out;
            out << d;
        }
    }
    // Waits until `count` messages are stored.
    bool waitForMessages(int count, int timeoutMs = 20000) const
    {
        return waitFor([&] { return messages().size() >= count; }, timeoutMs);
    }
    static QJsonObject meta(const QString& message)
    {
        return QJsonDocument::fromJson(readFile(message + QStringLiteral("/meta.json"))).object();
    }

    int port = 0;
    QString store;
    QString certFile;
    const QString user = QStringLiteral("guest");
    const QString password = QStringLiteral("s3cret-pw");

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace testsupport
