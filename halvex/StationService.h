#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QTemporaryFile;

// The service between stations: a server station receives the sign-ins of its client
// stations over TCP.
//
// Protocol (integers big-endian): every frame is u32 length, then length bytes: u8 type and
// its payload. The server opens with Hello (magic "HXS2", 20-byte nonce); the client answers
// Auth (its 20-byte nonce, HMAC-SHA1(key, "client" | server nonce | client nonce)); the
// server checks it and proves itself with AuthOk (HMAC-SHA1(key, "server" | client nonce |
// server nonce)) or sends Denied and closes. The key never crosses the wire. Then the client
// sends one File frame per file (u8 kind, u8 name length, the name, the bytes) and Commit
// with the sign-in's 16-byte id; the server answers Stored with that id once the files are in
// place. A server remembers the ids it stored: a sign-in sent again (its answer was lost)
// is answered Stored at once and not stored twice. Frames are capped in size; names are
// reduced to a bare "H-M-S.ext" name or replaced by the server's own. The magic names the
// version: stations of another version part at the greeting.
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
constexpr int kIdBytes = 16;
constexpr qint64 kMaxControlFrame = 256;
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
// A peer has kHandshakeMs from its accept to prove the key: the handshake needs a round trip
// after the accept, and a slow link (Wi-Fi at an event) may take a second each way. Afterwards
// each frame must begin within kIdleMs and end by frameMs(its length), however slowly its
// bytes arrive.
constexpr int kHandshakeMs = 5000;
// A client waits this long after connecting for the server's greeting and proof: the
// server's time and one more round trip of a link the server admits.
constexpr int kClientHandshakeMs = 2 * kHandshakeMs;
constexpr int kIdleMs = 10000;
constexpr qint64 kMinBytesPerSecond = 64 * 1024;
constexpr qint64 frameMs(qint64 bytes)
{
    return kIdleMs + bytes * 1000 / kMinBytesPerSecond;
}
inline const QByteArray kMagic = QByteArrayLiteral("HXS2");

QByteArray hmacSha1(const QByteArray& key, const QByteArray& data);
// The bare file name of a sent name ("a/b\\c.jpg" gives "c.jpg").
QString bareName(const QString& sent);
// The stem of a bare name of the form "H-M-S.ext" whose extension fits the kind (jpg for the
// pictures, png for the leaf, wav for the voice note); empty otherwise.
QString acceptedStem(const QString& bare, Kind kind);
// The sub-folder of a day folder for a kind.
QString kindFolder(Kind kind);
QString kindExtension(Kind kind);
// A new random sign-in id (kIdBytes).
QByteArray newSignInId();
} // namespace station_protocol

// The files of one sign-in: pairs of kind and path.
using SignInFiles = std::vector<std::pair<station_protocol::Kind, QString>>;

// One file of a sign-in as it is sent: its kind, its bare name and what it holds.
struct SignInContent {
    station_protocol::Kind kind;
    QString name;
    QByteArray bytes;
};
using SignInContents = std::vector<SignInContent>;

// The files of one sign-in as stored by the server (empty: not sent).
struct ReceivedSignIn {
    QString picture; // WithTemplate
    QString leaf;
    QString audio;
    QString photo; // NoTemplate
};

// A server station. Listens on its own thread and serves each peer on a thread of its own.
// A peer that has not proved the key yet takes one of kMaxHandshakes places, at most
// kMaxHandshakesPerAddress of them per address; once it proved the key it moves to one of
// kMaxStations places of its own, which peers without the key never hold. A peer that has not
// proved it kHandshakeMs after its accept is dropped; that is logged at most once every
// kTimeoutLogMs per address.
//
// A picture received must be a JPEG or PNG picture by its content, a voice note a RIFF/WAVE
// file; any other file is refused (logged, nothing written) and the rest of its sign-in kept.
// A sign-in whose files were all refused is confirmed with nothing stored, so that its client
// does not send it again and again.
// Files are written under temporary names in their folder, synced, and renamed once the whole
// sign-in arrived; an existing file is never replaced. Each sign-in is stored once across a
// crash at any moment: before the first rename a record of its id, day folder, name and the
// random part of each temporary name is kept beside the ids file (".pending"), after the last
// its id is appended to the ids file and the record removed; a record a crash left is
// finished when the server is made. A record names nothing but those: the paths are rebuilt
// below the "Storage" folder beside the ids file, from a day folder and a name of the
// station's own form, and each file is opened without following a link, must be a regular
// file that passes the content check and is put in place as examined; any other record
// (or one larger than kMaxRecordBytes) is logged and set aside (".refused"). Files left half
// received there by a stop are removed then. An id the ids file cannot take keeps its record
// (the next start, or the next sign-in, appends it); no other sign-in is stored until then.
// A name taken by anything, a link that leads nowhere included, is not used. A sign-in sent
// again under a known id gets only what is missing of it.
//
// For tests, the environment variable SUITE_STATION_CRASH_AT ends the process at once at one
// point of storing: "logged" (the record kept), "renamed" (the first file in place), "stored"
// (all in place, the id not kept yet) or "kept" (the id kept, the record not removed yet).
class StationServer {
public:
    // The day folder for a sign-in received now (no trailing "/"); empty refuses it.
    using DayFolderFn = std::function<QString()>;
    // Called on a service thread after a sign-in was stored.
    using ReceivedFn = std::function<void(const ReceivedSignIn&)>;

    static constexpr int kMaxStations = 8;
    static constexpr int kMaxHandshakes = 128;
    static constexpr int kMaxHandshakesPerAddress = 2;
    static constexpr int kTimeoutLogMs = 60000;
    // How many ids of stored sign-ins are remembered (the latest).
    static constexpr int kRememberedIds = 10000;
    // A record of a sign-in being stored holds a hundred bytes or so.
    static constexpr qint64 kMaxRecordBytes = 4096;

    // `idsFile` keeps the ids of the stored sign-ins across restarts (one line each, appended;
    // the last kRememberedIds are read); empty: they are remembered while this object lives.
    StationServer(QByteArray key, DayFolderFn dayFolder, ReceivedFn received, QString idsFile = {});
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
    void acceptLoop(QHostAddress address, quint16 port, std::promise<bool>* ready);
    void serve(qintptr descriptor, const QString& peer);
    bool enterHandshake(const QString& peer);
    void leaveHandshake(const QString& peer);
    // Whether a handshake of `peer` that timed out is logged now.
    bool logTimeoutOf(const QString& peer);
    bool enterStation();
    void leaveStation();
    // Where a stored sign-in's files are: its day folder and stem (both empty when unknown).
    struct Place {
        QString day;
        QString stem;
    };
    using Parts = std::map<station_protocol::Kind, std::unique_ptr<QTemporaryFile>>;
    // Renames the received parts into place (what is missing of them for a known id); false
    // when they cannot be. `before`: the id was known.
    bool store(const QByteArray& id, const QString& day, const QString& stem, Parts& parts,
               ReceivedSignIn& stored, bool& before);
    void loadIds();
    void finishPending();
    void removeLeftoverParts();
    QString pendingFile() const;
    // The name of a day folder below m_storage ("" for m_storage itself) when it is of the
    // station's form; null otherwise.
    std::optional<QString> dayName(const QString& day) const;
    void rememberId(const QByteArray& id, const Place& place);
    void forgetId(const QByteArray& id);
    // Remembers the id and appends it to the ids file; false when the file did not take it.
    bool keepId(const QByteArray& id, const Place& place); // under m_storeMutex
    bool appendId(const QByteArray& id, const Place& place);

    QByteArray m_key;
    DayFolderFn m_dayFolder;
    ReceivedFn m_received;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<quint16> m_port{0};
    std::thread m_acceptThread;
    std::mutex m_mutex; // the threads and the places
    struct ClientThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<ClientThread> m_clientThreads;
    int m_handshakes = 0;
    std::map<QString, int> m_handshakesFrom;
    std::map<QString, std::chrono::steady_clock::time_point> m_timeoutsLogged;
    int m_stations = 0;
    std::mutex m_storeMutex; // one sign-in chooses its names, renames and is remembered at a time
    QString m_idsFile;
    std::deque<QByteArray> m_storedIds; // oldest first
    std::map<QByteArray, Place> m_storedPlaces;
    bool m_idsFileEndsLine = true; // false when a crash cut its last line short
    QString m_storage;             // the "Storage" folder beside the ids file
    // A sign-in in place whose id the ids file did not take: its record stays until it does.
    QByteArray m_unkeptId;
    Place m_unkeptPlace;
};

// A client station's side. Blocking calls with short timeouts; any thread. A set `stop`
// flag ends a call early (within a connect timeout at most).
class StationClient {
public:
    explicit StationClient(QByteArray key, const std::atomic<bool>* stop = nullptr)
        : m_key(std::move(key)), m_stop(stop)
    {}

    // Why a connection to the server station failed. TooSlow: connected, but the server's
    // greeting or proof did not come in time, or it dropped this station before answering.
    enum class Failure { None, Unreachable, KeyRefused, OtherVersion, TooSlow };

    // Connects within `connectMs` and authenticates both ways within kClientHandshakeMs more,
    // then closes; false on any failure, with the reason in `error` and its kind in `failure`
    // when given.
    bool check(const QHostAddress& address, quint16 port, int connectMs, QString* error = nullptr,
               Failure* failure = nullptr) const;
    // Sends the files of one sign-in that exist under `id` (empty: a new one); true once the
    // server confirmed it stored that sign-in, now or before.
    bool send(const QHostAddress& address, quint16 port, const SignInFiles& files,
              QByteArray id = {}, QString* error = nullptr) const;
    // The same for files already read.
    bool sendContents(const QHostAddress& address, quint16 port, const SignInContents& files,
                      QByteArray id = {}, QString* error = nullptr) const;

    static constexpr int kConnectMs = 3000;

private:
    QByteArray m_key;
    const std::atomic<bool>* m_stop;
};
