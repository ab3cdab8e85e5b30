/*
 * Runs a station server on loopback and drives it over TCP with the library's client, the outbox
 * that keeps unsent sign-ins, and hand-written byte streams. Results are judged by the files left
 * on disk, the sign-ins reported and the lines logged. The fixture starts a new server per test
 * and holds client sources and server tree apart under one temporary folder. The server reports
 * through a callback that appends under a mutex, which tests take before reading the list. Raw
 * peers rely on blocking socket waits, so they learn of a closed connection during such a wait.
 * Protocol names and the library's global calls are tested last, without the fixture.
 */
#include "StationService.h"
#include "DelayRelay.h"
#include "ForgedPictures.h"
#include "SmallDisk.h"
#include "StationNetwork.h"
#include "StationOutbox.h"
#include "Storage.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

using namespace station_protocol;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Shared by the fixture's server and the clients meant to succeed. A peer that computes its answer
// with another key has to fail the handshake.
const QByteArray kKey = "wedding-hall-7";

// A picture of noise, so that it keeps its size once encoded.
QByteArray noisePicture(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed restarts on each call, so the same size and format give the same bytes in
    // every run.
    QRandomGenerator noise(7);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The top byte of a pixel is its alpha; forcing it to FF keeps the noise out of it.
        for (int x = 0; x < width; ++x)
            row[x] = noise.generate() | 0xFF000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// Paths come back relative to the folder and sorted, so a listing can be compared with a literal
// list or with an earlier listing. In that order 14-5-7.wav stands before 14-5-7_2.wav, because
// '.' sorts before '_'.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    // Hidden files are listed too, so a leftover whose name starts with a dot would also make a
    // comparison fail.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// Builds one frame: a four-byte big-endian length, the type byte, then the payload. The length
// counts the type byte but not itself, so a payload of 2 bytes announces 3 and the frame takes 7
// bytes. A non-negative `announced` replaces the true length, which lets a test promise more than
// it sends.
QByteArray frame(Frame type, const QByteArray& payload, qint64 announced = -1)
{
    QByteArray f(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(announced >= 0 ? announced : payload.size() + 1),
                          f.data());
    return f + static_cast<char>(type) + payload;
}

// The payload is the kind, the name's length in one byte, the name and the contents. For
// "1-2-3.jpg" with 100 bytes of contents the frame announces 1 + 1 + 1 + 9 + 100 = 112. The single
// length byte limits a name to 255 bytes.
QByteArray fileFrame(Kind kind, const QByteArray& name, const QByteArray& bytes)
{
    return frame(Frame::File, QByteArray(1, static_cast<char>(kind)) +
                                  static_cast<char>(name.size()) + name + bytes);
}

// The end of a sign-in under a new id.
QByteArray commit()
{
    // The id has to be new on each call: a server that remembers an id confirms the sign-in
    // without storing it again.
    return frame(Frame::Commit, newSignInId());
}

// A hand-driven peer: connects, authenticates with `key`, then sends raw bytes.
struct RawPeer {
    QTcpSocket socket;
    // From `from`, one of the loopback addresses 127.x.y.z (the server listens on 127.0.0.1).
    bool connect(quint16 port, const QHostAddress& from = QHostAddress::LocalHost)
    {
        // Binding before connecting fixes the source address, which is how one machine can appear
        // to the server as several peers.
        if (!socket.bind(from))
            return false;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(3000);
    }
    bool authenticate(const QByteArray& key)
    {
        // Ends once the whole greeting is there, or when a wait times out or the connection
        // closes; the size check below tells these apart. The 3000 ms apply to each wait, not to
        // the loop as a whole.
        while (socket.bytesAvailable() < 5 + 4 + kNonceBytes && socket.waitForReadyRead(3000)) {
        }
        const QByteArray hello = socket.readAll();
        if (hello.size() != 5 + 4 + kNonceBytes)
            return false;
        // The nonce follows the 5 bytes of frame header and 4 further bytes of the greeting, hence
        // offset 9.
        const QByteArray serverNonce = hello.mid(9);
        const QByteArray clientNonce(kNonceBytes, 'c');
        // The key itself is not sent. The HMAC covers the word "client" and both nonces, so an
        // answer is tied to this connection's greeting. The client nonce may be constant here
        // because the server's part still changes the input.
        socket.write(
            frame(Frame::Auth, clientNonce + hmacSha1(key, "client" + serverNonce + clientNonce)));
        socket.waitForBytesWritten(3000);
        while (socket.bytesAvailable() < 5 + kMacBytes && socket.waitForReadyRead(3000)) {
        }
        const QByteArray reply = socket.readAll();
        // Only the size and type of the reply are checked; the MAC that the server sends back is
        // not verified by this peer.
        return reply.size() == 5 + kMacBytes && reply[4] == static_cast<char>(Frame::AuthOk);
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.waitForBytesWritten(3000);
    }
    // True when the server closed the connection within the time.
    bool closedByServer(int ms)
    {
        QElapsedTimer t;
        t.start();
        // Each short wait lets the socket process what has arrived, including the close, and the
        // data itself is thrown away. The state is tested before waiting, so a connection that is
        // already closed returns true at once. It is tested again after the loop for a close
        // during the last wait.
        while (t.elapsed() < ms) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                return true;
            socket.waitForReadyRead(100);
            socket.readAll();
        }
        return socket.state() != QAbstractSocket::ConnectedState;
    }
};

// Passes connections on to a server one at a time, but cuts the first one whose answer is
// Stored instead of passing that answer on: the server stored the sign-in, the client never
// hears so.
class AnswerCutter {
public:
    explicit AnswerCutter(quint16 serverPort) : m_serverPort(serverPort)
    {
        // The constructor blocks until the thread has announced its listening port, so port() is
        // valid from the start. That wait also keeps the local promise alive while the thread
        // still has to fill it through the reference.
        std::promise<quint16> ready;
        auto port = ready.get_future();
        m_thread = std::thread([this, &ready] { run(ready); });
        m_port = port.get();
    }
    ~AnswerCutter()
    {
        // The thread tests the flag between bounded waits, so the join returns after the waits in
        // progress rather than hanging on an idle connection.
        m_stop = true;
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    // Listener and sockets are created on this thread and used only here, as Qt sockets belong to
    // the thread that made them. A connection is served until either side closes; others meanwhile
    // wait in the listener's queue.
    void run(std::promise<quint16>& ready)
    {
        QTcpServer listener;
        listener.listen(QHostAddress::LocalHost, 0);
        ready.set_value(listener.serverPort());
        bool cut = false;
        while (!m_stop) {
            // The short wait bounds how long the loop can miss a stop request while nobody
            // connects.
            if (!listener.waitForNewConnection(50))
                continue;
            const std::unique_ptr<QTcpSocket> client(listener.nextPendingConnection());
            QTcpSocket server;
            server.connectToHost(QHostAddress::LocalHost, m_serverPort);
            if (!server.waitForConnected(3000))
                continue;
            QByteArray answers; // passed on a whole frame at a time
            while (!m_stop && client->state() == QAbstractSocket::ConnectedState &&
                   server.state() == QAbstractSocket::ConnectedState) {
                // bytesAvailable() catches data that arrived during some other wait, for which
                // waitForReadyRead() would not report anything new. Requests go through unparsed;
                // only the answers need to be split into frames.
                if (client->waitForReadyRead(5) || client->bytesAvailable()) {
                    server.write(client->readAll());
                    server.waitForBytesWritten(1000);
                }
                if (server.waitForReadyRead(5) || server.bytesAvailable())
                    answers += server.readAll();
                while (answers.size() >= 5) {
                    // The announced length leaves out its own four bytes, so a frame that
                    // announces 1 takes 5 in all. A frame still incomplete stays in the buffer
                    // until more arrives, which is what allows its type to be judged before a byte
                    // of it is passed on.
                    const qint64 whole = 4 + qFromBigEndian<quint32>(answers.constData());
                    if (answers.size() < whole)
                        break;
                    // Reaching this point means the server has already answered that it stored the
                    // sign-in. Both ends are aborted without writing the frame, which also ends
                    // the enclosing loop. `cut` stays set, so the answers of later connections
                    // pass unchanged, including another Stored.
                    if (!cut && static_cast<Frame>(answers[4]) == Frame::Stored) {
                        cut = true;
                        client->abort();
                        server.abort();
                        break;
                    }
                    client->write(answers.left(whole));
                    client->waitForBytesWritten(1000);
                    answers.remove(0, whole);
                }
            }
        }
    }

    quint16 m_serverPort;
    quint16 m_port = 0;
    // Written by the destructor's thread and read by the relay thread, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Gives each test a running server, a client folder with one sign-in, and the list of what the
// server reported. `tree` holds what the server stores and `sources` what the client sends, so a
// listing of one is not mixed with the other.
class StationServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree = root.path() + QStringLiteral("/tree");
        day = tree + QStringLiteral("/Storage/2026-3-9");
        server = makeServer();
        // Port 0 lets the system pick a free port; tests ask server->port() for it. A server made
        // anew within a test may therefore listen on another port unless the old one is passed to
        // start().
        ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0));
        sources = root.path() + QStringLiteral("/client/Storage/2026-3-9");
        for (const char* sub : {"/WithTemplate", "/Audio", "/NoTemplate", "/Leaf"})
            QDir().mkpath(sources + QLatin1String(sub));
        writeFile(sources + QStringLiteral("/WithTemplate/14-5-7.jpg"), picture);
        writeFile(sources + QStringLiteral("/Audio/14-5-7.wav"), voice);
        writeFile(sources + QStringLiteral("/NoTemplate/14-5-7.jpg"), photo);
    }

    // The folder is given as a function that reads `day` when called, so a test can redirect
    // storage after the server has started. The second function takes the mutex because the server
    // may call it while the test thread is running. A test that passes an ids file can have a
    // later server recognise sign-ins stored by an earlier one.
    std::unique_ptr<StationServer> makeServer(const QString& idsFile = {})
    {
        return std::make_unique<StationServer>(
            kKey, [this] { return day; },
            [this](const ReceivedSignIn& s) {
                const std::lock_guard lock(mutex);
                received.push_back(s);
            },
            idsFile);
    }

    // Leaf is left out on purpose: a sign-in need not have a file of each kind, and its reported
    // leaf path is then empty.
    std::vector<std::pair<Kind, QString>> signIn() const
    {
        return {{Kind::WithTemplate, sources + QStringLiteral("/WithTemplate/14-5-7.jpg")},
                {Kind::Audio, sources + QStringLiteral("/Audio/14-5-7.wav")},
                {Kind::NoTemplate, sources + QStringLiteral("/NoTemplate/14-5-7.jpg")}};
    }

    // Sends without naming an id, so repeated calls count as separate sign-ins and each one that
    // succeeds adds three files. A test that lists the tree has to allow for these.
    bool goodClientWorks()
    {
        return StationClient(kKey).send(QHostAddress::LocalHost, server->port(), signIn());
    }

    QTemporaryDir root;
    QString tree, day, sources;
    const QByteArray picture = noisePicture(400, 300, "JPG");
    // Twelve bytes are enough for a voice note here: RIFF, four bytes in the place of the size,
    // and WAVE.
    const QByteArray voice = "RIFF....WAVE";
    const QByteArray photo = noisePicture(20, 10, "JPG");
    std::unique_ptr<StationServer> server;
    std::mutex mutex;
    std::vector<ReceivedSignIn> received;
};

} // namespace

// Sends the same three files twice. The second set has to appear with _2 before the extension
// while the first keeps its names, and the reported paths have to be the names actually used, not
// the ones sent.
TEST_F(StationServiceTest, SignInIsStoredInTheTreeWithoutOverwriting)
{
    ASSERT_TRUE(StationClient(kKey).check(QHostAddress::LocalHost, server->port(), 3000));
    ASSERT_TRUE(goodClientWorks());
    ASSERT_TRUE(goodClientWorks());
    EXPECT_EQ(filesBelow(tree), QStringList({"Storage/2026-3-9/Audio/14-5-7.wav",
                                             "Storage/2026-3-9/Audio/14-5-7_2.wav",
                                             "Storage/2026-3-9/NoTemplate/14-5-7.jpg",
                                             "Storage/2026-3-9/NoTemplate/14-5-7_2.jpg",
                                             "Storage/2026-3-9/WithTemplate/14-5-7.jpg",
                                             "Storage/2026-3-9/WithTemplate/14-5-7_2.jpg"}));
    EXPECT_EQ(readFile(day + QStringLiteral("/WithTemplate/14-5-7.jpg")), picture);
    EXPECT_EQ(readFile(day + QStringLiteral("/Audio/14-5-7_2.wav")), voice);
    EXPECT_EQ(readFile(day + QStringLiteral("/NoTemplate/14-5-7.jpg")), photo);
    const std::lock_guard lock(mutex);
    // Read directly after the sends with no polling, so this also requires the server to report a
    // sign-in before it confirms it to the client.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].picture, day + QStringLiteral("/WithTemplate/14-5-7_2.jpg"));
    EXPECT_EQ(received[1].photo, day + QStringLiteral("/NoTemplate/14-5-7_2.jpg"));
    EXPECT_TRUE(received[1].leaf.isEmpty());
}

// Makes the first write fail part way, then lifts the shortage and sends again. The failed try
// must be refused, logged with the system's own reason and leave no partial file.
TEST_F(StationServiceTest, AFullDiskIsLoggedWithTheSystemsReasonAndTheResendIsStored)
{
    testsupport::SmallTmpfs disk(1024);
    // Takes effect on the server already running, because it asks for the folder through a
    // function. The kind folders are made now, while there is space, so the shortage hits the
    // writing of the picture.
    day = disk.dir.path() + QStringLiteral("/Storage/2026-3-9");
    for (const char* sub : {"/WithTemplate", "/Audio", "/NoTemplate"})
        ASSERT_TRUE(QDir().mkpath(day + QLatin1String(sub)));
    // Room for a part of the picture: the disk takes that much before it says no. Without a
    // disk of its own (not root), a file size limit stands in.
    std::optional<testsupport::FileSizeLimit> limit;
    if (disk.mounted)
        disk.fill(40 * 1024);
    else
        limit.emplace(40 * 1024);
    // A full disk and an exceeded file size limit fail with different error codes. Taking the text
    // from strerror() keeps the expected line in the language the system uses.
    const QString reason = QString::fromLocal8Bit(std::strerror(disk.mounted ? ENOSPC : EFBIG));
    {
        testsupport::LogCapture log;
        EXPECT_FALSE(goodClientWorks());
        EXPECT_TRUE(testsupport::waitFor([&] {
            return log.text().contains(
                QStringLiteral("cannot be kept in %1/WithTemplate: %2").arg(day, reason));
        })) << log.text();
    }
    EXPECT_EQ(filesBelow(day), QStringList());

    // Only one of these two lines has work to do. With a mounted disk `limit` is empty and reset()
    // does nothing; with a size limit fill() was not called, and removing a missing file merely
    // returns false.
    limit.reset();
    QFile::remove(disk.dir.filePath(QStringLiteral(".filler")));
    ASSERT_TRUE(goodClientWorks());
    // The plain name, without _2, shows that the failed try did not leave that name taken.
    EXPECT_EQ(readFile(day + QStringLiteral("/WithTemplate/14-5-7.jpg")), picture);
}

// Runs each case against the same server and follows it with a good sign-in, so a case that blocks
// or breaks the server shows up in its own pass. Cases either store nothing and lose the
// connection, or store one file under a name the server chose.
TEST_F(StationServiceTest, BadPeersWriteNothingAndTheServerKeepsServing)
{
    const QByteArray evil = "../../evil.jpg";
    // The oversized frame announces more than the limit but carries two bytes, so it has to be
    // refused on its length alone. The truncated one announces 5000 and carries 103 including its
    // type. The last three hold acceptable contents under unacceptable names, and there the name
    // is replaced rather than the file refused.
    const struct {
        const char* what;
        QByteArray key;
        QByteArray bytes; // after authentication
        bool storesOne;   // the sign-in is stored under a name of the server's
    } cases[] = {
        {"wrong key", "guess", {}, false},
        {"oversized frame", kKey, frame(Frame::File, "xx", kMaxFileBytes + 1000), false},
        {"truncated frame", kKey,
         frame(Frame::File, QByteArray(2, '\0') + QByteArray(100, 'x'), 5000), false},
        {"unknown kind", kKey, fileFrame(static_cast<Kind>(9), "1-2-3.jpg", "x") + commit(), false},
        {"commit of nothing", kKey, commit(), false},
        {"commit without an id", kKey,
         fileFrame(Kind::WithTemplate, "1-2-3.jpg", "x") + frame(Frame::Commit, {}), false},
        {"dot-dot name", kKey, fileFrame(Kind::WithTemplate, evil, photo) + commit(), true},
        {"folder name", kKey, fileFrame(Kind::NoTemplate, "/tmp/x/1-2-3.jpg", photo) + commit(),
         true},
        {"wrong extension", kKey, fileFrame(Kind::Audio, "1-2-3.sh", voice) + commit(), true},
    };
    for (const auto& c : cases) {
        // Lists the whole temporary folder, not just the tree, so a file that escaped upwards
        // within it would be noticed. It is taken anew in each pass because the good sign-in of
        // the pass before added files.
        const QStringList before = filesBelow(root.path());
        RawPeer peer;
        ASSERT_TRUE(peer.connect(server->port())) << c.what;
        const bool authenticated = peer.authenticate(c.key);
        EXPECT_EQ(authenticated, c.key == kKey) << c.what;
        if (authenticated)
            peer.send(c.bytes);
        // The truncated case closes from this side, since a server still within the frame's time
        // would go on waiting for the rest. The others wait for the server to hang up.
        if (!c.storesOne) {
            if (QByteArray(c.what) == "truncated frame")
                peer.socket.abort();
            EXPECT_TRUE(peer.closedByServer(3000) ||
                        peer.socket.state() == QAbstractSocket::UnconnectedState)
                << c.what;
            // That nothing gets written cannot be polled for, so the server is given a moment in
            // which a stray file could appear.
            QThread::msleep(100);
            EXPECT_EQ(filesBelow(root.path()), before) << c.what;
        } else {
            // The result is ignored: this is a wait of up to a second that keeps the connection
            // open while the server stores the file.
            peer.closedByServer(1000);
            // Removing the earlier names one by one leaves just the new ones, of which there must
            // be exactly one.
            const QStringList added = [&] {
                QStringList now = filesBelow(root.path());
                for (const QString& f : before)
                    now.removeOne(f);
                return now;
            }();
            ASSERT_EQ(added.size(), 1) << c.what;
            EXPECT_TRUE(added[0].startsWith(QStringLiteral("tree/Storage/2026-3-9/"))) << added[0];
            EXPECT_FALSE(added[0].contains(QStringLiteral("evil"))) << added[0];
            // Three groups of digits, an optional counter and one of two extensions, anchored at
            // the end: /14-5-7_2.jpg matches, while /evil.jpg and /1-2-3.sh do not.
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("/[0-9]+-[0-9]+-[0-9]+(_[0-9]+)?\\.(jpg|wav)$"))
                    .match(added[0])
                    .hasMatch())
                << added[0];
        }
        EXPECT_TRUE(goodClientWorks()) << "after " << c.what;
    }
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/evil.jpg")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/x/1-2-3.jpg")));
    EXPECT_FALSE(StationClient("guess").check(QHostAddress::LocalHost, server->port(), 3000));
}

// Contents decide, not names. Each doubtful file travels with a good photo, and the sign-in has to
// succeed either way, so one refused file does not cost the guest the others.
TEST_F(StationServiceTest, FilesThatAreNotWhatTheirKindHoldsAreRefusedAndTheRestIsStored)
{
    const QByteArray passwd = "root:x:0:0:root:/root:/bin/bash\n"
                              "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n";
    const QByteArray png = noisePicture(30, 20, "PNG");
    // Some texts get past a look at the first bytes: they open like a JPEG or a PNG but cannot be
    // decoded, and have a reason of their own. The BMP is a valid picture of a format that is not
    // accepted. Its reason is shortened, which works because the log is searched for a part of the
    // line.
    const struct {
        const char* what;
        Kind kind;
        QByteArray bytes;
        const char* refused; // the reason logged; null: stored
    } cases[] = {
        {"text as a picture", Kind::WithTemplate, passwd, "not a JPEG or PNG picture"},
        {"text as a leaf", Kind::Leaf, passwd, "not a JPEG or PNG picture"},
        {"text as a voice note", Kind::Audio, passwd, "not a RIFF/WAVE file"},
        {"a picture as a voice note", Kind::Audio, photo, "not a RIFF/WAVE file"},
        {"a BMP picture", Kind::WithTemplate, noisePicture(4, 4, "BMP"), "not a JPEG or PNG"},
        {"a JPEG start, then text", Kind::WithTemplate,
         QByteArray("\xFF\xD8\xFF\xE0\xFF\xF0", 6) + passwd, "not a picture that can be read"},
        {"a PNG signature, then text", Kind::Leaf, testsupport::forged::kPngSignature + passwd,
         "not a picture that can be read"},
        {"a PNG picture", Kind::Leaf, png, nullptr},
        {"a PNG picture under a jpg name", Kind::WithTemplate, png, nullptr},
        {"a voice note", Kind::Audio, voice, nullptr},
    };
    const QString photoPath = sources + QStringLiteral("/NoTemplate/14-5-7.jpg");
    for (const auto& c : cases) {
        // A capture per case, so a reason logged for an earlier case cannot satisfy this one.
        testsupport::LogCapture log;
        const QString path =
            sources + u'/' + kindFolder(c.kind) + QStringLiteral("/1-2-3.") + kindExtension(c.kind);
        ASSERT_TRUE(writeFile(path, c.bytes));
        const QStringList before = filesBelow(tree);
        EXPECT_TRUE(StationClient(kKey).send(QHostAddress::LocalHost, server->port(),
                                             {{c.kind, path}, {Kind::NoTemplate, photoPath}}))
            << c.what;
        QStringList added = filesBelow(tree);
        for (const QString& f : before)
            added.removeOne(f);
        if (c.refused) {
            ASSERT_EQ(added.size(), 1) << c.what << ": " << added.join(u' ').toStdString();
            EXPECT_TRUE(added[0].contains(QStringLiteral("/NoTemplate/"))) << added[0];
            EXPECT_TRUE(log.text().contains(
                QStringLiteral("refused for %1: %2").arg(kindFolder(c.kind), c.refused)))
                << c.what << log.text();
        } else {
            ASSERT_EQ(added.size(), 2) << c.what;
            // The listing is sorted, so the photo's place depends on the kind beside it. Leaf and
            // Audio sort before NoTemplate, giving index 0 for the file under test; WithTemplate
            // sorts after it, giving index 1.
            const QString file = added[added[0].contains(QStringLiteral("/NoTemplate/")) ? 1 : 0];
            // A PNG sent as .jpg has to be stored byte for byte, not converted to match its name.
            EXPECT_EQ(readFile(tree + u'/' + file), c.bytes) << c.what;
        }
        QFile::remove(path);
    }

    // Nothing of it can be kept: confirmed, so the client does not send it again and again.
    testsupport::LogCapture log;
    const QString text = sources + QStringLiteral("/WithTemplate/1-2-3.jpg");
    ASSERT_TRUE(writeFile(text, passwd));
    // Taken after the source file is written, so that file belongs to both listings and only
    // something the server wrote could make a difference.
    const QStringList before = filesBelow(root.path());
    EXPECT_TRUE(StationClient(kKey).send(QHostAddress::LocalHost, server->port(),
                                         {{Kind::WithTemplate, text}}));
    EXPECT_EQ(filesBelow(root.path()), before);
    EXPECT_TRUE(log.text().contains(QStringLiteral("each of its files was refused"))) << log.text();
}

// Checks that unanswered greetings cost the good client nothing, that their connections end at the
// handshake time, and that stop() does not wait long afterwards.
TEST_F(StationServiceTest, SilentPeerDoesNotHoldUpTheGoodClient)
{
    testsupport::LogCapture log;
    // Two silent peers from one address, one from another, and one that leaves early.
    std::vector<std::unique_ptr<RawPeer>> silent;
    for (const char* from : {"127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
        // Held by pointer because a QTcpSocket can be neither copied nor moved when the vector
        // grows.
        silent.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(silent.back()->connect(server->port(), QHostAddress(QLatin1String(from))));
    }
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(goodClientWorks());
    // Before the silent peers are dropped.
    EXPECT_LT(timer.elapsed(), kHandshakeMs);
    silent.back()->socket.abort();
    silent.pop_back();
    for (const auto& peer : silent) // dropped after the handshake time
        EXPECT_TRUE(peer->closedByServer(kHandshakeMs + 3000));
    // Each address whose handshake timed out is logged, once however many of its peers did.
    const auto timeouts = [&](const char* from) {
        return log.text().count(QLatin1String(from) +
                                QStringLiteral(" dropped: it did not prove the station key"));
    };
    // The sum only says that two lines have arrived. The separate counts after it rule out two
    // lines for one address and none for the other.
    EXPECT_TRUE(testsupport::waitFor([&] {
        return timeouts("127.0.0.2") + timeouts("127.0.0.3") == 2;
    })) << log.text();
    EXPECT_EQ(timeouts("127.0.0.2"), 1) << log.text();
    EXPECT_EQ(timeouts("127.0.0.3"), 1) << log.text();
    EXPECT_EQ(timeouts("127.0.0.4"), 0) << log.text();
    QElapsedTimer stopTimer;
    stopTimer.start();
    server->stop();
    EXPECT_LT(stopTimer.elapsed(), 3000);
    EXPECT_FALSE(StationClient(kKey).check(QHostAddress::LocalHost, server->port(), 500));
}

// The server's greeting and the client's answer each cross the relay once, so the proof of the key
// reaches the server two delays after the greeting: at least 2000 ms on the first link and 6000 ms
// on the second. The handshake time has to lie between the two for both expectations to hold.
TEST_F(StationServiceTest, AStationOnASlowLinkGetsThroughOrIsToldTheServerIsTooSlow)
{
    const struct {
        int delayMs; // each way
        bool through;
    } links[] = {{1000, true}, {3000, false}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.delayMs);
        testsupport::LogCapture log;
        testsupport::DelayRelay relay(server->port(), l.delayMs);
        ASSERT_NE(relay.port, 0);
        QString error;
        StationClient::Failure failure = StationClient::Failure::None;
        const StationClient client(kKey);
        EXPECT_EQ(client.check(QHostAddress::LocalHost, relay.port, 3000, &error, &failure),
                  l.through)
            << error;
        if (l.through) {
            EXPECT_TRUE(client.send(QHostAddress::LocalHost, relay.port, signIn()));
            continue;
        }
        // Not a wrong key: the server dropped it, and says so.
        EXPECT_EQ(failure, StationClient::Failure::TooSlow) << error;
        EXPECT_TRUE(error.startsWith(QStringLiteral("server not reachable or too slow"))) << error;
        EXPECT_TRUE(testsupport::waitFor([&] {
            return log.text().contains(
                QStringLiteral("127.0.0.1 dropped: it did not prove the station key"));
        })) << log.text();
    }
    const std::lock_guard lock(mutex);
    // Only the first link's send() counts: check() proves the key without storing a sign-in.
    EXPECT_EQ(received.size(), 1u);
}

// A steady trickle must not extend a deadline. Peers without the key have to go at the handshake
// time, the peer with the key at the later time allowed for a frame of its size, and the good
// client has to get through once places are free again.
TEST_F(StationServiceTest, TricklingPeersLoseTheirPlacesAtTheirDeadlines)
{
    // One peer with the key trickles a file; peers without it, one from each of as many
    // addresses as there are handshake places, trickle their answer to the greeting. Each
    // sends a byte a second and together they hold every handshake place.
    std::vector<std::unique_ptr<RawPeer>> peers;
    peers.push_back(std::make_unique<RawPeer>());
    ASSERT_TRUE(peers[0]->connect(server->port()));
    ASSERT_TRUE(peers[0]->authenticate(kKey));
    // Just the five header bytes of a 112-byte frame: type 1, kind and name length 2, name 9,
    // contents 100. The other 111 bytes follow one at a time below.
    peers[0]->send(frame(Frame::File, {}, 1 + 2 + 9 + 100).left(5));
    // All at once, well within the handshake time.
    for (int i = 1; i <= StationServer::kMaxHandshakes; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        QTcpSocket& s = peers.back()->socket;
        ASSERT_TRUE(s.bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i))));
        s.connectToHost(QHostAddress::LocalHost, server->port());
    }
    for (const auto& peer : peers)
        ASSERT_TRUE(peer->socket.waitForConnected(3000));
    QElapsedTimer since;
    since.start();
    EXPECT_FALSE(goodClientWorks()) << "a free handshake place while all are held";

    // What each kind of peer still has to send. The file frame skips the 5 bytes already sent; the
    // Auth frame is sent from its first length byte on.
    const QByteArray unsent[] = {
        fileFrame(Kind::WithTemplate, "1-2-3.jpg", QByteArray(100, 'x')).mid(5),
        frame(Frame::Auth, QByteArray(kNonceBytes + kMacBytes, 'a'))};
    // -1 marks a peer still connected; a time in ms replaces it once its close is seen. The loop
    // ends when none is left at -1 or after 20 rounds, and 20 bytes are far short of the 111 the
    // file needs.
    std::vector<qint64> closedAt(peers.size(), -1);
    for (int second = 0; second < 20 && std::count(closedAt.begin(), closedAt.end(), -1) > 0;
         ++second) {
        for (size_t i = 0; i < peers.size(); ++i) {
            QTcpSocket& s = peers[i]->socket;
            if (closedAt[i] < 0 && s.state() == QAbstractSocket::ConnectedState) {
                s.write(unsent[i == 0 ? 0 : 1].mid(second, 1));
                s.waitForBytesWritten(100);
            }
        }
        QElapsedTimer tick;
        tick.start();
        // Fills the rest of the second by visiting the peers in turn, 5 ms at most on each, so
        // that closes are noticed close to when they happen. A recorded time is still a little
        // late, which the 3000 ms of slack below allow for.
        while (tick.elapsed() < 1000) {
            for (size_t i = 0; i < peers.size(); ++i) {
                QTcpSocket& s = peers[i]->socket;
                s.waitForReadyRead(5);
                s.readAll();
                if (closedAt[i] < 0 && s.state() != QAbstractSocket::ConnectedState)
                    closedAt[i] = since.elapsed();
            }
        }
    }
    for (size_t i = 1; i < peers.size(); ++i) {
        EXPECT_GE(closedAt[i], 0) << "peer " << i << " still holds its place";
        EXPECT_LT(closedAt[i], kHandshakeMs + 3000) << "peer " << i;
    }
    // The peer with the key keeps its place past the handshake, until its frame's deadline.
    EXPECT_GT(closedAt[0], kHandshakeMs + 500);
    EXPECT_GE(closedAt[0], 0);
    EXPECT_LT(closedAt[0], frameMs(1 + 2 + 9 + 100) + 3000);
    EXPECT_TRUE(goodClientWorks());
    // Exactly one sign-in: neither the trickled file nor the sign-in turned away while the places
    // were full left anything behind.
    EXPECT_EQ(filesBelow(tree), QStringList({"Storage/2026-3-9/Audio/14-5-7.wav",
                                             "Storage/2026-3-9/NoTemplate/14-5-7.jpg",
                                             "Storage/2026-3-9/WithTemplate/14-5-7.jpg"}));
}

// Keeps constant pressure on the handshake places while a client with the key signs in six times.
// Each sign-in has to get through within 3 seconds, under a flood from a single address and under
// one from many.
TEST_F(StationServiceTest, KeyedSignInsGetThroughAReconnectFloodFromSeveralAddresses)
{
    // Keyless peers that come back the moment they are dropped, from one address or from 16
    // (127.0.0.2 to 127.0.0.17); the keyed client comes from 127.0.0.1.
    const struct {
        int addresses;
        int peersPerAddress;
    } floods[] = {{1, 8}, {16, StationServer::kMaxHandshakesPerAddress}};
    int signIns = 0;
    for (const auto& f : floods) {
        SCOPED_TRACE(f.addresses);
        std::atomic<bool> stop{false};
        std::atomic<int> connections{0};
        std::vector<std::thread> flood;
        for (int i = 0; i < f.addresses * f.peersPerAddress; ++i) {
            // Spreads the threads over the addresses in turn: with 16 addresses, thread 0 and
            // thread 16 both use 127.0.0.2.
            const QHostAddress from(QStringLiteral("127.0.0.%1").arg(2 + i % f.addresses));
            // The address and port are copied, so the threads do not touch the loop variable or
            // the server object. The flag and the counter are shared by reference and outlive the
            // threads because the guard below joins them.
            flood.emplace_back([&, from, port = server->port()] {
                while (!stop) {
                    // A new socket per round, made on the thread that uses it. When the server
                    // drops it, the next round connects again after 2 ms.
                    RawPeer peer;
                    if (!peer.connect(port, from))
                        continue;
                    ++connections;
                    while (!stop && peer.socket.state() == QAbstractSocket::ConnectedState) {
                        peer.socket.waitForReadyRead(20);
                        peer.socket.readAll();
                    }
                    QThread::msleep(2);
                }
            });
        }
        // Joins on every way out of this pass, including a failed ASSERT, which returns from the
        // function. Destroying a std::thread that is still joinable would end the whole test
        // program.
        const auto endFlood = qScopeGuard([&] {
            stop = true;
            for (auto& t : flood)
                t.join();
        });
        ASSERT_TRUE(testsupport::waitFor([&] { return connections >= int(flood.size()); }));
        // A sign-in a second, past the times the first peers are dropped and come back.
        int through = 0;
        for (int i = 0; i < 6; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (goodClientWorks())
                ++through;
            EXPECT_LT(timer.elapsed(), 3000) << "sign-in " << i;
            QThread::msleep(1000);
        }
        EXPECT_EQ(through, 6);
        signIns += 6;
    }
    const std::lock_guard lock(mutex);
    // Two floods of six sign-ins make 12. None may be missing and none reported twice.
    EXPECT_EQ(received.size(), size_t(signIns));
}

// Takes one sign-in through three stages: a server that accepts but does not answer, a client
// restart while nothing listens, and the server's return. The file in the outbox has to last until
// the server confirms, and no longer.
TEST_F(StationServiceTest, AKeptSignInReachesTheServerOnceItIsBackAcrossAClientRestart)
{
    testsupport::LogCapture log;
    const QString outbox = root.path() + QStringLiteral("/client/Outbox");
    const auto kept = [&] {
        return QDir(outbox).entryList({QStringLiteral("*.signin")}, QDir::Files);
    };
    // First the server is away without answering (it takes the connection and says nothing).
    QTcpServer away;
    ASSERT_TRUE(away.listen(QHostAddress::LocalHost, 0));
    // Noted before the server stops, because the server has to come back on the port that the
    // client will be told to use.
    const quint16 port = server->port();
    server->stop();
    // Atomic because the outbox asks for its target while the test thread goes on; changing the
    // value redirects the next try.
    std::atomic<quint16> target{away.serverPort()};
    const auto to = [&] {
        return std::optional<StationOutbox::Target>({QHostAddress::LocalHost, target, kKey});
    };
    auto client = std::make_unique<StationOutbox>(outbox, to);
    EXPECT_TRUE(client->add(signIn()));
    EXPECT_EQ(kept().size(), 1);
    // Makes sure a try is under way before the outbox is closed; otherwise the closing time below
    // would prove nothing.
    ASSERT_TRUE(away.waitForNewConnection(5000));
    // The station closes while it waits for the answer: at once, the sign-in kept.
    QElapsedTimer closing;
    closing.start();
    client.reset();
    EXPECT_LT(closing.elapsed(), 1500);
    EXPECT_EQ(kept().size(), 1);

    // It starts again while the server is down, then the server comes back.
    target = port;
    // The first outbox is gone by now, so two never work on the same folder. The new one gets no
    // add(): it has to find the sign-in on disk.
    client = std::make_unique<StationOutbox>(outbox, to);
    // Waits for a failed try before the server starts, so the success that follows must come from
    // a later one.
    ASSERT_TRUE(testsupport::waitFor([&] { return log.text().contains("not handed"); }));
    EXPECT_TRUE(log.text().contains(QStringLiteral("127.0.0.1:%1").arg(port))) << log.text();
    ASSERT_TRUE(server->start(QHostAddress::LocalHost, port));
    ASSERT_TRUE(testsupport::waitFor([&] { return kept().isEmpty(); }, 30000)) << log.text();
    EXPECT_TRUE(log.text().contains("handed to the server station")) << log.text();
    EXPECT_EQ(filesBelow(tree), QStringList({"Storage/2026-3-9/Audio/14-5-7.wav",
                                             "Storage/2026-3-9/NoTemplate/14-5-7.jpg",
                                             "Storage/2026-3-9/WithTemplate/14-5-7.jpg"}));
    EXPECT_EQ(readFile(day + QStringLiteral("/WithTemplate/14-5-7.jpg")), picture);
    // The client's own copy stays.
    EXPECT_EQ(readFile(sources + QStringLiteral("/WithTemplate/14-5-7.jpg")), picture);
}

// The server stores the sign-in but its confirmation is cut off, so the client has to send it
// again. The repeated id, remembered in the ids file across a restart, is what keeps a second copy
// out of the tree.
TEST_F(StationServiceTest, ASignInWhoseAnswerIsLostIsStoredOnceAcrossRestarts)
{
    testsupport::LogCapture log;
    const QString outbox = root.path() + QStringLiteral("/client/Outbox");
    const QString ids = root.path() + QStringLiteral("/ReceivedSignIns.ids");
    server->stop();
    server = makeServer(ids);
    ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0));
    const quint16 port = server->port();
    AnswerCutter cutter(port);
    // Together these hold the outbox to one try: at the limit the function returns no target.
    // Raising the limit later lets the second client go ahead.
    std::atomic<int> tries{0};
    std::atomic<int> allowed{1}; // until the restart the client tries once
    const auto to = [&]() -> std::optional<StationOutbox::Target> {
        if (tries >= allowed)
            return std::nullopt;
        ++tries;
        return StationOutbox::Target{QHostAddress::LocalHost, cutter.port(), kKey};
    };
    {
        StationOutbox client(outbox, to);
        client.add(signIn());
        ASSERT_TRUE(testsupport::waitFor([&] { return log.text().contains("not handed"); }));
    }
    EXPECT_TRUE(log.text().contains("no confirmation")) << log.text();
    EXPECT_EQ(QDir(outbox).entryList({QStringLiteral("*.signin")}).size(), 1);
    {
        // The lock is confined to this block, since the server's callback needs the same mutex.
        const std::lock_guard lock(mutex);
        ASSERT_EQ(received.size(), 1u);
    }
    allowed = 1000;
    // Both stations restart before the client tries again.
    server.reset();
    server = makeServer(ids);
    ASSERT_TRUE(server->start(QHostAddress::LocalHost, port));
    StationOutbox client(outbox, to);
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return QDir(outbox).entryList({QStringLiteral("*.signin")}).isEmpty(); }, 30000))
        << log.text();
    // The outbox empties only on a confirmation, so a repeated sign-in is answered as a success.
    // This line and the unchanged file list show that it was recognised rather than stored again.
    EXPECT_TRUE(log.text().contains("stored before")) << log.text();
    EXPECT_EQ(filesBelow(tree), QStringList({"Storage/2026-3-9/Audio/14-5-7.wav",
                                             "Storage/2026-3-9/NoTemplate/14-5-7.jpg",
                                             "Storage/2026-3-9/WithTemplate/14-5-7.jpg"}));
    const std::lock_guard lock(mutex);
    EXPECT_EQ(received.size(), 1u);
}

// Covers a very long ids file, a last line cut short, and ids added before a restart. Whether an
// id was remembered is read from the number of files: a sign-in stored anew adds three, a
// remembered one none.
TEST_F(StationServiceTest, TheIdsFileIsReadFromItsEndAndAppendedTo)
{
    // Far more ids than are remembered, the last line cut short by a crash.
    const QString ids = root.path() + QStringLiteral("/ReceivedSignIns.ids");
    const QByteArray first = newSignInId();
    const QByteArray last = newSignInId();
    // The oldest id comes first and the newest last, with a million made-up ones between. These
    // are decimal numbers padded with zeros to the width of a hex id, so they look like real
    // lines. The final seven characters are the line that was cut.
    QByteArray text = first.toHex() + '\n';
    for (int i = 0; i < 1000000; ++i)
        text += QByteArray::number(i).rightJustified(kIdBytes * 2, '0') + '\n';
    text += last.toHex() + '\n' + last.toHex().left(7);
    ASSERT_TRUE(writeFile(ids, text));
    server->stop();
    QElapsedTimer loading;
    loading.start();
    server = makeServer(ids);
    // Making the server includes reading the file, so this bounds the loading time.
    EXPECT_LT(loading.elapsed(), 2000);
    ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0));
    EXPECT_LT(QFileInfo(ids).size(), text.size() / 10) << "only the remembered ids are kept";

    const QStringList none;
    const auto send = [&](const QByteArray& id) {
        return StationClient(kKey).send(QHostAddress::LocalHost, server->port(), signIn(), id);
    };
    ASSERT_TRUE(send(last)); // remembered: not stored again
    EXPECT_EQ(filesBelow(tree), none);
    const QByteArray added = newSignInId();
    ASSERT_TRUE(send(added));
    // Pushed out by the later ids, so it counts as new: `added` and `first` bring the tree from no
    // files to 6.
    ASSERT_TRUE(send(first)); // forgotten long ago
    EXPECT_EQ(filesBelow(tree).size(), 6);
    const QByteArray kept = readFile(ids);
    // The newline before the id shows that it was not joined to the cut line, and the space after
    // it that the line goes on with something more.
    EXPECT_TRUE(kept.contains('\n' + added.toHex() + ' ')) << "appended on a line of its own";

    // A restart remembers the ids appended.
    server->stop();
    server = makeServer(ids);
    ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(send(added));
    ASSERT_TRUE(send(first));
    EXPECT_EQ(filesBelow(tree).size(), 6);

    // A short file whose last line a crash cut: the next id goes on a line of its own.
    ASSERT_TRUE(writeFile(ids, last.toHex() + '\n' + added.toHex().left(7)));
    server->stop();
    server = makeServer(ids);
    ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0));
    const QByteArray after = newSignInId();
    ASSERT_TRUE(send(after));
    server->stop();
    server = makeServer(ids);
    ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0));
    // Had the id been joined to the seven leftover characters, the restarted server would not
    // recognise it and the tree would hold 12 files instead of 9.
    ASSERT_TRUE(send(after));
    EXPECT_EQ(filesBelow(tree).size(), 9);
    const std::lock_guard lock(mutex);
    // `added`, `first` and `after` were each reported once; `last` was known from the start and is
    // not among them.
    EXPECT_EQ(received.size(), 3u);
}

// A sent name first loses its folders, with slash and backslash both separating, and is then
// matched against its kind. The extension depends on the kind: .png gives 1-2-3 for a leaf but not
// for WithTemplate, and .WAV is taken despite its capitals.
TEST(StationProtocol, NamesAreReducedToTheTreeForm)
{
    const struct {
        QString sent;
        Kind kind;
        QString stem;
    } cases[] = {
        {"14-5-7.jpg", Kind::WithTemplate, "14-5-7"},
        {"C:\\a\\Leaf\\1-2-3.png", Kind::Leaf, "1-2-3"},
        {"/x/y/../1-2-3.WAV", Kind::Audio, "1-2-3"},
        {"../1-2-3.jpg/..", Kind::WithTemplate, ""},
        {"1-2-3.png", Kind::WithTemplate, ""},
        {"1-2-3.jpg.sh", Kind::NoTemplate, ""},
        {"123-2-3.jpg", Kind::NoTemplate, ""},
        {"", Kind::NoTemplate, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(acceptedStem(bareName(c.sent), c.kind), c.stem) << c.sent;
}

// The library calls of two stations in one process: the server's own storage tree and
// display, the client's connect and send, settings from Bin/config.ini.
TEST(StationNetwork, ClientSaveAppearsInTheServerTreeAndDisplay)
{
    QTemporaryDir dir;
    // The working folder, storage path, notifier and flags belong to the whole process, so the
    // test puts them back or clears them at its end.
    const QString oldCwd = QDir::currentPath();
    QDir().mkpath(dir.path() + QStringLiteral("/Bin"));
    quint16 port = 0;
    {
        // Borrows a free port from the system. The probe closes at the end of the block, so that
        // StartServer() can listen on that port.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    writeFile(dir.path() + QStringLiteral("/Bin/config.ini"),
              QStringLiteral("[connect]\nport=%1\nstationkey=hall-key\n[version]\ndisplaytype=1\n")
                  .arg(port)
                  .toUtf8());
    // The settings are looked up as Bin/config.ini under the working folder, so this has to come
    // before the calls that need the port or the key.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString root = dir.path() + QStringLiteral("/Data/");
    InitStoragePath(root);
    std::mutex mutex;
    QStringList shown;
    // The mutex guards the list because the notifier may run on another thread than the test.
    SetFileReceiveNotifier([&](const QString& p) {
        const std::lock_guard lock(mutex);
        shown << p;
    });
    std::atomic<int> clientFlag{0}, serverFlag{1};
    InitGlobalParamForConnct(&clientFlag, &serverFlag);

    // Order matters in this group: connecting and sending both return 0 until a server runs and a
    // connection has been made, while a second StartServer() on a running server still returns 1.
    EXPECT_EQ(ConnectServer("127.0.0.1"), 0); // no server yet
    EXPECT_EQ(OnSendFile("a", "", "b"), 0);
    ASSERT_EQ(StartServer(), 1);
    EXPECT_EQ(StartServer(), 1);
    EXPECT_EQ(ConnectServer("not-an-address"), 0);
    ASSERT_EQ(ConnectServer("127.0.0.1"), 1);

    // The client's own storage tree, as its saves fill it.
    const QString src = root + QStringLiteral("Storage/2001-1-1");
    QDir().mkpath(src + QStringLiteral("/WithTemplate"));
    QDir().mkpath(src + QStringLiteral("/NoTemplate"));
    const QByteArray picture = noisePicture(40, 30, "JPG");
    const QByteArray photo = noisePicture(30, 20, "JPG");
    writeFile(src + QStringLiteral("/WithTemplate/9-8-7.jpg"), picture);
    writeFile(src + QStringLiteral("/NoTemplate/9-8-7.jpg"), photo);
    // The voice note was never written: the rest is sent anyway.
    EXPECT_EQ(OnSendFile(src + QStringLiteral("/WithTemplate/9-8-7.jpg"),
                         src + QStringLiteral("/Audio/9-8-7.wav"),
                         src + QStringLiteral("/NoTemplate/9-8-7.jpg")),
              1);
    const QDate d = QDate::currentDate();
    const QString dayFolder =
        root + QStringLiteral("Storage/%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
    // OnSendFile() may return before the server has shown the picture, so the test polls for it.
    // The files are read only afterwards.
    ASSERT_TRUE(testsupport::waitFor([&] {
        const std::lock_guard lock(mutex);
        return !shown.isEmpty();
    }));
    EXPECT_EQ(readFile(dayFolder + QStringLiteral("/WithTemplate/9-8-7.jpg")), picture);
    EXPECT_EQ(readFile(dayFolder + QStringLiteral("/NoTemplate/9-8-7.jpg")), photo);
    // A kind without a file does not even get a folder.
    EXPECT_FALSE(QFileInfo::exists(dayFolder + QStringLiteral("/Audio")));
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(shown, QStringList{dayFolder + QStringLiteral("/WithTemplate/9-8-7.jpg")});
    }

    // All start at zero, so a nonzero first number shows that the call filled it in.
    unsigned a = 0, b = 0, c = 0, e = 0;
    GetLocalIPAddress(a, b, c, e);
    EXPECT_LT(a, 256u);
    EXPECT_NE(a, 0u);

    // With the server stopped the sign-in waits in the storage root's outbox.
    StopServer();
    EXPECT_EQ(serverFlag, 0);
    // Returns 1 although no server is running: the result says that the sign-in was taken over,
    // not that it was delivered.
    EXPECT_EQ(OnSendFile(src + QStringLiteral("/WithTemplate/9-8-7.jpg"), "",
                         src + QStringLiteral("/NoTemplate/9-8-7.jpg")),
              1);
    // The link is closed before the outbox is counted, so no further try runs while the folder is
    // listed.
    CloseStationLink();
    EXPECT_EQ(QDir(root + QStringLiteral("Outbox")).entryList(QDir::Files).size(), 1);
    // The notifier and the flags refer to locals of this test, so they are cleared before those go
    // out of scope.
    SetFileReceiveNotifier({});
    InitGlobalParamForConnct(nullptr, nullptr);
    InitStoragePath(QString());
    QDir::setCurrent(oldCwd);
}
