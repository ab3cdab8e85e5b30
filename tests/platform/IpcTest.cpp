/*
 * Exercises message passing between processes through titled windows, each reached by a local
 * socket in a private runtime folder. Tests start the helper program named by PLATFORM_PEER either
 * as a listener, whose printed lines show what arrived, or as a short-lived client, whose printed
 * answer shows what came back. When the window belongs to the test process, its handlers run from
 * the event loop, so results are awaited with waitFor and not with a blocking wait. Other tests
 * cover refused input, access by other users, socket files left behind and running out of
 * descriptors.
 */
#include "Ipc.h"
#include "TestSupport.h"

#include <QFile>
#include <QLocalSocket>
#include <QProcess>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::ipc;
using testsupport::waitFor;

namespace {

// The runtime is a fixture member so that it outlives the endpoints and peers local to a test
// body, which are destroyed first.
struct IpcFixture : ::testing::Test {
    testsupport::PrivateRuntime runtime;
};

// A peer process serving `count` messages as window `title`.
std::unique_ptr<QProcess> startListener(const QString& title, int count, qint64 maxBytes = 0,
                                        QStringList args = {})
{
    // Destroying a QProcess kills a child still running, so a test that stops early leaves no
    // listener behind.
    auto p = std::make_unique<QProcess>();
    // Extra options go ahead of the command, giving for example "--nofile 64 listen Sorvane 1".
    args << QStringList{"listen", title, QString::number(count)};
    if (maxBytes > 0)
        args << QString::number(maxBytes);
    p->start(QStringLiteral(PLATFORM_PEER), args);
    // Waiting for this line means the window exists once the function returns. Reading it here
    // also keeps it out of the output that tests compare later. Null means the peer did not get
    // that far.
    if (!p->waitForReadyRead(15000) || p->readLine().trimmed() != "listening")
        return nullptr;
    return p;
}

// Runs the peer to its end and returns what it printed, trimmed. After 10 seconds it returns
// whatever there is, so a hung peer shows up as a wrong answer in the caller's comparison.
QByteArray peerRun(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(PLATFORM_PEER), args);
    // Keep this process's windows served while the peer talks to them.
    waitFor([&] { return p.state() == QProcess::NotRunning; }, 10000);
    return p.readAllStandardOutput().trimmed();
}

} // namespace

TEST_F(IpcFixture, CopyDataReachesAnotherProcessExactlyAndReturnsItsResult)
{
    auto peer = startListener(QStringLiteral("Sorvane"), 2);
    ASSERT_TRUE(peer);
    EXPECT_TRUE(findWindow(QStringLiteral("Sorvane")));
    EXPECT_FALSE(findWindow(QStringLiteral("Dunmere")));

    // Exactly the bytes sent: an embedded NUL and what follows it arrive too.
    const QByteArray path = QStringLiteral("add#/srv/签到/1-2-3.jpg").toUtf8() + '\0' + "tail";
    // The listener answers with the number of bytes it got: 25 of UTF-8 text, the NUL and 4 of
    // "tail" make 30. A payload cut at the NUL would give 25.
    EXPECT_EQ(sendCopyData(QStringLiteral("Sorvane"), 0, path), path.size());
    // Zero is a real answer here, distinct from the empty optional that a failed send gives below.
    EXPECT_EQ(sendCopyData(QStringLiteral("Sorvane"), 7, QByteArray()), 0);
    ASSERT_TRUE(peer->waitForFinished(15000));
    const QList<QByteArray> lines = peer->readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "copy 0 " + path.toHex());
    EXPECT_EQ(lines[1], "copy 7"); // no data
    // The peer was started for two messages and has ended, so nobody is left to answer.
    EXPECT_FALSE(sendCopyData(QStringLiteral("Sorvane"), 0, "x").has_value());
}

TEST_F(IpcFixture, WindowInThisProcessServesOtherProcesses)
{
    Endpoint endpoint;
    QList<QByteArray> received;
    QList<qint64> posted;
    int activations = 0;
    endpoint.setCopyDataHandler([&](quint64 dw, const QByteArray& data) {
        // The number and the data are joined, so 3 with "D:/pics" is recorded as "3:D:/pics".
        received << QByteArray::number(dw) + ":" + data;
        return 41;
    });
    endpoint.setMessageHandler([&](quint32 msg, qint64 w, qint64 l) { posted << msg << w << l; });
    endpoint.setActivateHandler([&] { ++activations; });
    ASSERT_TRUE(endpoint.listen(QStringLiteral("HideDlg")));

    EXPECT_EQ(peerRun({"send", "HideDlg", "3", "D:/pics"}), QByteArray("41"));
    EXPECT_EQ(peerRun({"post", "HideDlg", "1802", "-5", "9"}), QByteArray("ok"));
    // A post brings back no handler result, so its arrival is awaited separately. The handler
    // appends all three values in one call, so a list that is not empty is complete.
    EXPECT_TRUE(waitFor([&] { return !posted.isEmpty(); }));
    EXPECT_EQ(received, QList<QByteArray>{"3:D:/pics"});
    EXPECT_EQ(posted, (QList<qint64>{1802, -5, 9}));
    EXPECT_EQ(peerRun({"activate", "HideDlg"}), QByteArray("ok"));
    EXPECT_TRUE(waitFor([&] { return activations == 1; }));
}

TEST_F(IpcFixture, OversizedAndMalformedMessagesChangeNothing)
{
    Endpoint endpoint;
    endpoint.setMaxMessageBytes(1024);
    int calls = 0;
    // Returning the running count lets the last send prove, by its answer "1", that no earlier
    // message reached the handler.
    endpoint.setCopyDataHandler([&](quint64, const QByteArray&) { return ++calls; });
    ASSERT_TRUE(endpoint.listen(QStringLiteral("Dunmere")));

    EXPECT_EQ(peerRun({"send", "Dunmere", "0", QString(2048, u'x')}), QByteArray("none"));
    // The explicit lengths keep the bytes after the first NUL, where a plain C string would end.
    const QByteArray garbage[] = {
        "hello, this is not a frame",
        QByteArray("SIPC\x09\0\0\0\0\0\0\0", 12),         // unknown type
        QByteArray("SIPC\x01\0\0\0\xff\xff\xff\x7f", 12), // claims 2 GiB
        QByteArray("SIPC\x01\0\0\0\x04\0\0\0abcd", 16),   // copy data without dwData
        QByteArray("SIPC\x02\0\0\0\x01\0\0\0z", 13),      // post of the wrong size
        QByteArray("SIPC\x01\0\0\0\x20\0\0\0short", 17),  // never completed
    };
    for (const QByteArray& bytes : garbage) {
        QLocalSocket raw;
        raw.connectToServer(socketPath(QStringLiteral("Dunmere")));
        ASSERT_TRUE(raw.waitForConnected(2000));
        raw.write(bytes);
        raw.flush();
        // The condition never holds, so this simply runs the event loop for 100 ms, giving the
        // endpoint time to take the bytes before the connection is dropped.
        waitFor([&] { return false; }, 100);
        raw.abort();
    }
    EXPECT_EQ(calls, 0);
    // Still serving well-formed messages afterwards.
    EXPECT_EQ(peerRun({"send", "Dunmere", "0", "ok"}), QByteArray("1"));
}

TEST_F(IpcFixture, PeersOfAnotherUserGetNothing)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user";
    Endpoint endpoint;
    int calls = 0;
    endpoint.setCopyDataHandler([&](quint64, const QByteArray&) { return ++calls; });
    ASSERT_TRUE(endpoint.listen(QStringLiteral("Sorvane")));
    // Open the folder and the socket to everybody, so only the peer check stands in the way.
    const QString sock = socketPath(QStringLiteral("Sorvane"));
    ::chmod(runtime.path().toLocal8Bit().constData(), 0755);
    ::chmod(sock.section(u'/', 0, -2).toLocal8Bit().constData(), 0755);
    ::chmod(sock.toLocal8Bit().constData(), 0777);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PLATFORM_PEER), {"--as-user", "65534", "send", "Sorvane", "0", "x"});
    waitFor([&] { return p.state() == QProcess::NotRunning; }, 10000);
    const QByteArray out = p.readAllStandardOutput().trimmed();
    // Had the message been accepted, the handler's count would have come back as "1".
    EXPECT_EQ(out, QByteArray("none"));
    EXPECT_EQ(calls, 0);
}

TEST_F(IpcFixture, ListenRefusesALiveOwnerAndReplacesAStaleSocket)
{
    auto peer = startListener(QStringLiteral("Sorvane"), 1);
    ASSERT_TRUE(peer);
    Endpoint second;
    EXPECT_FALSE(second.listen(QStringLiteral("Sorvane")));
    // A kill on Unix gives the peer no chance to clean up, unlike close() at the end of this test.
    peer->kill();
    peer->waitForFinished();
    // The killed peer left its socket file behind.
    EXPECT_TRUE(QFile::exists(socketPath(QStringLiteral("Sorvane"))));
    // A socket file alone does not count as a window; somebody has to be listening on it.
    EXPECT_FALSE(findWindow(QStringLiteral("Sorvane")));
    EXPECT_TRUE(second.listen(QStringLiteral("Sorvane")));
    second.close();
    EXPECT_FALSE(QFile::exists(socketPath(QStringLiteral("Sorvane"))));
}

TEST_F(IpcFixture, TitlesMapToSafeSocketNames)
{
    const QString names[] = {QStringLiteral("../../etc/x"), QStringLiteral("签到窗口"),
                             QString(300, u'a'), QStringLiteral(".hidden")};
    for (const QString& title : names) {
        const QString path = socketPath(title);
        // Dropping the last part must leave exactly the suite folder, so no slash or ".." from a
        // title may act as a path.
        EXPECT_EQ(path.section(u'/', 0, -2), runtime.path() + QStringLiteral("/suite")) << title;
        // Linux allows about 108 bytes for a socket's path, so the title of 300 letters cannot be
        // used at full length.
        EXPECT_LT(path.toLocal8Bit().size(), 100) << title;
    }
    EXPECT_NE(socketPath(QStringLiteral("Sorvane")), socketPath(QStringLiteral("sorvane")));
}

TEST_F(IpcFixture, RuntimeFolderIsPrivate)
{
    ASSERT_FALSE(socketPath(QStringLiteral("x")).isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat((runtime.path() + QStringLiteral("/suite")).toLocal8Bit().constData(), &st),
              0);
    // The mask drops the file type bits; what remains must be access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(IpcFixture, AFloodOfConnectionsNeverLeavesTheWindowDeaf)
{
    // A receiver with few file descriptors, and far more connections than it has.
    auto peer = startListener(QStringLiteral("Sorvane"), 1, 0, {"--nofile", "64"});
    ASSERT_TRUE(peer);
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (int i = 0; i < 300; ++i) {
        // Holding every socket in the vector keeps the connections open together, 300 against a
        // limit of 64 descriptors.
        flood.push_back(std::make_unique<QLocalSocket>());
        flood.back()->connectToServer(socketPath(QStringLiteral("Sorvane")));
        QCoreApplication::processEvents();
    }
    waitFor([] { return false; }, 500);
    EXPECT_TRUE(findWindow(QStringLiteral("Sorvane"))) << "the receiver stopped listening";
    flood.clear();
    // The answer is the length of "after". The listener was started for one message, so the flood
    // must not have used up that count.
    EXPECT_EQ(peerRun({"send", "Sorvane", "1", "after"}), QByteArray("5"));
    ASSERT_TRUE(waitFor([&] { return peer->state() == QProcess::NotRunning; }));
    EXPECT_EQ(peer->readAllStandardOutput().trimmed(), "copy 1 " + QByteArray("after").toHex());
}

TEST_F(IpcFixture, AListenerClosedForWantOfDescriptorsListensAgain)
{
    Endpoint endpoint;
    endpoint.setCopyDataHandler([](quint64, const QByteArray& data) { return int(data.size()); });
    ASSERT_TRUE(endpoint.listen(QStringLiteral("Dunmere")));

    // This process runs out of descriptors while a peer waits to be accepted.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    // Connected before the descriptors run out, since this socket needs one itself.
    QLocalSocket waiting;
    waiting.connectToServer(socketPath(QStringLiteral("Dunmere")));
    rlimit low = old;
    // A lower soft limit keeps the loop below short where the system allows very many descriptors.
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> spent;
    // Each pass copies descriptor 0 into the lowest free slot, until none is left and fcntl
    // returns -1. Descriptor 0 must be open, or the loop ends at once.
    for (int fd; (fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;)
        spent.push_back(fd);
    // The outcome is kept and asserted only after the descriptors and the limit are restored; a
    // failed assertion here would return at once and leave later tests without descriptors.
    const bool stopped = waitFor([&] { return !endpoint.isListening(); }, 15000);
    for (const int fd : spent)
        ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_TRUE(stopped) << "accepting never failed";

    // Nothing calls listen() again: the endpoint has to recover by itself while the event loop
    // runs.
    EXPECT_TRUE(waitFor([&] { return endpoint.isListening(); }, 15000));
    EXPECT_EQ(peerRun({"send", "Dunmere", "0", "heard"}), QByteArray("5"));
}
