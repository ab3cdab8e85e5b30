#pragma once

#include "MailMessage.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <thread>

namespace platform {

enum class MailSecurity { None = 0, StartTls = 1, Tls = 2 };

struct MailServer {
    QString host;
    int port = 0; // 0: 25, 587 or 465 by the security
    MailSecurity security = MailSecurity::StartTls;
    QString user;     // empty: no login
    QString password; // handed to the library only; never logged or shown
    QString caFile;   // trust the certificates of this file instead of the system's
};

// Sends mail over SMTP on libcurl: STARTTLS or TLS with the server's certificate and name
// verified, login only over an encrypted connection. One message per call, blocking; one
// thread at a time.
class SmtpClient {
public:
    enum class Result {
        Sent,           // the server accepted the message after its data
        BadSettings,    // a server setting is unusable; problem() names it
        BadAddress,     // the recipient or sender is no single plain address
        ConnectFailed,  // no server answered
        SecureFailed,   // the TLS handshake or the certificate check failed
        LoginRefused,   // the server refused the user or password
        Refused,        // the server answered a command with an error; see lastResponse()
        ConnectionLost, // the connection ended before the server accepted the message
        TimedOut,       // the server stopped answering
        Cancelled,
    };

    static constexpr long kConnectSeconds = 10;
    static constexpr long kReplySeconds = 30;
    // A transfer that moves no byte for this long fails.
    static constexpr long kStallSeconds = 30;

    // Checks what can be checked without the network. On BadSettings or BadAddress `problem`
    // names the setting or field ("server", "port", "security", "from", "to").
    static Result check(const MailServer& server, const MailMessage& message, QString* problem);
    static int effectivePort(const MailServer& server);

    Result send(const MailServer& server, const MailMessage& message);

    // The server's last reply line (at most 256 characters).
    QString lastResponse() const { return m_lastResponse; }
    QString problem() const { return m_problem; }

    // While set, a running send stops at its next progress report.
    void setCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }

private:
    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* self);

    QString m_lastResponse;
    QString m_problem;
    QByteArray m_data;
    qsizetype m_sent = 0;
    const std::atomic<bool>* m_cancel = nullptr;
};

// One message sent on a worker thread. `finished` arrives on the thread that owns the job.
// Destroying the job cancels a running send and waits for its thread.
class MailSendJob : public QObject {
    Q_OBJECT
public:
    explicit MailSendJob(QObject* parent = nullptr);
    ~MailSendJob() override;

    // False while a send runs.
    bool start(const MailServer& server, const MailMessage& message);
    void cancel() { m_cancel = true; }
    bool running() const { return m_running; }

signals:
    void finished(platform::SmtpClient::Result result, const QString& detail);

private:
    void join();

    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_running{false};
};

} // namespace platform
