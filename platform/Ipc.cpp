/*
 * Carries small requests between programs of one user over local sockets named after a window
 * title. A client function connects, checks the peer's user, sends one frame and blocks until a
 * reply frame with an int arrives or time runs out. Endpoint is the answering side, driven by its
 * thread's event loop: it gathers bytes per connection until a frame is whole, calls the copy-data
 * handler directly or queues the other handlers, then replies and hangs up. A timer brings its
 * listener back after it has stopped.
 */
#include "Ipc.h"

#include "PeerCredentials.h"
#include "RuntimeDir.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace platform::ipc {
namespace {

// Frame: "SIPC", u32 type, u32 payload length (little endian), payload.
constexpr char kMagic[4] = {'S', 'I', 'P', 'C'};
constexpr int kHeaderBytes = 12;
// Counted from accepting the connection, not from the last byte, so a slow trickle of data does
// not extend it.
constexpr int kPeerTimeoutMs = 3000;

// The values travel between programs, so both sides must agree on them; parseHeader accepts only 1
// to 4 and must change with this list.
enum class Type : quint32 { CopyData = 1, Post = 2, Activate = 3, Reply = 4 };

// An Activate frame without payload is 12 bytes long, a reply with its int 16.
QByteArray frame(Type type, const QByteArray& payload)
{
    QByteArray out(kHeaderBytes, '\0');
    memcpy(out.data(), kMagic, 4);
    qToLittleEndian<quint32>(static_cast<quint32>(type), out.data() + 4);
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), out.data() + 8);
    return out + payload;
}

struct Header {
    Type type;
    quint32 length;
};

// Too few bytes give the same empty result as a wrong header, so callers wait for 12 bytes first.
// The length is passed on unchecked; each caller applies its own limit.
std::optional<Header> parseHeader(const QByteArray& buf)
{
    if (buf.size() < kHeaderBytes || memcmp(buf.constData(), kMagic, 4) != 0)
        return std::nullopt;
    const quint32 type = qFromLittleEndian<quint32>(buf.constData() + 4);
    if (type < 1 || type > 4)
        return std::nullopt;
    return Header{static_cast<Type>(type), qFromLittleEndian<quint32>(buf.constData() + 8)};
}

// Turns a title into a file name: "My App" becomes "My%20App". "%" itself is escaped too, so the
// escapes stay unambiguous. A result over 48 bytes or starting with "." is replaced by "h" and 40
// hex digits.
QString encodeTitle(const QString& title)
{
    const QByteArray utf8 = title.toUtf8();
    QByteArray safe;
    for (char c : utf8) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        safe += plain ? QByteArray(1, c)
                      : '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
    }
    // Socket paths are limited to about 100 bytes: long titles go by their hash.
    if (safe.size() > 48 || safe.startsWith('.'))
        safe = "h" + QCryptographicHash::hash(utf8, QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(safe);
}

// One request to a window, answered by a reply frame carrying an int.
std::optional<int> request(const QString& title, Type type, const QByteArray& payload,
                           int timeoutMs)
{
    const QString path = socketPath(title);
    if (path.isEmpty())
        return std::nullopt;
    // One deadline covers connecting, writing and reading; each wait gets only the time that is
    // left.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return std::nullopt;
    // Checked before the first write, so the payload never goes to a process of another user.
    if (!peerIsSameUser(socket.socketDescriptor()))
        return std::nullopt;
    socket.write(frame(type, payload));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return std::nullopt;
    }
    QByteArray reply;
    while (reply.size() < kHeaderBytes + 4) {
        // Bytes already buffered raise no further readyRead, so waiting for one while they are
        // there could use up the deadline.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            return std::nullopt;
        reply += socket.read(kHeaderBytes + 4 - reply.size());
    }
    const auto header = parseHeader(reply);
    if (!header || header->type != Type::Reply || header->length != 4)
        return std::nullopt;
    return qFromLittleEndian<qint32>(reply.constData() + kHeaderBytes);
}

} // namespace

// Client and server both build the path here, which is how a title leads to the same socket. An
// empty path means there is no title or no runtime directory, and callers treat it as failure.
QString socketPath(const QString& title)
{
    const QString dir = runtimeDir();
    if (dir.isEmpty() || title.isEmpty())
        return QString();
    return dir + QStringLiteral("/w-") + encodeTitle(title) + QStringLiteral(".sock");
}

Endpoint::Endpoint(QObject* parent) : QObject(parent)
{
    m_watch = new QTimer(this);
    m_watch->setInterval(kRelistenMs);
    connect(m_watch, &QTimer::timeout, this, &Endpoint::keepListening);
}

Endpoint::~Endpoint()
{
    close();
}

// Closes any earlier listener first, even when the new title then fails. After a failure the
// endpoint is in the same state as after close().
bool Endpoint::listen(const QString& title)
{
    close();
    const QString path = socketPath(title);
    if (path.isEmpty())
        return false;
    // A socket file may belong to a live window or be a leftover. Only a connection tells them
    // apart, and a leftover must go because listening on an existing path fails.
    if (QFileInfo::exists(path)) {
        if (findWindow(title))
            return false;
        QLocalServer::removeServer(path); // left behind by a program that died
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_title = title;
    connect(m_server, &QLocalServer::newConnection, this, &Endpoint::onNewConnection);
    m_watch->start();
    return true;
}

void Endpoint::close()
{
    m_watch->stop();
    if (!m_server)
        return;
    m_server->close(); // removes the socket file
    delete m_server;   // and the peers' sockets with it
    m_server = nullptr;
    // Reset after the delete, because the destroyed signal of each counted socket still lowers
    // m_peers while the server is being deleted.
    m_peers = 0;
    m_relistening = false;
    m_title.clear();
}

bool Endpoint::isListening() const
{
    return m_server && m_server->isListening();
}

// QLocalServer closes its listener for good when accepting fails (no file descriptor left);
// the window would never hear another message.
void Endpoint::keepListening()
{
    if (!m_server || m_server->isListening())
        return;
    const QString path = socketPath(m_title);
    if (path.isEmpty())
        return;
    // The flag limits the warning to one per outage; otherwise each timer tick would repeat it.
    if (!m_relistening) {
        qWarning("window %s stopped listening: %s", qUtf8Printable(m_title),
                 qUtf8Printable(m_server->errorString()));
        m_relistening = true;
    }
    if (QFileInfo::exists(path)) {
        if (findWindow(m_title))
            return; // another copy answers under this title now
        QLocalServer::removeServer(path);
    }
    // The same server object listens again, so its options and the newConnection link stay in
    // place. If this fails, the next tick tries again.
    if (m_server->listen(path)) {
        m_relistening = false;
        qWarning("window %s listens again", qUtf8Printable(m_title));
    }
}

void Endpoint::onNewConnection()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // A refused socket is not counted, and its destroyed signal is not connected yet, so
        // m_peers stays balanced.
        if (m_peers >= kMaxPeers || !peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_peers;
        // Tied to destruction, which happens once per socket however the connection ends.
        connect(socket, &QObject::destroyed, this, [this] { --m_peers; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never completes its frame is dropped.
        QTimer::singleShot(kPeerTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

// A frame may arrive in pieces, so the bytes so far are kept as a property of the socket and
// disappear with it.
void Endpoint::onReadyRead(QLocalSocket* socket)
{
    QByteArray buf = socket->property("ipcBuffer").toByteArray();
    buf += socket->readAll();
    if (buf.size() < kHeaderBytes) {
        socket->setProperty("ipcBuffer", buf);
        return;
    }
    const auto header = parseHeader(buf);
    // The length is judged from the header alone, so a frame that is too large is dropped before
    // its payload is collected.
    if (!header || header->type == Type::Reply || header->length > quint64(m_maxBytes)) {
        socket->abort();
        return;
    }
    // Added in 64 bits, because 12 plus a length near the 32-bit limit would wrap to a small
    // number.
    if (quint64(buf.size()) < kHeaderBytes + quint64(header->length)) {
        socket->setProperty("ipcBuffer", buf);
        return;
    }
    const QByteArray payload = buf.mid(kHeaderBytes, header->length);
    socket->setProperty("ipcBuffer", QVariant());

    int result = 0;
    switch (header->type) {
    case Type::CopyData:
        // The payload starts with a 64-bit number; the data after it may be empty.
        if (payload.size() < 8) {
            socket->abort();
            return;
        }
        // Runs before the reply because its return value is the answer; a slow handler keeps the
        // sender waiting. Without a handler the answer is 0.
        if (m_onCopyData)
            result = m_onCopyData(qFromLittleEndian<quint64>(payload.constData()), payload.mid(8));
        break;
    case Type::Post: {
        // 4 + 8 + 8 bytes, read at offsets 0, 4 and 12.
        if (payload.size() != 20) {
            socket->abort();
            return;
        }
        const quint32 msg = qFromLittleEndian<quint32>(payload.constData());
        const qint64 w = qFromLittleEndian<qint64>(payload.constData() + 4);
        const qint64 l = qFromLittleEndian<qint64>(payload.constData() + 12);
        // Queued, so the reply does not wait for the handler. The sender learns only that the
        // message arrived.
        QTimer::singleShot(0, this, [this, msg, w, l] {
            if (m_onMessage)
                m_onMessage(msg, w, l);
        });
        break;
    }
    case Type::Activate:
        if (!payload.isEmpty()) {
            socket->abort();
            return;
        }
        QTimer::singleShot(0, this, [this] {
            if (m_onActivate)
                m_onActivate();
        });
        break;
    case Type::Reply:
        break;
    }
    QByteArray reply(4, '\0');
    qToLittleEndian<qint32>(result, reply.data());
    socket->write(frame(Type::Reply, reply));
    socket->flush();
    // Pending bytes are still sent before the socket closes; its disconnected signal then deletes
    // it.
    socket->disconnectFromServer();
}

// The file alone proves nothing, so a connection is tried for up to a second and dropped without
// sending a frame.
bool findWindow(const QString& title)
{
    const QString path = socketPath(title);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool ok = socket.waitForConnected(1000) && peerIsSameUser(socket.socketDescriptor());
    socket.abort();
    return ok;
}

// The first look comes before the deadline test, so a timeout of 0 still tries once. As findWindow
// can itself block for a second, the call may run past timeoutMs.
bool waitForWindow(const QString& title, int timeoutMs, const std::function<bool()>& stop)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (findWindow(title))
            return true;
        if (deadline.hasExpired() || (stop && stop()))
            return false;
        QThread::msleep(50);
    }
}

// An empty result means no valid reply came, which differs from a reply of 0.
std::optional<int> sendCopyData(const QString& title, quint64 dwData, const QByteArray& data,
                                int timeoutMs)
{
    QByteArray payload(8, '\0');
    qToLittleEndian<quint64>(dwData, payload.data());
    return request(title, Type::CopyData, payload + data, timeoutMs);
}

// True means the other side accepted the message, not that its handler has run.
bool postMessage(const QString& title, quint32 message, qint64 wParam, qint64 lParam, int timeoutMs)
{
    QByteArray payload(20, '\0');
    qToLittleEndian<quint32>(message, payload.data());
    qToLittleEndian<qint64>(wParam, payload.data() + 4);
    qToLittleEndian<qint64>(lParam, payload.data() + 12);
    return request(title, Type::Post, payload, timeoutMs).has_value();
}

bool activate(const QString& title, int timeoutMs)
{
    return request(title, Type::Activate, QByteArray(), timeoutMs).has_value();
}

} // namespace platform::ipc
