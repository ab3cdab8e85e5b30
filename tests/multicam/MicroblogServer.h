/*
 * Runs a separate Python process as a local OAuth peer for tests and reads back what it recorded.
 * The constructor hands the script a temporary directory, the app's keys and the answer mode, then
 * keeps the port it reports; the addresses and the settings text are built from that port.
 * Requests reach the process over HTTP, while its records come back through files in the shared
 * directory: a log with one JSON object per line, and numbered posts. The destructor stops the
 * process before the directory goes.
 */
#pragma once

// The test microblog service (microblog_server.py on Debian's python3 with oauthlib), started
// on loopback for the life of the object.
#include "PortReport.h"
#include "TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

class MicroblogServer {
public:
    static constexpr const char* kAppKey = "572000001";
    static constexpr const char* kAppSecret = "0f37af1e70de408464ab144540a9e49b";
    static constexpr const char* kPassword = "pw";

    // `mode`: normal, wrong, silent or deny-access; `delaySeconds` holds each token answer.
    explicit MicroblogServer(const QString& mode = QStringLiteral("normal"),
                             double delaySeconds = 0)
    {
        // Only stderr is passed on to the test's own output; stdout stays readable through
        // m_process, which is handed to startReportingPort.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        port = testsupport::startReportingPort(m_process,
                                               {QStringLiteral(MICROBLOG_SERVER), m_dir.path(),
                                                kAppKey, kAppSecret, QStringLiteral("--mode"), mode,
                                                QStringLiteral("--delay"),
                                                QString::number(delaySeconds)},
                                               20000);
    }
    ~MicroblogServer()
    {
        m_process.kill();
        // The wait lets the killed process end before the directory it writes to is removed.
        m_process.waitForFinished(5000);
    }

    QString Origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    QString Callback() const { return Origin() + QStringLiteral("/guest/back"); }

    // "Wblog.ini" for this server.
    QByteArray WblogIni(const QByteArray& appSecret = kAppSecret) const
    {
        return "[Config]\nAppKey=" + QByteArray(kAppKey) + "\nAppSecret=" + appSecret +
               "\nAccessKey=\nAccessSecret=\nHost=" + Origin().toUtf8() +
               "\nCallback=" + Callback().toUtf8() + "\nPostPath=/cgi-bin/add_pic\n";
    }

    // Every request the server saw, in order.
    QList<QJsonObject> Log() const
    {
        QList<QJsonObject> out;
        // The file is read afresh on each call, so a list taken earlier does not grow with later
        // requests.
        const QByteArray text = testsupport::readFile(m_dir.filePath(QStringLiteral("log.jsonl")));
        for (const QByteArray& line : text.split('\n')) {
            // A closing newline leaves an empty last piece after the split, which must not become
            // an entry.
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        }
        return out;
    }
    QList<QJsonObject> Steps(const QString& step) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& entry : Log()) {
            if (entry.value(QStringLiteral("step")).toString() == step)
                out << entry;
        }
        return out;
    }
    // Post n (from 1): its picture file and its fields.
    QString PostPicture(int n) const
    {
        return m_dir.filePath(QStringLiteral("posts/%1.png").arg(n));
    }
    QJsonObject PostFields(int n) const
    {
        return QJsonDocument::fromJson(
                   testsupport::readFile(m_dir.filePath(QStringLiteral("posts/%1.json").arg(n))))
            .object();
    }
    bool HasPost(int n) const
    {
        // Only the JSON file is looked for, so the result says nothing of the picture beside it.
        return QFileInfo::exists(m_dir.filePath(QStringLiteral("posts/%1.json").arg(n)));
    }

    // What the login form does when a guest signs in on the page at `authorize`: the address
    // the page then sends the browser to.
    QUrl Login(const QUrl& authorize, const QString& user) const
    {
        const QString token = QUrlQuery(authorize).queryItemValue(QStringLiteral("oauth_token"));
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(Origin() + QStringLiteral("/cgi-bin/login")));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        // Qt 6 follows redirects by default; with the manual policy the reply stays the server's
        // own redirect, whose Location is read below.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("oauth_token"), token);
        form.addQueryItem(QStringLiteral("user"), user);
        form.addQueryItem(QStringLiteral("password"), QString::fromLatin1(kPassword));
        QNetworkReply* reply = manager.post(request, form.query(QUrl::FullyEncoded).toUtf8());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        // The post is asynchronous, so a local loop runs until the reply finishes or 20 s pass.
        // After a timeout there is no Location header and the returned address is empty.
        loop.exec();
        const QUrl location = reply->header(QNetworkRequest::LocationHeader).toUrl();
        reply->deleteLater();
        return location;
    }

    int port = 0;

private:
    // Declared before m_process, so it is destroyed after it.
    QTemporaryDir m_dir;
    QProcess m_process;
};
