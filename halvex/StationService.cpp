#include "StationService.h"

#include "Paths.h"
#include "PeerCredentials.h"
#include "SafeWrite.h"

#include <QDeadlineTimer>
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

#include <array>
#include <map>

namespace station_protocol {

QByteArray hmacSha1(const QByteArray& key, const QByteArray& data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.constData(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size()),
         out.data(), &length);
    return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(length));
}

QString bareName(const QString& sent)
{
    const qsizetype cut =
        std::max(sent.lastIndexOf(QLatin1Char('/')), sent.lastIndexOf(QLatin1Char('\\')));
    return sent.mid(cut + 1);
}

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

QString acceptedStem(const QString& bare, Kind kind)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{1,2}-[0-9]{1,2}-[0-9]{1,2})\\.([A-Za-z]{3})$"));
    const auto match = pattern.match(bare);
    if (!match.hasMatch() || match.captured(2).compare(kindExtension(kind), Qt::CaseInsensitive))
        return {};
    return match.captured(1);
}

QByteArray newSignInId()
{
    std::array<quint32, kIdBytes / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), kIdBytes);
}

} // namespace station_protocol

namespace {

using namespace station_protocol;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        return {};
    return bytes;
}

bool sameMac(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() &&
           CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

// Blocking framed I/O on a socket that lives in the calling thread. Every call ends by a
// deadline, however slowly the peer trickles its bytes.
class Link {
public:
    explicit Link(QTcpSocket& socket, const std::atomic<bool>* stop = nullptr)
        : m_socket(socket), m_stop(stop)
    {}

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
    bool write(Frame type, const QByteArray& payload)
    {
        return write(type, payload, QDeadlineTimer(kIdleMs));
    }

    // Streams `size` bytes from `file` as the tail of a frame already announced.
    bool writeFile(QFile& file, qint64 size)
    {
        const QDeadlineTimer deadline(frameMs(size));
        qint64 left = size;
        while (left > 0) {
            const QByteArray chunk = file.read(std::min<qint64>(left, 64 * 1024));
            if (chunk.isEmpty() || m_socket.write(chunk) != chunk.size())
                return false;
            left -= chunk.size();
            if (!drain(256 * 1024, deadline))
                return false;
        }
        return drain(0, deadline);
    }

    // Exactly n bytes, all before the deadline.
    bool read(qint64 n, QByteArray& out, QDeadlineTimer deadline)
    {
        out.clear();
        while (out.size() < n) {
            if (m_stop && *m_stop)
                return false;
            if (m_socket.bytesAvailable() == 0 && !waitReadable(deadline))
                return false;
            out += m_socket.read(n - out.size());
        }
        return true;
    }

    // A frame header: type and the payload's length; refuses lengths above maxPayload.
    bool readHeader(Frame& type, qint64& payloadLength, qint64 maxPayload, QDeadlineTimer deadline)
    {
        QByteArray head;
        if (!read(5, head, deadline))
            return false;
        const quint32 length = qFromBigEndian<quint32>(head.constData());
        if (length < 1 || static_cast<qint64>(length) - 1 > maxPayload)
            return false;
        type = static_cast<Frame>(static_cast<quint8>(head[4]));
        payloadLength = static_cast<qint64>(length) - 1;
        return true;
    }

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
            if (m_socket.state() != QAbstractSocket::ConnectedState)
                return m_socket.bytesAvailable() > 0;
        }
        return false;
    }

    QTcpSocket& m_socket;
    const std::atomic<bool>* m_stop;
};

// The listener hands each accepted socket's descriptor to a thread of its own.
class DescriptorServer : public QTcpServer {
public:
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
    loadIds();
}

StationServer::~StationServer()
{
    stop();
}

bool StationServer::start(const QHostAddress& address, quint16 port)
{
    if (m_running)
        return true;
    stop();
    m_stop = false;
    std::promise<bool> ready;
    auto result = ready.get_future();
    m_acceptThread =
        std::thread([this, address, port, &ready] { acceptLoop(address, port, &ready); });
    const bool ok = result.get();
    if (!ok)
        stop();
    return ok;
}

void StationServer::stop()
{
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::list<ClientThread> threads;
    {
        const std::lock_guard lock(m_mutex);
        threads.swap(m_clientThreads);
    }
    for (auto& t : threads)
        t.thread.join();
    m_running = false;
    m_port = 0;
}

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

void StationServer::leaveHandshake(const QString& peer)
{
    const std::lock_guard lock(m_mutex);
    --m_handshakes;
    if (--m_handshakesFrom[peer] <= 0)
        m_handshakesFrom.erase(peer);
}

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
    DescriptorServer server;
    if (!server.listen(address, port)) {
        ready->set_value(false);
        return;
    }
    m_port = server.serverPort();
    m_running = true;
    ready->set_value(true);
    while (!m_stop) {
        server.waitForNewConnection(100);
        for (const qintptr descriptor : server.pending) {
            // A peer that comes back at once after being dropped finds its places taken.
            const QString peer = platform::peerAddress(descriptor).toString();
            if (!enterHandshake(peer)) {
                QTcpSocket refused;
                refused.setSocketDescriptor(descriptor);
                refused.abort();
                continue;
            }
            const std::lock_guard lock(m_mutex);
            for (auto it = m_clientThreads.begin(); it != m_clientThreads.end();) {
                if (*it->done) {
                    it->thread.join();
                    it = m_clientThreads.erase(it);
                } else {
                    ++it;
                }
            }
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

void StationServer::loadIds()
{
    if (m_idsFile.isEmpty())
        return;
    QFile file(m_idsFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray id = QByteArray::fromHex(line.trimmed());
        if (id.size() == kIdBytes && m_storedIdSet.insert(id).second)
            m_storedIds.push_back(id);
    }
    while (m_storedIds.size() > size_t(kRememberedIds)) {
        m_storedIdSet.erase(m_storedIds.front());
        m_storedIds.pop_front();
    }
}

void StationServer::rememberId(const QByteArray& id)
{
    m_storedIds.push_back(id);
    m_storedIdSet.insert(id);
    while (m_storedIds.size() > size_t(kRememberedIds)) {
        m_storedIdSet.erase(m_storedIds.front());
        m_storedIds.pop_front();
    }
    if (m_idsFile.isEmpty())
        return;
    QByteArray text;
    text.reserve(qsizetype(m_storedIds.size()) * (kIdBytes * 2 + 1));
    for (const QByteArray& stored : m_storedIds)
        text += stored.toHex() + '\n';
    QString reason;
    if (!platform::writeWholeFile(m_idsFile, text, {}, &reason))
        qWarning("station service: the ids of received sign-ins cannot be kept in %s (%s); one "
                 "sent again after a restart of this station would be stored twice",
                 qUtf8Printable(m_idsFile), qUtf8Printable(reason));
}

void StationServer::serve(qintptr descriptor, const QString& peer)
{
    // The handshake place the accept loop took, then a station place once the key is proved.
    bool handshaking = true;
    bool station = false;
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
    const QByteArray serverNonce = randomBytes(kNonceBytes);
    if (serverNonce.isEmpty() || !link.write(Frame::Hello, kMagic + serverNonce, handshake))
        return;
    QByteArray auth;
    if (!link.readFrame(Frame::Auth, auth, handshake) || auth.size() != kNonceBytes + kMacBytes)
        return;
    const QByteArray clientNonce = auth.left(kNonceBytes);
    const QByteArray expected = hmacSha1(m_key, "client" + serverNonce + clientNonce);
    if (!sameMac(auth.mid(kNonceBytes), expected)) {
        qWarning("station service: %s refused: wrong station key", qUtf8Printable(peer));
        link.write(Frame::Denied, {}, handshake);
        return;
    }
    leaveHandshake(peer);
    handshaking = false;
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
    std::map<Kind, std::unique_ptr<QTemporaryFile>> parts;
    QString stem;
    QString day;
    QByteArray id;
    for (;;) {
        // Each frame: its header within the idle time, then all of it by its own deadline.
        Frame type{};
        qint64 length = 0;
        if (!link.readHeader(type, length, kMaxFileBytes + 2 + 255, QDeadlineTimer(kIdleMs)))
            return;
        const QDeadlineTimer frame(frameMs(length));
        if (type == Frame::Commit) {
            if (length != kIdBytes || parts.empty() || !link.read(length, id, frame))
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
        if (kindByte > static_cast<quint8>(Kind::NoTemplate) || length < 2 + nameLength)
            return;
        const Kind kind = static_cast<Kind>(kindByte);
        QByteArray name;
        if (parts.count(kind) || !link.read(nameLength, name, frame))
            return;
        if (day.isEmpty()) {
            day = m_dayFolder ? m_dayFolder() : QString();
            if (day.isEmpty())
                return;
        }
        const QString sentStem = acceptedStem(bareName(QString::fromUtf8(name)), kind);
        if (stem.isEmpty() && !sentStem.isEmpty())
            stem = sentStem;
        const QString folder = day + QLatin1Char('/') + kindFolder(kind);
        if (QString why; !platform::makePath(folder, &why)) {
            qWarning("station service: a sign-in from %s cannot be kept: the folder %s cannot be "
                     "made: %s",
                     qUtf8Printable(peer), qUtf8Printable(folder), qUtf8Printable(why));
            return;
        }
        auto part =
            std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.receiving-XXXXXX.part"));
        QString reason;
        const auto cannotKeep = [&] {
            qWarning("station service: a sign-in from %s cannot be kept in %s: %s",
                     qUtf8Printable(peer), qUtf8Printable(folder), qUtf8Printable(reason));
        };
        if (!platform::openUnbuffered(*part, reason)) {
            cannotKeep();
            return;
        }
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
        parts[kind] = std::move(part);
    }

    // One stem for the whole sign-in, free in every kind's folder; all files renamed or none
    // (the client then sends the whole sign-in again). Under m_storeMutex.
    ReceivedSignIn stored;
    const auto store = [&] {
        if (stem.isEmpty())
            stem = QTime::currentTime().toString(QStringLiteral("H-m-s"));
        QString chosen = stem;
        for (int n = 2;; ++n) {
            bool taken = false;
            for (const auto& [kind, part] : parts) {
                taken = taken || QFileInfo::exists(day + QLatin1Char('/') + kindFolder(kind) +
                                                   QLatin1Char('/') + chosen + QLatin1Char('.') +
                                                   kindExtension(kind));
            }
            if (!taken)
                break;
            chosen = stem + QStringLiteral("_%1").arg(n);
        }
        QStringList renamed;
        for (auto& [kind, part] : parts) {
            const QString target = day + QLatin1Char('/') + kindFolder(kind) + QLatin1Char('/') +
                                   chosen + QLatin1Char('.') + kindExtension(kind);
            part->close();
            if (!part->rename(target)) {
                for (const QString& done : renamed)
                    QFile::remove(done);
                return false;
            }
            part->setAutoRemove(false);
            renamed << target;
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
        return true;
    };
    bool storedBefore = false;
    {
        const std::lock_guard lock(m_storeMutex);
        storedBefore = m_storedIdSet.count(id) > 0;
        if (!storedBefore) {
            if (!store())
                return;
            rememberId(id);
        }
    }
    if (storedBefore) {
        // Its answer did not reach the client; the files sent again vanish with `parts`.
        qInfo("station service: a sign-in from %s was stored before; confirmed again",
              qUtf8Printable(peer));
    } else if (m_received) {
        m_received(stored);
    }
    link.write(Frame::Stored, id);
}

// ---------------------------------------------------------------------------------------

namespace {

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// Connects and runs the handshake both ways; false on any failure, with the reason.
bool handshake(Link& link, const QHostAddress& address, quint16 port, const QByteArray& key,
               int timeoutMs, QString* error)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTcpSocket& socket = link.socket();
    socket.connectToHost(address, port);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return fail(error, QStringLiteral("no connection (%1)").arg(socket.errorString()));
    QByteArray hello;
    if (!link.readFrame(Frame::Hello, hello, deadline) ||
        hello.size() != kMagic.size() + kNonceBytes)
        return fail(error, QStringLiteral("no greeting from the server"));
    if (!hello.startsWith(kMagic)) {
        const QString theirs = hello.startsWith("HXS")
                                   ? QString::fromLatin1(hello.left(kMagic.size()))
                                   : QStringLiteral("an unknown one");
        return fail(error, QStringLiteral("the server speaks protocol %1, this station %2")
                               .arg(theirs, QString::fromLatin1(kMagic)));
    }
    const QByteArray serverNonce = hello.mid(kMagic.size());
    const QByteArray clientNonce = randomBytes(kNonceBytes);
    if (clientNonce.isEmpty() ||
        !link.write(Frame::Auth, clientNonce + hmacSha1(key, "client" + serverNonce + clientNonce),
                    deadline))
        return fail(error, QStringLiteral("the connection dropped during the greeting"));
    Frame type{};
    qint64 length = 0;
    QByteArray proof;
    if (!link.readHeader(type, length, kMaxControlFrame, deadline))
        return fail(error, QStringLiteral("no answer to this station's key"));
    if (type == Frame::Denied)
        return fail(error, QStringLiteral("the server refused this station's key"));
    if (type != Frame::AuthOk || !link.read(length, proof, deadline) ||
        !sameMac(proof, hmacSha1(key, "server" + clientNonce + serverNonce)))
        return fail(error, QStringLiteral("the server did not prove the station key"));
    return true;
}

} // namespace

bool StationClient::check(const QHostAddress& address, quint16 port, int timeoutMs,
                          QString* error) const
{
    QTcpSocket socket;
    Link link(socket, m_stop);
    const bool ok = handshake(link, address, port, m_key, timeoutMs, error);
    socket.abort();
    return ok;
}

bool StationClient::send(const QHostAddress& address, quint16 port, const SignInFiles& files,
                         QByteArray id, QString* error) const
{
    if (id.isEmpty())
        id = newSignInId();
    if (id.size() != kIdBytes)
        return fail(error, QStringLiteral("no sign-in id"));
    QTcpSocket socket;
    Link link(socket, m_stop);
    if (!handshake(link, address, port, m_key, kConnectMs, error))
        return false;
    const auto dropped = [&] {
        return fail(
            error,
            QStringLiteral("the connection dropped while sending (%1)").arg(socket.errorString()));
    };
    int sent = 0;
    for (const auto& [kind, path] : files) {
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
            continue; // a voice note that was never written, for example
        const qint64 size = file.size();
        const QByteArray name = QFileInfo(path).fileName().toUtf8().left(255);
        if (size > kMaxFileBytes)
            continue;
        QByteArray head(4, '\0');
        qToBigEndian<quint32>(static_cast<quint32>(1 + 2 + name.size() + size), head.data());
        head += static_cast<char>(Frame::File);
        head += static_cast<char>(kind);
        head += static_cast<char>(name.size());
        head += name;
        if (socket.write(head) != head.size() || !link.writeFile(file, size))
            return dropped();
        ++sent;
    }
    if (sent == 0)
        return fail(error, QStringLiteral("none of its files can be read"));
    if (!link.write(Frame::Commit, id))
        return dropped();
    QByteArray confirmed;
    if (!link.readFrame(Frame::Stored, confirmed, QDeadlineTimer(kIdleMs)) || confirmed != id)
        return fail(error, QStringLiteral("no confirmation from the server"));
    socket.disconnectFromHost();
    return true;
}
