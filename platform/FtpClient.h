#pragma once

#include <QString>

#include <atomic>
#include <memory>

namespace platform {

// One FTP session (passive mode, binary transfers) on libcurl. Credentials are handed to
// the library only, never logged or shown. One thread at a time.
class FtpClient {
public:
    enum class PutResult {
        Ok,
        NotConnected,   // no session
        ConnectionLost, // the server dropped or reset the connection
        ServerRefused,  // the server answered with an error; see lastResponse()
        Failed,         // anything else (a missing path, local file unreadable, cancelled, ...)
    };

    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Logs in to `host` (a host name or IPv4 address; port 0 = 21) and checks the login with
    // a real command, so a wrong password fails. Closes any open session first.
    bool open(const QString& host, const QString& user, const QString& password, int port);
    // Stores the local file under `remotePath` (relative to the login folder; a leading "/"
    // makes it absolute). "\" in either path is taken as "/".
    PutResult putFile(const QString& remotePath, const QString& localPath);
    void close();
    bool isOpen() const { return m_curl != nullptr; }

    // The server's last reply line (at most 256 characters).
    QString lastResponse() const { return m_lastResponse; }

    // While set, a running transfer stops at its next progress report.
    void setCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }

    // Seconds allowed to connect and for each server reply; a transfer that moves no byte
    // for stallSeconds fails.
    static constexpr long kConnectSeconds = 5;
    static constexpr long kReplySeconds = 10;
    static constexpr long kStallSeconds = 15;

private:
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* file);
    static int onProgress(void* self, long long, long long, long long, long long);
    void applyCommonOptions();
    QByteArray urlFor(const QString& remotePath) const;

    void* m_curl = nullptr;
    QByteArray m_base; // "ftp://host:port"
    QByteArray m_user;
    QByteArray m_password;
    QString m_lastResponse;
    const std::atomic<bool>* m_cancel = nullptr;
};

} // namespace platform
