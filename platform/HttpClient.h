#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

// One field of a multipart/form-data body; a field with a file name is sent as a file.
struct HttpPart {
    QByteArray name;
    QByteArray data;
    QByteArray fileName;
    QByteArray contentType;
};

struct HttpRequest {
    QByteArray method = "GET"; // "GET", or "POST" with the multipart body
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::vector<HttpPart> multipart; // in this order
    int connectTimeoutMs = 5000;
    int totalTimeoutMs = 20000;
};

struct HttpResponse {
    bool answered = false; // a whole answer arrived (any status)
    int status = 0;
    QByteArray body;
    QString error; // why no answer came; never holds the address's query or a header
    bool ok() const { return answered && status >= 200 && status < 300; }
};

// Whether `url` may carry credentials: https, or http to this machine (127.0.0.0/8, ::1,
// "localhost").
bool isSecureOrLoopback(const QUrl& url);

// Performs one request on libcurl and blocks until it ends: certificates are checked, no
// redirect is followed, an answer over 1 MiB is cut off as a failure, a plain http address
// that is not this machine is refused unsent. While `*cancel` is set the transfer stops.
// Any thread.
HttpResponse httpPerform(const HttpRequest& request, const std::atomic<bool>* cancel = nullptr);

// Runs each request on a worker thread of its own and hands the answer to `done` on the
// thread that owns the worker (the GUI thread). Answers still on their way when the worker
// dies are dropped; the destructor stops the transfers and joins the threads.
class HttpWorker {
public:
    HttpWorker() = default;
    ~HttpWorker();
    HttpWorker(const HttpWorker&) = delete;
    HttpWorker& operator=(const HttpWorker&) = delete;

    void start(HttpRequest request, std::function<void(const HttpResponse&)> done);
    // True when no request is running (the answers may still wait in the event queue).
    bool idle();

private:
    struct Job {
        std::thread thread;
        std::atomic<bool> finished{false};
    };
    void reap();

    QObject m_context;
    std::atomic<bool> m_cancel{false};
    std::mutex m_mutex;
    std::list<Job> m_jobs;
};

} // namespace platform
