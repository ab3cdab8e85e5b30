/*
 * Sends one mail message through libcurl and offers a job that does so on a worker thread. A send
 * first checks the settings without the network, then composes the whole message in memory, lets
 * libcurl pull it piece by piece through onRead, and turns libcurl's outcome into a Result. The
 * message buffer and read position are members shared with that callback, so one client serves one
 * send at a time. MailSendJob gives each run its own client and shares only the cancel flag with
 * it; the outcome returns through the job's event queue.
 */
#include "SmtpClient.h"

#include "CurlSupport.h"

#include <QDateTime>
#include <QUrl>

#include <curl/curl.h>

#include <cstring>

namespace platform {

namespace {

// Frees the recipient list and the handle on every return path. libcurl does not copy the list, so
// it has to live until the transfer is over.
struct CurlHandle {
    CURL* curl = curl_easy_init();
    curl_slist* recipients = nullptr;
    ~CurlHandle()
    {
        curl_slist_free_all(recipients);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

} // namespace

// An explicit port wins; 0 picks by security, so StartTls with port 0 gives 587.
int SmtpClient::effectivePort(const MailServer& server)
{
    if (server.port > 0)
        return server.port;
    switch (server.security) {
    case MailSecurity::None:
        return 25;
    case MailSecurity::StartTls:
        return 587;
    case MailSecurity::Tls:
        return 465;
    }
    return 25;
}

// The first failing test decides the result and the name in `problem`, which may be null. Sent
// here only means that nothing was found wrong.
SmtpClient::Result SmtpClient::check(const MailServer& server, const MailMessage& message,
                                     QString* problem)
{
    const auto fail = [problem](Result r, const char* what) {
        if (problem)
            *problem = QString::fromLatin1(what);
        return r;
    };
    // The host goes into a URL: anything but a plain host name could change where it goes.
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(server.host.trimmed(), QUrl::StrictMode);
    if (server.host.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty())
        return fail(Result::BadSettings, "server");
    if (server.port < 0 || server.port > 65535)
        return fail(Result::BadSettings, "port");
    // A password is never sent over a plain connection.
    if (server.security == MailSecurity::None && !server.user.isEmpty())
        return fail(Result::BadSettings, "security");
    if (!mime::isValidAddress(message.from))
        return fail(Result::BadSettings, "from");
    if (!mime::isValidAddress(message.to))
        return fail(Result::BadAddress, "to");
    if (problem)
        problem->clear();
    return Result::Sent;
}

SmtpClient::Result SmtpClient::send(const MailServer& server, const MailMessage& message)
{
    // Cleared before the check, so that settings refused there do not leave the reply of an
    // earlier send behind.
    m_lastResponse.clear();
    if (const Result r = check(server, message, &m_problem); r != Result::Sent)
        return r;
    curl::globalInit();
    CurlHandle h;
    if (!h.curl)
        return Result::ConnectFailed;
    CURL* c = h.curl;

    QUrl url;
    url.setScheme(server.security == MailSecurity::Tls ? QStringLiteral("smtps")
                                                       : QStringLiteral("smtp"));
    url.setHost(server.host.trimmed());
    url.setPort(effectivePort(server));
    const QByteArray target = url.toEncoded();
    const QByteArray from = '<' + message.from.toLatin1() + '>';
    const QByteArray to = '<' + message.to.toLatin1() + '>';
    const QByteArray user = server.user.toUtf8();
    QByteArray password = server.password.toUtf8();
    const QByteArray caFile = server.caFile.toLocal8Bit();
    // Composed in full beforehand because the exact size is announced to libcurl below. The read
    // position goes back to 0 for each send.
    m_data = mime::compose(message, QDateTime::currentDateTime(), mime::newBoundary());
    m_sent = 0;
    h.recipients = curl_slist_append(nullptr, to.constData());

    curl_easy_setopt(c, CURLOPT_URL, target.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, h.recipients);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &SmtpClient::onRead);
    curl_easy_setopt(c, CURLOPT_READDATA, this);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(m_data.size()));
    // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, instead of going
    // on in plain text. Tls needs nothing here: its smtps scheme encrypts from the first byte.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     server.security == MailSecurity::StartTls ? long(CURLUSESSL_ALL)
                                                               : long(CURLUSESSL_NONE));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to match the host name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
    // check() has already refused a user name together with MailSecurity::None, so a login is set
    // up only for the encrypted modes.
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    curl::applyCommonOptions(c, {kConnectSeconds, kReplySeconds, kStallSeconds}, &m_lastResponse,
                             &m_cancel);

    const CURLcode rc = curl_easy_perform(c);
    password.fill('\0');
    m_data.clear();
    long code = 0;
    // Must be read before the handle is cleaned up; it stays 0 when no reply came.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);

    // libcurl's own code is judged first, and the server's reply code only for what is left. A
    // recipient refused with 550 ends as Refused; a connection lost after a 250 ends as
    // ConnectionLost.
    switch (rc) {
    case CURLE_OK:
        return Result::Sent;
    case CURLE_ABORTED_BY_CALLBACK:
        return Result::Cancelled;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return Result::ConnectFailed;
    case CURLE_LOGIN_DENIED:
        return Result::LoginRefused;
    case CURLE_OPERATION_TIMEDOUT:
        return Result::TimedOut;
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
        return Result::SecureFailed;
    default:
        break;
    }
    // An error reply of the server (a refused recipient, sender or message).
    if (code >= 400)
        return Result::Refused;
    return Result::ConnectionLost;
}

// Copies the next piece, at most size * count bytes, and moves the position on. With 2500 bytes
// and room for 1000, calls give 1000, 1000 and 500; a further call gives 0, which libcurl takes as
// the end of the data.
std::size_t SmtpClient::onRead(char* buffer, std::size_t size, std::size_t count, void* self)
{
    auto* client = static_cast<SmtpClient*>(self);
    const qsizetype left = client->m_data.size() - client->m_sent;
    const qsizetype n = std::min<qsizetype>(left, static_cast<qsizetype>(size * count));
    std::memcpy(buffer, client->m_data.constData() + client->m_sent, static_cast<std::size_t>(n));
    client->m_sent += n;
    return static_cast<std::size_t>(n);
}

MailSendJob::MailSendJob(QObject* parent) : QObject(parent) {}

MailSendJob::~MailSendJob()
{
    // The flag goes up before the join; otherwise the destructor would wait for the send to run
    // its full course.
    m_cancel = true;
    join();
}

// A std::thread that is still joinable ends the program when it is destroyed or assigned to, so
// both the destructor and start() come through here first.
void MailSendJob::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool MailSendJob::start(const MailServer& server, const MailMessage& message)
{
    if (m_running)
        return false;
    // The previous worker may have ended without being joined. The cancel flag is reset only
    // afterwards, so an old cancel does not stop the new send.
    join();
    m_cancel = false;
    m_running = true;
    // Server and message are captured by value, so the caller's objects may go away while the send
    // runs.
    m_thread = std::thread([this, server, message] {
        SmtpClient client;
        client.setCancelFlag(&m_cancel);
        const SmtpClient::Result result = client.send(server, message);
        const QString detail =
            result == SmtpClient::Result::BadSettings || result == SmtpClient::Result::BadAddress
                ? client.problem()
                : client.lastResponse();
        // Queued to the job's thread; dropped by Qt when the job is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, result, detail] {
                // Cleared before the signal, so a slot on `finished` can start the next send at
                // once. Until this call is delivered, start() returns false.
                m_running = false;
                emit finished(result, detail);
            },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace platform
