#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// The service between stations: a server station receives the sign-ins of its client
// stations over TCP.
//
// Protocol (integers big-endian): every frame is u32 length, then length bytes: u8 type and
// its payload. The server opens with Hello (magic "HXS1", 20-byte nonce); the client answers
// Auth (its 20-byte nonce, HMAC-SHA1(key, "client" | server nonce | client nonce)); the
// server checks it and proves itself with AuthOk (HMAC-SHA1(key, "server" | client nonce |
// server nonce)) or sends Denied and closes. The key never crosses the wire. Then the client
// sends one File frame per file (u8 kind, u8 name length, the name, the bytes) and Commit;
// the server answers Stored once the files are in place. Frames are capped in size; names
// are reduced to a bare "H-M-S.ext" name or replaced by the server's own.
namespace station_protocol {
enum class Frame : quint8 {
    Hello = 1,
    Auth = 2,
    AuthOk = 3,
    File = 4,
    Commit = 5,
    Stored = 6,
    Denied = 7
};
enum class Kind : quint8 { WithTemplate = 0, Leaf = 1, Audio = 2, NoTemplate = 3 };
constexpr int kNonceBytes = 20;
constexpr int kMacBytes = 20;
constexpr qint64 kMaxControlFrame = 256;
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
// A peer has kHandshakeMs for the whole handshake; afterwards each frame must begin within
// kIdleMs and end by frameMs(its length), however slowly its bytes arrive.
constexpr int kHandshakeMs = 5000;
constexpr int kIdleMs = 10000;
constexpr qint64 kMinBytesPerSecond = 64 * 1024;
constexpr qint64 frameMs(qint64 bytes)
{
    return kIdleMs + bytes * 1000 / kMinBytesPerSecond;
}
inline const QByteArray kMagic = QByteArrayLiteral("HXS1");

QByteArray hmacSha1(const QByteArray& key, const QByteArray& data);
// The bare file name of a sent name ("a/b\\c.jpg" gives "c.jpg").
QString bareName(const QString& sent);
// The stem of a bare name of the form "H-M-S.ext" whose extension fits the kind (jpg for the
// pictures, png for the leaf, wav for the voice note); empty otherwise.
QString acceptedStem(const QString& bare, Kind kind);
// The sub-folder of a day folder for a kind.
QString kindFolder(Kind kind);
QString kindExtension(Kind kind);
} // namespace station_protocol

// The files of one sign-in as stored by the server (empty: not sent).
struct ReceivedSignIn {
    QString picture; // WithTemplate
    QString leaf;
    QString audio;
    QString photo; // NoTemplate
};

// A server station. Listens on its own thread and serves each client on a thread of its
// own (at most kMaxClients at once). Files are written under temporary names in their
// folder and renamed once the whole sign-in arrived; an existing file is never replaced.
class StationServer {
public:
    // The day folder for a sign-in received now (no trailing "/"); empty refuses it.
    using DayFolderFn = std::function<QString()>;
    // Called on a service thread after a sign-in was stored.
    using ReceivedFn = std::function<void(const ReceivedSignIn&)>;

    static constexpr int kMaxClients = 8;

    StationServer(QByteArray key, DayFolderFn dayFolder, ReceivedFn received);
    ~StationServer();
    StationServer(const StationServer&) = delete;
    StationServer& operator=(const StationServer&) = delete;

    // Returns once listening (true) or failed. Port 0 takes a free port.
    bool start(const QHostAddress& address, quint16 port);
    // Closes the listener and every connection, and joins the threads.
    void stop();
    bool isRunning() const { return m_running; }
    quint16 port() const { return m_port; }

private:
    struct Connection;
    void acceptLoop(QHostAddress address, quint16 port, std::promise<bool>* ready);
    void serve(qintptr descriptor);

    QByteArray m_key;
    DayFolderFn m_dayFolder;
    ReceivedFn m_received;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<quint16> m_port{0};
    std::thread m_acceptThread;
    std::mutex m_mutex;
    struct ClientThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<ClientThread> m_clientThreads;
    std::atomic<int> m_clientCount{0};
    std::mutex m_storeMutex; // one sign-in chooses its names and renames at a time
};

// A client station's side. Blocking calls with short timeouts; any thread.
class StationClient {
public:
    explicit StationClient(QByteArray key) : m_key(std::move(key)) {}

    // Connects and authenticates both ways, then closes; false on any failure.
    bool check(const QHostAddress& address, quint16 port, int timeoutMs) const;
    // Sends the files that exist (pairs of kind and path); true once the server stored them.
    bool send(const QHostAddress& address, quint16 port,
              const std::vector<std::pair<station_protocol::Kind, QString>>& files) const;

    static constexpr int kConnectMs = 3000;

private:
    QByteArray m_key;
};
