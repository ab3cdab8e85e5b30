/*
 * Performs single HTTP GET or multipart POST requests on libcurl, blocking in httpPerform or on a
 * separate thread per request through HttpWorker. A request must pass the address check before a
 * fresh curl handle is set up, whose callbacks collect the body and watch the cancel flag through
 * one Transfer. HttpWorker keeps its jobs in a list guarded by a mutex and gives them one common
 * cancel flag. Ended threads are joined when start or idle next runs, or in the destructor, and
 * answers travel to the owner's thread as queued calls on m_context.
 */
#include "HttpClient.h"

#include <QHostAddress>
#include <QMetaObject>

#include <curl/curl.h>

#include <memory>

namespace platform {

namespace {

constexpr qsizetype kMaxAnswerBytes = 1 << 20;

// Several workers may make their first request at the same moment; call_once makes the others wait
// until the library is initialised.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// State shared by httpPerform and its curl callbacks. It can live on the stack because
// curl_easy_perform returns only after the last callback.
struct Transfer {
    QByteArray body;
    bool tooLarge = false;
    const std::atomic<bool>* cancel = nullptr;
};

std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Tested before appending, so a body of exactly 1048576 bytes passes and one more byte fails.
    // Returning 0 for a non-empty block makes curl stop with a write error; tooLarge keeps the
    // real reason.
    if (t->body.size() + qsizetype(n) > kMaxAnswerBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->body.append(data, qsizetype(n));
    return n;
}

// A non-zero result makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK. A null flag means
// the request cannot be cancelled.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* t = static_cast<Transfer*>(user);
    return t->cancel && t->cancel->load() ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

} // namespace

bool isSecureOrLoopback(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return !url.host().isEmpty();
    return scheme == QStringLiteral("http") && isLoopbackHost(url.host());
}

HttpResponse httpPerform(const HttpRequest& request, const std::atomic<bool>* cancel)
{
    HttpResponse response;
    if (!request.url.isValid() || !isSecureOrLoopback(request.url)) {
        response.error = QStringLiteral("refused: not https and not this machine");
        return response;
    }
    globalInit();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        response.error = QStringLiteral("libcurl could not start");
        return response;
    }
    CURL* c = curl.get();
    const QByteArray url = request.url.toEncoded();
    char errorText[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.cancel = cancel;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect could lead to an address that isSecureOrLoopback never saw. A 3xx therefore comes
    // back as an ordinary answer with its status.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Requests run on worker threads, where curl must not use signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A proxy of the environment must not see what goes to this machine.
    curl_easy_setopt(c, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(request.totalTimeoutMs));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    // Without this curl never calls onProgress, and cancelling would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);

    std::unique_ptr<curl_slist, CurlDeleter> headers;
    auto addHeader = [&headers](const QByteArray& line) {
        // Appending to a non-empty list returns the same head pointer, so the old owner must
        // release it before reset; otherwise the list would be freed while still in use.
        curl_slist* next = curl_slist_append(headers.get(), line.constData());
        if (next) {
            (void)headers.release();
            headers.reset(next);
        }
    };
    for (const auto& [name, value] : request.headers)
        addHeader(name + ": " + value);
    std::unique_ptr<curl_mime, CurlDeleter> mime;
    if (request.method == "POST") {
        // The body goes at once; waiting for "100 Continue" only costs a second.
        addHeader("Expect:");
        mime.reset(curl_mime_init(c));
        for (const HttpPart& part : request.multipart) {
            curl_mimepart* p = curl_mime_addpart(mime.get());
            curl_mime_name(p, part.name.constData());
            // The explicit size lets a part hold zero bytes; curl copies the data.
            curl_mime_data(p, part.data.constData(), size_t(part.data.size()));
            if (!part.fileName.isEmpty())
                curl_mime_filename(p, part.fileName.constData());
            if (!part.contentType.isEmpty())
                curl_mime_type(p, part.contentType.constData());
        }
        curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // Checked first, because the refusal in onWrite reaches this point only as a general write
        // error.
        if (transfer.tooLarge)
            response.error = QStringLiteral("answer too large");
        else if (rc == CURLE_ABORTED_BY_CALLBACK)
            response.error = QStringLiteral("cancelled");
        else
            response.error = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(rc));
        return response;
    }
    // A status such as 404 is still CURLE_OK: answered becomes true and ok() stays false.
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    response.answered = true;
    response.status = int(status);
    response.body = std::move(transfer.body);
    return response;
}

HttpWorker::~HttpWorker()
{
    // Set before the first join, so all running transfers stop together instead of one after
    // another.
    m_cancel = true;
    std::list<Job> jobs;
    {
        const std::lock_guard lock(m_mutex);
        // Splicing moves the list nodes without changing their addresses, so the Job references
        // held by the threads stay valid. The joins then run without the mutex.
        jobs.splice(jobs.end(), m_jobs);
    }
    for (Job& job : jobs)
        job.thread.join();
}

// The caller holds m_mutex. A job is joined before it is erased, since destroying a joinable
// std::thread ends the program.
void HttpWorker::reap()
{
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        if (it->finished) {
            it->thread.join();
            it = m_jobs.erase(it);
        } else {
            ++it;
        }
    }
}

void HttpWorker::start(HttpRequest request, std::function<void(const HttpResponse&)> done)
{
    const std::lock_guard lock(m_mutex);
    reap();
    // The thread keeps a reference to this element; a std::list leaves it in place while other
    // jobs come and go.
    Job& job = m_jobs.emplace_back();
    job.thread = std::thread([this, &job, request = std::move(request), done = std::move(done)] {
        HttpResponse response = httpPerform(request, &m_cancel);
        if (!m_cancel) {
            QMetaObject::invokeMethod(
                &m_context, [done, response = std::move(response)] { done(response); },
                Qt::QueuedConnection);
        }
        // Set last, so once idle() returns true the answer is already in the event queue, and the
        // join in reap is short.
        job.finished = true;
    });
}

bool HttpWorker::idle()
{
    const std::lock_guard lock(m_mutex);
    reap();
    return m_jobs.empty();
}

} // namespace platform
