/*
 * Carries sign-ins between stations over TCP, with both the receiving and the sending end here.
 * The server's accept thread gives each admitted connection a thread that proves the shared key
 * both ways, takes files under temporary names and stores them on Commit. Storing keeps a fixed
 * order so that a crash can be finished at the next start: pending record, renames, id line,
 * record removed, answer to the client. The client uses one connection per sign-in and counts it
 * as handed over once its own id comes back. Both ends do their socket waits through Link, bounded
 * by deadlines and a stop flag. One mutex guards the places and thread list, another the stored
 * ids and the pending record.
 */
#include "StationService.h"

#include "DurableFile.h"
#include "FileStatus.h"
#include "Paths.h"
#include "PeerCredentials.h"
#include "PictureGuard.h"
#include "SafeWrite.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QtEndian>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace station_protocol {

// Returns the raw digest, 20 bytes for SHA-1, not hex. The buffer has room for the largest digest
// OpenSSL makes, and `length` cuts it to what was written.
QByteArray hmacSha1(const QByteArray& key, const QByteArray& data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.constData(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()),
         out.data(), &length);
    return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(length));
}

// Both separators count, since the sender may run on another system: "C:\pics/a\14-5-7.jpg" gives
// "14-5-7.jpg". Without a separator `cut` is -1 and the whole text is returned.
QString bareName(const QString& sent)
{
    const qsizetype cut =
        std::max(sent.lastIndexOf(QLatin1Char('/')), sent.lastIndexOf(QLatin1Char('\\')));
    return sent.mid(cut + 1);
}

// The extension follows the kind and not the content: headRefusal takes JPEG and PNG data for
// every picture kind, so a PNG sent as WithTemplate is still stored as ".jpg".
QString kindExtension(Kind kind)
{
    switch (kind) {
    case Kind::Leaf:
        return QStringLiteral("png");
    case Kind::Audio:
        return QStringLiteral("wav");
    case Kind::WithTemplate:
    case Kind::NoTemplate:
        break;
    }
    return QStringLiteral("jpg");
}

// These names are also written into the outbox's entries and looked up again by kindNamed, so a
// changed name makes entries kept by an earlier run unreadable.
QString kindFolder(Kind kind)
{
    switch (kind) {
    case Kind::Leaf:
        return QStringLiteral("Leaf");
    case Kind::Audio:
        return QStringLiteral("Audio");
    case Kind::NoTemplate:
        return QStringLiteral("NoTemplate");
    case Kind::WithTemplate:
        break;
    }
    return QStringLiteral("WithTemplate");
}

// "14-5-7.JPG" sent as WithTemplate gives "14-5-7". A name with a suffix such as "14-5-7_2.jpg",
// or with another kind's extension, gives an empty stem; if no file of the sign-in has a usable
// name, store takes the server's own time.
QString acceptedStem(const QString& bare, Kind kind)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{1,2}-[0-9]{1,2}-[0-9]{1,2})\\.([A-Za-z]{3})$"));
    const auto match = pattern.match(bare);
    if (!match.hasMatch() || match.captured(2).compare(kindExtension(kind), Qt::CaseInsensitive))
        return {};
    return match.captured(1);
}

// Filled as 32-bit words because that is what fillRange takes, so kIdBytes must stay a multiple of
// 4. parsedRecord expects 32 hex digits for an id, which is 16 bytes or four words.
QByteArray newSignInId()
{
    std::array<quint32, kIdBytes / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), kIdBytes);
}

} // namespace station_protocol

namespace {

using namespace station_protocol;

// Empty when OpenSSL has no random numbers to give; both callers test for that and end the
// handshake instead of using a nonce of zeros.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        return {};
    return bytes;
}

// Takes the same time wherever the first difference lies. The sizes are compared first because
// CRYPTO_memcmp reads a.size() bytes from both sides.
bool sameMac(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() &&
           CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

// Blocking framed I/O on a socket that lives in the calling thread. Every call ends by a
// deadline, however slowly the peer trickles its bytes.
class Link {
public:
    // Borrows the socket and the flag, which must outlive the link. Without a flag the deadlines
    // alone end a wait.
    explicit Link(QTcpSocket& socket, const std::atomic<bool>* stop = nullptr)
        : m_socket(socket), m_stop(stop)
    {}

    // The length field counts the type byte and the payload but not itself: a 16-byte payload is
    // announced as 17 and takes 21 bytes on the wire. True means that the bytes left the socket's
    // buffer, not that the peer has read them.
    bool write(Frame type, const QByteArray& payload, QDeadlineTimer deadline)
    {
        QByteArray frame(4, '\0');
        qToBigEndian<quint32>(static_cast<quint32>(payload.size() + 1), frame.data());
        frame += static_cast<char>(type);
        frame += payload;
        if (m_socket.write(frame) != frame.size())
            return false;
        return drain(0, deadline);
    }
    // For the frames after the handshake, Commit and Stored, which have no deadline shared with
    // other steps.
    bool write(Frame type, const QByteArray& payload)
    {
        return write(type, payload, QDeadlineTimer(kIdleMs));
    }

    // Streams `bytes` as the tail of a frame already announced.
    bool writeFile(QByteArrayView bytes)
    {
        // One deadline covers all the chunks and is taken from the size, so a peer that accepts a
        // few bytes now and then cannot stretch the transfer.
        const QDeadlineTimer deadline(frameMs(bytes.size()));
        for (qsizetype done = 0; done < bytes.size();) {
            // A file of 150000 bytes goes as 65536, 65536 and 18928 bytes.
            const QByteArrayView chunk =
                bytes.sliced(done, std::min<qsizetype>(bytes.size() - done, 64 * 1024));
            if (m_socket.write(chunk.data(), chunk.size()) != chunk.size())
                return false;
            done += chunk.size();
            // Up to 256 KiB may stay queued, so the next chunk is ready while the last is still
            // going out, yet a slow link does not pile the whole file up in the socket's buffer a
            // second time.
            if (!drain(256 * 1024, deadline))
                return false;
        }
        return drain(0, deadline);
    }

    // Exactly n bytes, all before the deadline.
    bool read(qint64 n, QByteArray& out, QDeadlineTimer deadline)
    {
        // Asking for 0 bytes succeeds at once with an empty result, which an empty name or an
        // empty payload relies on.
        out.clear();
        while (out.size() < n) {
            if (m_stop && *m_stop)
                return false;
            // Waits only when the socket's buffer is empty; whatever has arrived is taken first,
            // in as many pieces as it comes.
            if (m_socket.bytesAvailable() == 0 && !waitReadable(deadline))
                return false;
            out += m_socket.read(n - out.size());
        }
        return true;
    }

    // A frame header: type and the payload's length; refuses lengths above maxPayload.
    bool readHeader(Frame& type, qint64& payloadLength, qint64 maxPayload, QDeadlineTimer deadline)
    {
        // Five bytes: the length as a big-endian 32-bit number, then the type.
        QByteArray head;
        if (!read(5, head, deadline))
            return false;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        // A length of 0 would leave no room for the type byte and give a payload of -1. After a
        // refusal the payload is still in the stream, so the connection cannot be used further and
        // the callers end it.
        if (length < 1 || static_cast<qint64>(length) - 1 > maxPayload)
            return false;
        // A byte that names no known frame passes here too; the callers compare the type with
        // those they expect. The cast over quint8 keeps values above 127 from turning negative.
        type = static_cast<Frame>(static_cast<quint8>(head[4]));
        payloadLength = static_cast<qint64>(length) - 1;
        return true;
    }

    // A frame of another type fails with its payload unread, so the caller has to drop the
    // connection. The small limit bounds the memory a peer can claim with one header.
    bool readFrame(Frame expected, QByteArray& payload, QDeadlineTimer deadline)
    {
        Frame type{};
        qint64 length = 0;
        return readHeader(type, length, kMaxControlFrame, deadline) && type == expected &&
               read(length, payload, deadline);
    }

    QTcpSocket& socket() { return m_socket; }

private:
    // Until at most `keep` bytes wait to be sent.
    bool drain(qint64 keep, QDeadlineTimer deadline)
    {
        // Waits in slices of 200 ms so that a stop request is seen soon. Deadlines must be finite:
        // remainingTime() of an endless one is -1, which the socket takes as a wait without end.
        while (m_socket.bytesToWrite() > keep) {
            if (deadline.hasExpired() || (m_stop && *m_stop) ||
                m_socket.state() != QAbstractSocket::ConnectedState)
                return false;
            m_socket.waitForBytesWritten(int(std::min<qint64>(deadline.remainingTime(), 200)));
        }
        return true;
    }

    bool waitReadable(QDeadlineTimer deadline)
    {
        // Short slices so a stop request is seen soon.
        while (!deadline.hasExpired()) {
            if (m_stop && *m_stop)
                return false;
            if (m_socket.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200))))
                return true;
            // A peer may send its last frame and close at once. What it sent is still in the
            // buffer then and has to be read before the connection counts as ended.
            if (m_socket.state() != QAbstractSocket::ConnectedState)
                return m_socket.bytesAvailable() > 0;
        }
        return false;
    }

    QTcpSocket& m_socket;
    const std::atomic<bool>* m_stop;
};

// The path of a kind's file of a sign-in.
QString kindPath(const QString& day, Kind kind, const QString& stem)
{
    // For example day + "/Leaf/14-5-7.png".
    return day + QLatin1Char('/') + kindFolder(kind) + QLatin1Char('/') + stem + QLatin1Char('.') +
           kindExtension(kind);
}

// `stem`, else stem_2, stem_3 ...: the first that is free in the folder of every kind. A name
// that anything takes, a link that leads nowhere included, is not free: a rename never
// replaces it.
QString freeStem(const QString& day, const QString& stem, const std::vector<Kind>& kinds)
{
    // The number is added to the original stem, so the names run 14-5-7, 14-5-7_2, 14-5-7_3. If
    // only Leaf/14-5-7.png is taken, the other kinds move to 14-5-7_2 as well, which keeps the
    // files of one sign-in together. The answer holds only while no other sign-in is being stored:
    // store calls it under m_storeMutex, finishPending before any thread runs.
    QString chosen = stem;
    for (int n = 2;; ++n) {
        if (std::none_of(kinds.begin(), kinds.end(), [&](Kind kind) {
                return platform::nameTaken(kindPath(day, kind, chosen));
            }))
            return chosen;
        chosen = stem + QStringLiteral("_%1").arg(n);
    }
}

// A path as one word of a line.
QByteArray encodedPath(const QString& path)
{
    // A space becomes "%20", so that loadIds can split the line at its spaces; "/" stays as it is.
    return path.toUtf8().toPercentEncoding("/");
}

QString decodedPath(const QByteArray& word)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(word));
}

// A file being received: ".receiving-" + a random part + ".part" in its kind's folder.
const QString kPartPrefix = QStringLiteral(".receiving-");
// The prefix and suffix are cut off in store, put back in finishPending and spelled out again in
// isPartName; all of them have to change together.
const QString kPartSuffix = QStringLiteral(".part");

// Decides what removeLeftoverParts deletes, so it matches the whole name and not just its
// beginning.
bool isPartName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.receiving-[A-Za-z0-9]+\\.part$"));
    return pattern.match(name).hasMatch();
}

// The names the station gives: a day folder "Y-M-D" and a sign-in "H-M-S" or "H-M-S_N".
const QRegularExpression& dayPattern()
{
    // Checks the form and not the calendar. No match can contain "/" or "..", which is what lets
    // names read from disk be joined into paths.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}$"));
    return pattern;
}

const QRegularExpression& stemPattern()
{
    // Unlike acceptedStem this takes the "_N" that freeStem may have added, since a record holds
    // the name as chosen.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9]{1,2}-[0-9]{1,2}-[0-9]{1,2}(_[0-9]{1,9})?$"));
    return pattern;
}

// What a record of a sign-in being stored names: its id, its day folder ("" for the Storage
// folder itself), its name, and per kind the random part of the file's temporary name.
struct PendingRecord {
    // Raw bytes here, hex in the record's text.
    QByteArray id;
    QString day;
    QString stem;
    // Only the random part is recorded; the folder and the rest of the name are built from the
    // kind, so a record cannot lead to a path of its own choosing.
    std::vector<std::pair<Kind, QString>> parts;
};

// One line each for id, day and stem, then one line per file. The kind is written as its number,
// which is also what goes over the wire, so the numbers of the kinds must not change.
QByteArray recordText(const PendingRecord& record)
{
    QByteArray text =
        record.id.toHex() + '\n' + record.day.toUtf8() + '\n' + record.stem.toUtf8() + '\n';
    for (const auto& [kind, random] : record.parts)
        text += QByteArray::number(int(kind)) + ' ' + random.toLatin1() + '\n';
    return text;
}

// Only a record of the form recordText writes, with names of the station's own form.
std::optional<PendingRecord> parsedRecord(const QByteArray& text)
{
    static const QRegularExpression idPattern(QStringLiteral("^[0-9a-f]{32}$"));
    static const QRegularExpression partPattern(QStringLiteral("^([0-3]) ([A-Za-z0-9]{6,16})$"));
    QList<QByteArray> lines = text.split('\n');
    // Three fixed lines, one to four files and the empty piece after the last newline make 5 to 8
    // pieces. A text that was cut before its last newline is refused.
    if (lines.size() < 5 || lines.size() > 8 || !lines.back().isEmpty())
        return std::nullopt;
    lines.removeLast();
    PendingRecord record;
    const QString id = QString::fromLatin1(lines[0]);
    record.day = QString::fromUtf8(lines[1]);
    record.stem = QString::fromUtf8(lines[2]);
    // Checked before any path is formed from them; an empty day is valid and stands for the
    // Storage folder itself.
    if (!idPattern.match(id).hasMatch() ||
        (!record.day.isEmpty() && !dayPattern().match(record.day).hasMatch()) ||
        !stemPattern().match(record.stem).hasMatch())
        return std::nullopt;
    record.id = QByteArray::fromHex(lines[0]);
    std::set<Kind> kinds;
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const auto match = partPattern.match(QString::fromLatin1(lines[i]));
        if (!match.hasMatch())
            return std::nullopt;
        const auto kind = static_cast<Kind>(match.captured(1).toInt());
        // A kind named twice makes the whole record invalid, as both files would claim the same
        // target.
        if (!kinds.insert(kind).second)
            return std::nullopt;
        record.parts.emplace_back(kind, match.captured(2));
    }
    return record;
}

// Why a file that begins with `head` is not what its kind holds, as far as its head tells.
QString headRefusal(const QByteArray& head, Kind kind)
{
    // A RIFF file has its tag in bytes 0 to 3, a size in 4 to 7 and the form type in 8 to 11,
    // which is why the callers hand over 12 bytes.
    if (kind == Kind::Audio)
        return head.startsWith("RIFF") && head.mid(8, 4) == "WAVE"
                   ? QString()
                   : QStringLiteral("not a RIFF/WAVE file");
    if (!head.startsWith("\xFF\xD8\xFF") && !head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        return QStringLiteral("not a JPEG or PNG picture");
    return {};
}

QString pictureRefusal(platform::picture::Reader& reader)
{
    if (!reader.admit() || !reader.size().isValid())
        return QStringLiteral("not a picture that can be read");
    return {};
}

// Why a received file is not what its kind holds; empty when it is.
QString refusal(QFileDevice& file, Kind kind)
{
    // The file has just been written, so its position is at the end.
    if (!file.seek(0))
        return file.errorString();
    // The cheap look at the head comes first, so the picture reader gets only data that begins as
    // a JPEG or PNG. A voice note is judged by its head alone.
    const QString why = headRefusal(file.read(12), kind);
    if (!why.isEmpty() || kind == Kind::Audio)
        return why;
    platform::picture::Reader reader(file.fileName());
    return pictureRefusal(reader);
}

// The same rules for content already in memory, as partRefusal has it after a restart.
QString refusal(const QByteArray& bytes, Kind kind)
{
    const QString why = headRefusal(bytes.left(12), kind);
    if (!why.isEmpty() || kind == Kind::Audio)
        return why;
    platform::picture::Reader reader(bytes);
    return pictureRefusal(reader);
}

// The content of the regular file a walk ended at, at most `maxBytes`; false with the reason.
bool readWalkedFile(const platform::PathWalk& walk, qint64 maxBytes, QByteArray& bytes,
                    QString& reason)
{
    using End = platform::PathWalk::End;
    // The order matters: the status is looked at only once the walk has opened something.
    if (walk.end == End::Link)
        reason = QStringLiteral("a link");
    else if (walk.end != End::Opened)
        reason = walk.error;
    else if (!walk.status.regularFile)
        reason = QStringLiteral("not a regular file");
    else
        return platform::readHeldFile(walk.file, maxBytes, bytes, reason);
    return false;
}

// Why the file a walk ended at may not be put in place as a kind's file; empty when it may.
QString partRefusal(const platform::PathWalk& walk, Kind kind)
{
    // The part passed these checks when it was received, but after a restart there is only the
    // record's word for that, so its content is judged again before it gets a final name.
    QByteArray bytes;
    QString reason;
    if (!readWalkedFile(walk, kMaxFileBytes, bytes, reason))
        return reason;
    return refusal(bytes, kind);
}

// Ends the process at once, as a kill would, where a test chose (SUITE_STATION_CRASH_AT).
void crashPointForTests(const char* point)
{
    // The variable is read once, at the first call. _Exit runs no destructors, so temporary files
    // and the record stay on disk as they would after a kill; 137 is what a shell reports for
    // signal 9 (128 + 9).
    static const QByteArray chosen = qgetenv("SUITE_STATION_CRASH_AT");
    if (!chosen.isEmpty() && chosen == point)
        std::_Exit(137);
}

// The listener hands each accepted socket's descriptor to a thread of its own.
class DescriptorServer : public QTcpServer {
public:
    // Bare descriptors, because a QTcpSocket belongs to the thread that makes it. acceptLoop has
    // to turn each one into a socket, or it stays open.
    std::vector<qintptr> pending;

protected:
    void incomingConnection(qintptr descriptor) override { pending.push_back(descriptor); }
};

} // namespace

// ---------------------------------------------------------------------------------------

StationServer::StationServer(QByteArray key, DayFolderFn dayFolder, ReceivedFn received,
                             QString idsFile)
    : m_key(std::move(key)), m_dayFolder(std::move(dayFolder)), m_received(std::move(received)),
      m_idsFile(std::move(idsFile))
{
    // "R/ReceivedSignIns.ids" gives "R/Storage". Without an ids file m_storage stays empty: no
    // record is written, nothing is cleaned up at a start, and ids last only as long as this
    // object.
    if (!m_idsFile.isEmpty())
        m_storage =
            QDir::cleanPath(QFileInfo(m_idsFile).absolutePath() + QStringLiteral("/Storage"));
    // The order of the three calls matters. finishPending needs the loaded ids to tell whether the
    // interrupted sign-in's id was already kept, and removeLeftoverParts would delete the very
    // parts a pending record still names.
    loadIds();
    finishPending();
    removeLeftoverParts();
}

StationServer::~StationServer()
{
    stop();
}

bool StationServer::start(const QHostAddress& address, quint16 port)
{
    // A running server stays on its present address and port, whatever is asked for now.
    if (m_running)
        return true;
    // Joins a thread left by an earlier run, since assigning to a joinable std::thread ends the
    // process. It sets m_stop, so the flag is cleared after it.
    stop();
    m_stop = false;
    std::promise<bool> ready;
    auto result = ready.get_future();
    // `ready` is a local of this function, so acceptLoop must not touch it after it has set the
    // value.
    m_acceptThread =
        std::thread([this, address, port, &ready] { acceptLoop(address, port, &ready); });
    const bool ok = result.get();
    if (!ok)
        stop();
    return ok;
}

void StationServer::stop()
{
    // The accept thread ends first, so that no client thread is added once the list is taken.
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::list<ClientThread> threads;
    {
        // The list is moved out under the lock and joined without it: client threads take m_mutex
        // to give back their places, and joining them under it would deadlock.
        const std::lock_guard lock(m_mutex);
        threads.swap(m_clientThreads);
    }
    for (auto& t : threads)
        t.thread.join();
    m_running = false;
    m_port = 0;
}

// Two limits: one for all peers together and one per address, so a single address cannot use up
// every place. Each true must be matched by one leaveHandshake. The lookup uses find, so a refused
// address leaves no entry behind.
bool StationServer::enterHandshake(const QString& peer)
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_handshakesFrom.find(peer);
    if (m_handshakes >= kMaxHandshakes ||
        (it != m_handshakesFrom.end() && it->second >= kMaxHandshakesPerAddress))
        return false;
    ++m_handshakes;
    ++m_handshakesFrom[peer];
    return true;
}

// An address with no handshake left is erased, which keeps the map as small as the number of peers
// now greeting.
void StationServer::leaveHandshake(const QString& peer)
{
    const std::lock_guard lock(m_mutex);
    --m_handshakes;
    if (--m_handshakesFrom[peer] <= 0)
        m_handshakesFrom.erase(peer);
}

// The quiet time runs from the last line logged and not from the last timeout, so an address that
// keeps timing out is still logged again. The words "once a minute" in serve belong to
// kTimeoutLogMs.
bool StationServer::logTimeoutOf(const QString& peer)
{
    const auto now = std::chrono::steady_clock::now();
    const auto quiet = std::chrono::milliseconds(kTimeoutLogMs);
    const std::lock_guard lock(m_mutex);
    const auto last = m_timeoutsLogged.find(peer);
    if (last != m_timeoutsLogged.end() && now - last->second < quiet)
        return false;
    // Only addresses logged within the quiet time are remembered.
    std::erase_if(m_timeoutsLogged,
                  [&](const auto& logged) { return now - logged.second >= quiet; });
    m_timeoutsLogged[peer] = now;
    return true;
}

// Counted apart from the handshakes, so peers that have not proved the key cannot take the places
// of those that have.
bool StationServer::enterStation()
{
    const std::lock_guard lock(m_mutex);
    if (m_stations >= kMaxStations)
        return false;
    ++m_stations;
    return true;
}

void StationServer::leaveStation()
{
    const std::lock_guard lock(m_mutex);
    --m_stations;
}

void StationServer::acceptLoop(QHostAddress address, quint16 port, std::promise<bool>* ready)
{
    // Made in this thread because it is used here. No event loop runs; waitForNewConnection is
    // what calls incomingConnection.
    DescriptorServer server;
    // Room for a connection to every place at once: the system drops one beyond its queue and
    // the peer tries again only a second later.
    server.setListenBacklogSize(kMaxHandshakes + kMaxStations);
    if (!server.listen(address, port)) {
        ready->set_value(false);
        return;
    }
    // Read back from the socket, as port 0 lets the system choose. Set before `ready`, so start's
    // caller finds the port as soon as it returns.
    m_port = server.serverPort();
    m_running = true;
    ready->set_value(true);
    while (!m_stop) {
        // The short wait is how often m_stop is looked at.
        server.waitForNewConnection(100);
        for (const qintptr descriptor : server.pending) {
            // A peer that comes back at once after being dropped finds its places taken.
            const QString peer = platform::peerAddress(descriptor).toString();
            // The socket is made only to close the descriptor; the peer gets no frame.
            if (!enterHandshake(peer)) {
                QTcpSocket refused;
                refused.setSocketDescriptor(descriptor);
                refused.abort();
                continue;
            }
            const std::lock_guard lock(m_mutex);
            // Threads that are done are collected when the next connection comes, and stop joins
            // the rest. Joining under the lock does not deadlock: `done` is set after serve has
            // returned, when the thread needs m_mutex no more.
            for (auto it = m_clientThreads.begin(); it != m_clientThreads.end();) {
                if (*it->done) {
                    it->thread.join();
                    it = m_clientThreads.erase(it);
                } else {
                    ++it;
                }
            }
            // Shared by the thread and its list entry, so the flag lasts as long as either needs
            // it.
            auto done = std::make_shared<std::atomic<bool>>(false);
            m_clientThreads.push_back({std::thread([this, descriptor, peer, done] {
                                           serve(descriptor, peer);
                                           *done = true;
                                       }),
                                       done});
        }
        server.pending.clear();
    }
    server.close();
}

QString StationServer::pendingFile() const
{
    return m_idsFile.isEmpty() ? QString() : m_idsFile + QStringLiteral(".pending");
}

void StationServer::loadIds()
{
    if (m_idsFile.isEmpty())
        return;
    QFile file(m_idsFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Whole lines from the end, as many as are remembered: older ids are never read.
    const qint64 size = file.size();
    qint64 from = size;
    QByteArray tail;
    qsizetype lines = 0;
    // Reads until there is one newline more than ids to remember. The first line is probably cut
    // and gets dropped below; with a limit of 3, four newlines leave three whole lines.
    while (from > 0 && lines <= kRememberedIds) {
        const qint64 step = std::min<qint64>(from, 64 * 1024);
        from -= step;
        QByteArray chunk;
        if (file.seek(from))
            chunk = file.read(step);
        if (chunk.size() != step) {
            qWarning("station service: the ids of received sign-ins cannot be read from %s (%s)",
                     qUtf8Printable(m_idsFile), qUtf8Printable(file.errorString()));
            break;
        }
        lines += chunk.count('\n');
        tail.prepend(chunk);
    }
    // A crash in the middle of an append can leave half a line. appendId then starts with a
    // newline, so that the next id is not glued to it.
    m_idsFileEndsLine = tail.isEmpty() || tail.endsWith('\n');
    // With `from` at 0 the first line is whole and must stay.
    if (from > 0)
        tail.remove(0, tail.indexOf('\n') + 1); // the line the first read cut
    const QDir base = QFileInfo(m_idsFile).absoluteDir();
    for (const QByteArray& line : tail.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        const QByteArray id = QByteArray::fromHex(fields[0]);
        // Skips blank and half-written lines. fromHex passes over characters that are not hex
        // digits, so the length of the text alone does not prove an id; the decoded size is
        // checked too.
        if (fields[0].size() != kIdBytes * 2 || id.size() != kIdBytes)
            continue;
        Place place;
        // A line with the id alone leaves the place empty; store then confirms such a sign-in
        // without looking for its files.
        if (fields.size() >= 3) {
            place.day = QDir::cleanPath(base.absoluteFilePath(decodedPath(fields[1])));
            place.stem = QString::fromUtf8(fields[2]);
        }
        rememberId(id, place);
    }
    // The file grows by a line a sign-in: once most of it is ids no longer remembered, only
    // the remembered ones stay.
    if (from > 0 && size > 2 * qint64(tail.size())) {
        file.close();
        if (!tail.isEmpty() && !tail.endsWith('\n'))
            tail += '\n';
        QString reason;
        if (platform::writeWholeFile(m_idsFile, tail, {}, &reason))
            m_idsFileEndsLine = true;
        else
            qWarning("station service: %s cannot be shortened (%s)", qUtf8Printable(m_idsFile),
                     qUtf8Printable(reason));
    }
}

// The map and the queue hold the same ids. A known id keeps its age in the queue, and its place is
// replaced only by one that names a day.
void StationServer::rememberId(const QByteArray& id, const Place& place)
{
    const auto [it, added] = m_storedPlaces.try_emplace(id, place);
    if (!added) {
        if (!place.day.isEmpty())
            it->second = place;
        return;
    }
    m_storedIds.push_back(id);
    // The oldest id goes first. A sign-in sent again after that many later ones would be stored as
    // a new one.
    while (m_storedIds.size() > size_t(kRememberedIds)) {
        m_storedPlaces.erase(m_storedIds.front());
        m_storedIds.pop_front();
    }
}

void StationServer::forgetId(const QByteArray& id)
{
    if (m_storedPlaces.erase(id) > 0)
        m_storedIds.erase(std::find(m_storedIds.begin(), m_storedIds.end(), id));
}

// The id stays in memory even when the append fails, so the caller has to decide: either forgetId,
// or m_unkeptId with the record left in place.
bool StationServer::keepId(const QByteArray& id, const Place& place)
{
    rememberId(id, place);
    return appendId(id, place);
}

bool StationServer::appendId(const QByteArray& id, const Place& place)
{
    // Without a file the memory is all there is, and that counts as kept.
    if (m_idsFile.isEmpty())
        return true;
    QByteArray line = m_idsFileEndsLine ? QByteArray() : QByteArray("\n");
    // The day folder relative to the ids file, so that both can move together.
    const QString day = QFileInfo(m_idsFile).absoluteDir().relativeFilePath(place.day);
    line += id.toHex() + ' ' + encodedPath(day) + ' ' + place.stem.toUtf8() + '\n';
    QString reason;
    // The result doubles as the state of the file's end: after a failed append half a line may be
    // there, so the next append begins with a newline. A line looks like "<32 hex digits>
    // Storage/2024-1-5 14-5-7".
    m_idsFileEndsLine = platform::appendDurably(m_idsFile, line, reason);
    if (!m_idsFileEndsLine)
        qWarning("station service: the id of a received sign-in cannot be kept in %s (%s)",
                 qUtf8Printable(m_idsFile), qUtf8Printable(reason));
    return m_idsFileEndsLine;
}

// Three answers: "" for the Storage folder itself, "2024-1-5" for a day folder right below it, and
// nothing for any other place, such as R/Storage/2024-1-5/x. Without an answer store writes no
// record.
std::optional<QString> StationServer::dayName(const QString& day) const
{
    if (m_storage.isEmpty())
        return std::nullopt;
    const QString clean = QDir::cleanPath(day);
    if (clean == m_storage)
        return QString();
    const QString name = clean.mid(m_storage.size() + 1);
    if (clean.startsWith(m_storage + u'/') && dayPattern().match(name).hasMatch())
        return name;
    return std::nullopt;
}

// Completes what store was doing when the process ended. If one of two files was renamed and the
// id not yet appended, the second is put in place, the id is appended and the record removed. It
// runs in the constructor, before any client thread, and so takes no lock.
void StationServer::finishPending()
{
    const QString record = pendingFile();
    if (record.isEmpty() || !platform::nameTaken(record))
        return;
    // The record is read as what it is at its own name, and of a few KB at most.
    const QFileInfo where(record);
    const platform::PathWalk walk = platform::walkDown(where.absolutePath(), {where.fileName()});
    QByteArray text;
    QString why;
    std::optional<PendingRecord> parsed;
    // `parsed` is filled only when the file could be read; otherwise `why` already has the reason.
    if (readWalkedFile(walk, kMaxRecordBytes, text, why) && !(parsed = parsedRecord(text)))
        why = QStringLiteral("not a record of this station");
    if (!parsed) {
        const QString aside = record + QStringLiteral(".refused");
        // An earlier refused record is removed first, as QDir::rename does not replace an existing
        // file.
        QFile::remove(aside);
        // Renamed as it is (a link stays a link); never copied.
        const bool setAside = QDir().rename(record, aside);
        qWarning("station service: %s is refused (%s); nothing it names is done%s",
                 qUtf8Printable(record), qUtf8Printable(why),
                 setAside ? qPrintable(QStringLiteral(", it is kept as %1").arg(aside)) : "");
        return;
    }
    const QString day = parsed->day.isEmpty() ? m_storage : m_storage + u'/' + parsed->day;
    const Place place{day, parsed->stem};
    int kept = 0;
    int lost = 0;
    for (const auto& [kind, random] : parsed->parts) {
        const QString name = parsed->stem + u'.' + kindExtension(kind);
        const platform::PathWalk part =
            platform::walkDown(day, {kindFolder(kind), kPartPrefix + random + kPartSuffix});
        if (part.end == platform::PathWalk::End::Missing) {
            // Renamed before the crash, or lost with a rename undone.
            const platform::PathWalk target = platform::walkDown(day, {kindFolder(kind), name});
            // A file under the final name is taken as renamed by the interrupted store; anything
            // else there counts as lost.
            const bool inPlace =
                target.end == platform::PathWalk::End::Opened && target.status.regularFile;
            ++(inPlace ? kept : lost);
            continue;
        }
        QString reason = partRefusal(part, kind);
        // Under its name, else the next free one; whatever holds a name is never replaced.
        QString stem = parsed->stem;
        // The first try uses the recorded stem. Each time the name turns out taken, the next free
        // one is looked up, because it may be taken again before the file is placed; the 101st
        // failure gives up. A new stem applies to this file alone, the remembered place keeps the
        // recorded one.
        for (int tries = 0; reason.isEmpty(); ++tries) {
            const auto placed =
                platform::placeOpenedFile(part, stem + u'.' + kindExtension(kind), reason);
            if (placed == platform::Placement::Placed)
                break;
            if (placed == platform::Placement::Taken && tries < 100)
                stem = freeStem(day, parsed->stem, {kind});
            else if (reason.isEmpty())
                reason = QStringLiteral("no free name");
        }
        if (reason.isEmpty()) {
            ++kept;
        } else {
            ++lost;
            qWarning("station service: %s is not put in place (%s)", qUtf8Printable(part.path),
                     qUtf8Printable(reason));
        }
    }
    // Nothing of it in place: forgotten, so that the client's next try stores it whole.
    if (kept > 0 && !m_storedPlaces.count(parsed->id) && !keepId(parsed->id, place)) {
        // store appends this id before it stores anything else, since there is one record file and
        // a new record would replace this one.
        m_unkeptId = parsed->id;
        m_unkeptPlace = place;
        qWarning("station service: %s stays until its id is kept", qUtf8Printable(record));
    } else if (!QFile::remove(record)) {
        qWarning("station service: %s cannot be removed", qUtf8Printable(record));
    }
    qInfo("station service: a sign-in being stored when this station stopped is finished (%d "
          "files in place, %d lost)",
          kept, lost);
}

void StationServer::removeLeftoverParts()
{
    if (m_storage.isEmpty())
        return;
    // Storage itself is searched too, for installations without day folders. This may run only
    // while nothing is being received: a part in use has the same form of name and would be
    // deleted.
    QStringList days{m_storage};
    for (const QString& name : platform::listFolder(m_storage, platform::ListWhat::Folders))
        if (dayPattern().match(name).hasMatch())
            days << m_storage + u'/' + name;
    int removed = 0;
    for (const QString& day : days)
        for (const Kind kind : {Kind::WithTemplate, Kind::Leaf, Kind::Audio, Kind::NoTemplate})
            removed +=
                platform::removeFilesIn(platform::walkDown(day, {kindFolder(kind)}), &isPartName);
    if (removed > 0)
        qInfo("station service: %d files left half received when this station stopped are "
              "removed",
              removed);
}

// True lets serve confirm the sign-in, even when nothing new was stored; false ends the connection
// unanswered, so that the client sends it again. `before` reports a known id, and `stored` names
// only the files put in place by this call.
bool StationServer::store(const QByteArray& id, const QString& day, const QString& sentStem,
                          Parts& parts, ReceivedSignIn& stored, bool& before)
{
    // Held through all the disk work: there is one record file for all clients, and a stem found
    // free must stay free until the renames are done.
    const std::lock_guard lock(m_storeMutex);
    if (!m_unkeptId.isEmpty()) {
        // The record of the last sign-in stays until its id is kept.
        if (!appendId(m_unkeptId, m_unkeptPlace)) {
            qWarning("station service: a sign-in is not stored while the id of an earlier one "
                     "cannot be kept");
            return false;
        }
        m_unkeptId.clear();
        QFile::remove(pendingFile());
    }
    const auto known = m_storedPlaces.find(id);
    before = known != m_storedPlaces.end();
    Place place;
    std::vector<std::pair<Kind, QString>> targets;
    if (before) {
        // Only what a crash or an earlier try left out, beside what is there.
        place = known->second;
        // The id is known but its place is not, or the day folder is gone, perhaps moved by the
        // operator. The sign-in is confirmed without bringing its files back.
        if (place.day.isEmpty() || !QFileInfo(place.day).isDir())
            return true;
        for (const auto& [kind, part] : parts) {
            const QString target = kindPath(place.day, kind, place.stem);
            // If the picture is in place and only the voice note is missing, the voice note alone
            // becomes a target.
            if (!platform::nameTaken(target))
                targets.emplace_back(kind, target);
        }
    } else {
        // One stem for the whole sign-in, free in every kind's folder.
        std::vector<Kind> kinds;
        for (const auto& [kind, part] : parts)
            kinds.push_back(kind);
        // The server's own time when the client sent no usable name: 14:05:07 gives "14-5-7", the
        // form stemPattern accepts.
        const QString stem =
            sentStem.isEmpty() ? QTime::currentTime().toString(QStringLiteral("H-m-s")) : sentStem;
        place = {day, freeStem(day, stem, kinds)};
        for (const Kind kind : kinds)
            targets.emplace_back(kind, kindPath(day, kind, place.stem));
    }
    if (targets.empty())
        return true;

    // The record names the sign-in only; a start rebuilds the paths from it.
    const std::optional<QString> recordDay = dayName(place.day);
    // Empty when there is no ids file or the folder lies outside Storage; the sign-in is then
    // stored without a record.
    const QString record = recordDay ? pendingFile() : QString();
    if (!pendingFile().isEmpty() && !recordDay)
        qWarning("station service: %s lies outside %s: a stop while a sign-in is stored there "
                 "may leave it in part",
                 qUtf8Printable(place.day), qUtf8Printable(m_storage));
    if (!record.isEmpty()) {
        PendingRecord pending{id, *recordDay, place.stem, {}};
        for (const auto& [kind, target] : targets) {
            // ".receiving-Ab12Cd.part" has 22 characters; less 11 for the prefix and 5 for the
            // suffix, "Ab12Cd" is left.
            const QString name = QFileInfo(parts[kind]->fileName()).fileName();
            pending.parts.emplace_back(
                kind, name.mid(kPartPrefix.size(),
                               name.size() - kPartPrefix.size() - kPartSuffix.size()));
        }
        const QByteArray text = recordText(pending);
        QString reason;
        // Written before the first rename. A crash earlier leaves only temporary files, which the
        // next start removes; a crash later finds the record.
        if (!platform::writeWholeFile(record, text, {}, &reason)) {
            qWarning("station service: a sign-in cannot be stored: %s cannot be written (%s)",
                     qUtf8Printable(record), qUtf8Printable(reason));
            return false;
        }
        crashPointForTests("logged");
    }
    // All renamed or none (the client then sends the whole sign-in again).
    QStringList renamed;
    for (const auto& [kind, target] : targets) {
        QTemporaryFile& part = *parts[kind];
        part.close();
        // The folder may not exist yet: parts are received in today's folder, while a sign-in
        // known from before goes to the day it was first stored.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !part.rename(target)) {
            qWarning("station service: %s cannot be stored as %s (%s)",
                     qUtf8Printable(part.fileName()), qUtf8Printable(target),
                     qUtf8Printable(part.errorString()));
            // Takes back what was renamed. The part that failed and those after it still remove
            // themselves when `parts` is destroyed.
            for (const QString& done : renamed)
                QFile::remove(done);
            if (!record.isEmpty())
                QFile::remove(record);
            return false;
        }
        // A QTemporaryFile follows its rename and would delete the stored file when it is
        // destroyed.
        part.setAutoRemove(false);
        renamed << target;
        crashPointForTests("renamed");
        switch (kind) {
        case Kind::WithTemplate:
            stored.picture = target;
            break;
        case Kind::Leaf:
            stored.leaf = target;
            break;
        case Kind::Audio:
            stored.audio = target;
            break;
        case Kind::NoTemplate:
            stored.photo = target;
            break;
        }
    }
    crashPointForTests("stored");
    // A sign-in stored before has its id already and is not appended again.
    if (!before && !keepId(id, place)) {
        if (record.isEmpty()) {
            // Nothing would keep the id across a restart: taken back, the client tries again.
            forgetId(id);
            for (const QString& done : renamed)
                QFile::remove(done);
            return false;
        }
        // The record stays for the next start, or the next sign-in, to append the id from.
        m_unkeptId = id;
        m_unkeptPlace = place;
        // Confirmed all the same: memory knows the id for this run, and the record holds it for
        // the next.
        return true;
    }
    crashPointForTests("kept");
    if (!record.isEmpty() && !QFile::remove(record))
        qWarning("station service: %s cannot be removed; it is finished again at the next start",
                 qUtf8Printable(record));
    return true;
}

// Serves one connection carrying one sign-in. Returning early anywhere drops the peer without a
// confirmation, which makes its outbox try again.
void StationServer::serve(qintptr descriptor, const QString& peer)
{
    // The handshake place the accept loop took, then a station place once the key is proved.
    bool handshaking = true;
    bool station = false;
    // Declared before the socket and so run after it is destroyed: a place is free again only once
    // the connection is closed.
    const auto leave = qScopeGuard([&] {
        if (handshaking)
            leaveHandshake(peer);
        if (station)
            leaveStation();
    });
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(descriptor))
        return;
    Link link(socket, &m_stop);

    // Until it has proved the key, a peer has one deadline for the whole handshake.
    const QDeadlineTimer handshake(kHandshakeMs);
    // Silent when the peer went away before the deadline; only one that used up the time is
    // logged.
    const auto timedOut = [&] {
        if (handshake.hasExpired() && logTimeoutOf(peer))
            qWarning("station service: %s dropped: it did not prove the station key within %d s "
                     "(a link that slow, or no station); logged once a minute at most",
                     qUtf8Printable(peer), kHandshakeMs / 1000);
    };
    // A fresh nonce for each connection makes a proof from an earlier one worthless.
    const QByteArray serverNonce = randomBytes(kNonceBytes);
    if (serverNonce.isEmpty() || !link.write(Frame::Hello, kMagic + serverNonce, handshake)) {
        timedOut();
        return;
    }
    QByteArray auth;
    if (!link.readFrame(Frame::Auth, auth, handshake)) {
        timedOut();
        return;
    }
    // The exact size makes both cuts below full length.
    if (auth.size() != kNonceBytes + kMacBytes)
        return;
    const QByteArray clientNonce = auth.left(kNonceBytes);
    // The words "client" and "server" and the swapped order of the nonces keep one side's proof
    // from passing as the other's. The client's handshake must form the same bytes.
    const QByteArray expected = hmacSha1(m_key, "client" + serverNonce + clientNonce);
    if (!sameMac(auth.mid(kNonceBytes), expected)) {
        qWarning("station service: %s refused: wrong station key", qUtf8Printable(peer));
        // Lets the client tell a wrong key from a bad link; it reports KeyRefused on this frame.
        link.write(Frame::Denied, {}, handshake);
        return;
    }
    // Given back before the files come, so that long transfers do not keep others from greeting.
    // Clearing the flag keeps the guard from giving it back twice.
    leaveHandshake(peer);
    handshaking = false;
    // No frame is sent for this; the client sees the connection end while it waits for the answer
    // to its key and reports TooSlow.
    if (!enterStation()) {
        qWarning("station service: %s turned away: %d stations are being served",
                 qUtf8Printable(peer), kMaxStations);
        return;
    }
    station = true;
    if (!link.write(Frame::AuthOk, hmacSha1(m_key, "server" + clientNonce + serverNonce),
                    handshake))
        return;

    // Files wait under temporary names until Commit; they vanish when the peer goes away.
    Parts parts;
    std::set<Kind> sent; // refused ones too
    QString stem;
    QString day;
    QByteArray id;
    for (;;) {
        // Each frame: its header within the idle time, then all of it by its own deadline.
        Frame type{};
        qint64 length = 0;
        // The largest File payload: the content, one byte each for kind and name length, and a
        // name of 255 bytes.
        if (!link.readHeader(type, length, kMaxFileBytes + 2 + 255, QDeadlineTimer(kIdleMs)))
            return;
        const QDeadlineTimer frame(frameMs(length));
        if (type == Frame::Commit) {
            // A Commit before any File frame ends the connection, while one after files that were
            // all refused is accepted.
            if (length != kIdBytes || sent.empty() || !link.read(length, id, frame))
                return;
            break;
        }
        if (type != Frame::File || length < 2)
            return;
        QByteArray head;
        if (!link.read(2, head, frame))
            return;
        const auto kindByte = static_cast<quint8>(head[0]);
        const int nameLength = static_cast<quint8>(head[1]);
        // Checked before the cast and before the subtraction below: a name longer than its frame
        // would make `left` negative.
        if (kindByte > static_cast<quint8>(Kind::NoTemplate) || length < 2 + nameLength)
            return;
        const Kind kind = static_cast<Kind>(kindByte);
        QByteArray name;
        // A second file of the same kind ends the connection, even if the first was refused.
        if (!sent.insert(kind).second || !link.read(nameLength, name, frame))
            return;
        // Asked once, at the first file, so a sign-in that arrives across midnight stays in one
        // day folder.
        if (day.isEmpty()) {
            day = m_dayFolder ? m_dayFolder() : QString();
            if (day.isEmpty())
                return;
        }
        const QString folder = day + QLatin1Char('/') + kindFolder(kind);
        if (QString why; !platform::makePath(folder, &why)) {
            qWarning("station service: a sign-in from %s cannot be kept: the folder %s cannot be "
                     "made: %s",
                     qUtf8Printable(peer), qUtf8Printable(folder), qUtf8Printable(why));
            return;
        }
        // Made in the kind's own folder, so that storing a new sign-in is a rename within one
        // folder, and a part left by a crash lies where removeLeftoverParts looks.
        auto part = std::make_unique<QTemporaryFile>(folder + u'/' + kPartPrefix +
                                                     QStringLiteral("XXXXXX") + kPartSuffix);
        QString reason;
        const auto cannotKeep = [&] {
            qWarning("station service: a sign-in from %s cannot be kept in %s: %s",
                     qUtf8Printable(peer), qUtf8Printable(folder), qUtf8Printable(reason));
        };
        if (!platform::openUnbuffered(*part, reason)) {
            cannotKeep();
            return;
        }
        // A payload of 1012 bytes with a 10-byte name leaves 1000 bytes of content.
        qint64 left = length - 2 - nameLength;
        while (left > 0) {
            QByteArray chunk;
            if (!link.read(std::min<qint64>(left, 64 * 1024), chunk, frame))
                return;
            if (!platform::writeAll(*part, chunk, reason)) {
                cannotKeep();
                return;
            }
            left -= chunk.size();
        }
        // Judged after the whole payload has been read, so the stream stands at the next header.
        // The refused part deletes itself and the rest of the sign-in goes on.
        const QString refused = refusal(*part, kind);
        if (!refused.isEmpty()) {
            qWarning("station service: a file from %s refused for %s: %s", qUtf8Printable(peer),
                     qUtf8Printable(kindFolder(kind)), qUtf8Printable(refused));
            continue;
        }
        // Readable by all like the station's own saves, and on the disk before it is kept.
        part->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // Done before Commit can rename it, so that a final name does not outlive a power cut
        // without its content.
        if (!platform::syncToDisk(*part, reason)) {
            cannotKeep();
            return;
        }
        // The sent name serves for the stem alone; folder and extension come from the kind. The
        // first usable stem counts for the whole sign-in.
        const QString sentStem = acceptedStem(bareName(QString::fromUtf8(name)), kind);
        if (stem.isEmpty() && !sentStem.isEmpty())
            stem = sentStem;
        parts[kind] = std::move(part);
    }

    ReceivedSignIn stored;
    bool before = false;
    // The sign-in is still confirmed below. Sending the same files again would end the same way,
    // and the client would repeat it for ever.
    if (parts.empty())
        qWarning("station service: nothing of a sign-in from %s is stored: each of its files was "
                 "refused",
                 qUtf8Printable(peer));
    else if (!store(id, day, stem, parts, stored, before))
        return;
    const bool added = !stored.picture.isEmpty() || !stored.leaf.isEmpty() ||
                       !stored.audio.isEmpty() || !stored.photo.isEmpty();
    if (before) {
        // Its answer did not reach the client; the files sent again vanish with `parts`.
        qInfo("station service: a sign-in from %s was stored before; confirmed again%s",
              qUtf8Printable(peer), added ? ", with what was missing of it" : "");
    }
    parts.clear(); // what was not renamed goes before the client hears of it
    // Called on this thread before the answer goes out. If the answer is lost and the client sends
    // again, `stored` stays empty unless something was missing, so the same files are not
    // announced twice.
    if (added && m_received)
        m_received(stored);
    // The result is not needed: a client that misses the answer sends the same id again and is
    // confirmed through `before`.
    link.write(Frame::Stored, id);
}

// ---------------------------------------------------------------------------------------

namespace {

// Returns false so that a caller can give the reason and leave in one statement; `error` may be
// null.
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// Connects and runs the handshake both ways; false on any failure, with the reason and, when
// `failure` is given, its kind. Connecting takes `connectMs` at most, the handshake
// kClientHandshakeMs more.
bool handshake(Link& link, const QHostAddress& address, quint16 port, const QByteArray& key,
               int connectMs, QString* error, StationClient::Failure* failure = nullptr)
{
    using Failure = StationClient::Failure;
    const auto failAs = [&](Failure kind, const QString& why) {
        if (failure)
            *failure = kind;
        return fail(error, why);
    };
    // The kind for every failure that goes through plain fail(): no connection, a greeting of the
    // wrong size, no random numbers.
    if (failure)
        *failure = Failure::Unreachable;
    QTcpSocket& socket = link.socket();
    socket.connectToHost(address, port);
    if (!socket.waitForConnected(connectMs))
        return fail(error, QStringLiteral("no connection (%1)").arg(socket.errorString()));
    const QDeadlineTimer deadline(kClientHandshakeMs);
    // Whatever ends the greeting early but a refusal: the server cannot tell this station
    // anything about its key when its answer never arrives.
    const auto tooSlow = [&](const QString& awaited) {
        return failAs(Failure::TooSlow,
                      deadline.hasExpired()
                          ? QStringLiteral("server not reachable or too slow: waited %1 s for %2")
                                .arg(kClientHandshakeMs / 1000)
                                .arg(awaited)
                          : QStringLiteral("server not reachable or too slow: the connection "
                                           "ended while waiting for %1 (%2)")
                                .arg(awaited, socket.errorString()));
    };
    QByteArray hello;
    if (!link.readFrame(Frame::Hello, hello, deadline))
        return tooSlow(QStringLiteral("its greeting"));
    if (hello.size() != kMagic.size() + kNonceBytes)
        return fail(error, QStringLiteral("no greeting from the server"));
    if (!hello.startsWith(kMagic)) {
        // Only a greeting that begins like a station's is quoted; other bytes stay out of the
        // message.
        const QString theirs = hello.startsWith("HXS")
                                   ? QString::fromLatin1(hello.left(kMagic.size()))
                                   : QStringLiteral("an unknown one");
        return failAs(Failure::OtherVersion,
                      QStringLiteral("the server speaks protocol %1, this station %2")
                          .arg(theirs, QString::fromLatin1(kMagic)));
    }
    const QByteArray serverNonce = hello.mid(kMagic.size());
    const QByteArray clientNonce = randomBytes(kNonceBytes);
    if (clientNonce.isEmpty())
        return fail(error, QStringLiteral("no random numbers for the greeting"));
    if (!link.write(Frame::Auth, clientNonce + hmacSha1(key, "client" + serverNonce + clientNonce),
                    deadline))
        return tooSlow(QStringLiteral("this station's answer to be sent"));
    Frame type{};
    qint64 length = 0;
    QByteArray proof;
    if (!link.readHeader(type, length, kMaxControlFrame, deadline))
        return tooSlow(QStringLiteral("its answer to this station's key"));
    // A refusal's payload is left unread, as the connection ends here.
    if (type == Frame::Denied)
        return failAs(Failure::KeyRefused, QStringLiteral("the server refused this station's key"));
    const QString unproved = QStringLiteral("the server did not prove the station key");
    if (type != Frame::AuthOk)
        return failAs(Failure::KeyRefused, unproved);
    if (!link.read(length, proof, deadline))
        return tooSlow(QStringLiteral("its proof of the key"));
    // The server has to know the key as well, so no file goes to one that does not. A proof of the
    // wrong length fails in sameMac.
    if (!sameMac(proof, hmacSha1(key, "server" + clientNonce + serverNonce)))
        return failAs(Failure::KeyRefused, unproved);
    if (failure)
        *failure = Failure::None;
    return true;
}

} // namespace

// Runs the handshake and sends nothing after it. The server's thread then finds the connection
// gone while waiting for a first frame and ends without a log line.
bool StationClient::check(const QHostAddress& address, quint16 port, int connectMs, QString* error,
                          Failure* failure) const
{
    QTcpSocket socket;
    Link link(socket, m_stop);
    const bool ok = handshake(link, address, port, m_key, connectMs, error, failure);
    socket.abort();
    return ok;
}

// Reads the files by name and leaves out those that are missing or too large. The outbox does not
// use it: it passes contents it has examined to sendContents.
bool StationClient::send(const QHostAddress& address, quint16 port, const SignInFiles& files,
                         QByteArray id, QString* error) const
{
    SignInContents contents;
    for (const auto& [kind, path] : files) {
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
            continue; // a voice note that was never written, for example
        contents.push_back({kind, QFileInfo(path).fileName(), file.readAll()});
    }
    return sendContents(address, port, contents, std::move(id), error);
}

bool StationClient::sendContents(const QHostAddress& address, quint16 port,
                                 const SignInContents& files, QByteArray id, QString* error) const
{
    // A caller that may try again has to pass the same id each time, because the server recognises
    // a repeated sign-in by it. An empty id gets a new one, known only to this call.
    if (id.isEmpty())
        id = newSignInId();
    if (id.size() != kIdBytes)
        return fail(error, QStringLiteral("no sign-in id"));
    QTcpSocket socket;
    Link link(socket, m_stop);
    if (!handshake(link, address, port, m_key, kConnectMs, error))
        return false;
    // Tested after the handshake, so an unreachable server or a refused key is reported first.
    if (files.empty())
        return fail(error, QStringLiteral("none of its files can be read"));
    const auto dropped = [&] {
        return fail(
            error,
            QStringLiteral("the connection dropped while sending (%1)").arg(socket.errorString()));
    };
    for (const SignInContent& file : files) {
        // The name's length travels in one byte.
        const QByteArray name = file.name.toUtf8().left(255);
        QByteArray head(4, '\0');
        // "14-5-7.jpg" with 1000 bytes of content is announced as 1 + 2 + 10 + 1000 = 1013.
        qToBigEndian<quint32>(static_cast<quint32>(1 + 2 + name.size() + file.bytes.size()),
                              head.data());
        head += static_cast<char>(Frame::File);
        head += static_cast<char>(file.kind);
        head += static_cast<char>(name.size());
        head += name;
        // The head is only queued here; writeFile sends it along with the content, and for an
        // empty file its last drain does so.
        if (socket.write(head) != head.size() || !link.writeFile(file.bytes))
            return dropped();
    }
    if (!link.write(Frame::Commit, id))
        return dropped();
    QByteArray confirmed;
    // A failure here does not mean that nothing was stored: the answer may have been lost after
    // the server kept the sign-in, and a retry with the same id settles it.
    if (!link.readFrame(Frame::Stored, confirmed, QDeadlineTimer(kIdleMs)) || confirmed != id)
        return fail(error, QStringLiteral("no confirmation from the server"));
    socket.disconnectFromHost();
    return true;
}
