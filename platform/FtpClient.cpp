/*
 * Runs an FTP session on one libcurl handle: open logs in, putFile uploads over the same handle,
 * and close drops it with the stored login. A null m_curl means there is no session, and putFile
 * then refuses to start. During a transfer libcurl calls the static callbacks, which record the
 * server's last reply, feed in the file and check for a cancel. putFile turns libcurl's result and
 * that last reply into its own answer.
 */
#include "FtpClient.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace platform {

namespace {

CURL* handle(void* p)
{
    return static_cast<CURL*>(p);
}

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Encodes each segment apart so that the slashes between them survive: "a b/c#d" becomes
// "a%20b/c%23d".
QByteArray encodePath(const QString& path)
{
    QByteArray out;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i)
            out += '/';
        out += QUrl::toPercentEncoding(parts[i]);
    }
    return out;
}

} // namespace

FtpClient::FtpClient() = default;

FtpClient::~FtpClient()
{
    close();
}

// Can be called repeatedly. It leaves m_lastResponse alone, so the server's reason can still be
// read after a failed open.
void FtpClient::close()
{
    if (m_curl)
        curl_easy_cleanup(handle(m_curl));
    m_curl = nullptr;
    // Overwrites the bytes before clear lets go of the buffer.
    m_password.fill('\0');
    m_password.clear();
    m_user.clear();
    m_base.clear();
}

bool FtpClient::open(const QString& host, const QString& user, const QString& password, int port)
{
    close();
    m_lastResponse.clear();
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty() || port < 0 || port > 65535)
        return false;
    // The host goes into a URL: anything that is not a plain host name (a path, a user part,
    // a query) is refused rather than letting it change where the session goes.
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    url.setPort(port == 0 ? 21 : port);
    globalInit();
    m_curl = curl_easy_init();
    if (!m_curl)
        return false;
    m_base = url.toEncoded();
    m_user = user.toUtf8();
    m_password = password.toUtf8();
    applyCommonOptions();
    CURL* c = handle(m_curl);
    const QByteArray target = m_base + '/';
    // libcurl copies the string, so target need not outlive this call.
    curl_easy_setopt(c, CURLOPT_URL, target.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L); // log in and PWD, transfer nothing
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        close();
        return false;
    }
    return true;
}

void FtpClient::applyCommonOptions()
{
    CURL* c = handle(m_curl);
    curl_easy_setopt(c, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, m_password.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L); // passive: EPSV, then PASV
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, kReplySeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &FtpClient::onHeader);
    // The handle holds this object's address for its header and progress callbacks, so the object
    // must stay put while the session is open.
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &FtpClient::onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
}

// Expects forward slashes. "/pics/a.jpg" gives m_base + "/%2Fpics/a.jpg", and "pics/a.jpg" gives
// m_base + "/pics/a.jpg".
QByteArray FtpClient::urlFor(const QString& remotePath) const
{
    // "ftp://h/a/b" is relative to the login folder; "%2F" as the first segment makes it
    // absolute.
    if (remotePath.startsWith(QLatin1Char('/')))
        return m_base + "/%2F" + encodePath(remotePath.mid(1));
    return m_base + '/' + encodePath(remotePath);
}

FtpClient::PutResult FtpClient::putFile(const QString& remotePath, const QString& localPath)
{
    if (!m_curl)
        return PutResult::NotConnected;
    if (remotePath.isEmpty() || localPath.isEmpty())
        return PutResult::Failed;
    // Backslashes are turned first, since urlFor looks for a leading '/' and splits at it.
    QString remote = remotePath;
    remote.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString local = localPath;
    local.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly))
        return PutResult::Failed;

    // A reply from an earlier transfer must not be taken for a refusal of this one further down.
    m_lastResponse.clear();
    CURL* c = handle(m_curl);
    const QByteArray url = urlFor(remote);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Undoes the no-transfer mode that open set on this handle.
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &FtpClient::onRead);
    curl_easy_setopt(c, CURLOPT_READDATA, &file);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    const CURLcode rc = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
    // The file object ends with this call, so the handle must not keep its address.
    curl_easy_setopt(c, CURLOPT_READDATA, nullptr);

    switch (rc) {
    case CURLE_OK:
        return PutResult::Ok;
    // Failures of the connection, timeouts included. The handle is kept, so a later putFile can
    // try again.
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return PutResult::ConnectionLost;
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
        return PutResult::Failed;
    default:
        break;
    }
    // What is left counts as refused only when the server answered with an error: a last code of
    // 550 gives ServerRefused, while 226 or no reply gives Failed.
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    return code >= 400 && !m_lastResponse.isEmpty() ? PutResult::ServerRefused : PutResult::Failed;
}

std::size_t FtpClient::onHeader(char* data, std::size_t size, std::size_t count, void* self)
{
    const std::size_t n = size * count;
    const QString line = QString::fromUtf8(data, static_cast<qsizetype>(n)).trimmed();
    if (!line.isEmpty())
        static_cast<FtpClient*>(self)->m_lastResponse = line.left(256);
    return n;
}

std::size_t FtpClient::onRead(char* buffer, std::size_t size, std::size_t count, void* file)
{
    auto* f = static_cast<QFile*>(file);
    const qint64 got = f->read(buffer, static_cast<qint64>(size * count));
    // 0 tells libcurl that the file has ended. A read error must abort instead, or it would pass
    // for the end of the file.
    return got < 0 ? CURL_READFUNC_ABORT : static_cast<std::size_t>(got);
}

// A non-zero answer ends the running transfer, so a cancel makes open return false and putFile
// return Failed.
int FtpClient::onProgress(void* self, long long, long long, long long, long long)
{
    const auto* client = static_cast<FtpClient*>(self);
    return client->m_cancel && client->m_cancel->load() ? 1 : 0;
}

} // namespace platform
