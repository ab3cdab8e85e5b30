// A real client station (Tessaly on the X display with the synthetic camera, driven by
// remote commands) handing its sign-ins to a server station on loopback: one of this process,
// or a real Tessaly.
#include "DelayRelay.h"
#include "ServerStationRun.h"
#include "StationRun.h"
#include "StationService.h"
#include "WindowMessage.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <mutex>
#include <set>
#include <thread>

using testsupport::ServerStationRun;
using testsupport::StationRun;
using testsupport::waitFor;

namespace {

// Takes a photo and saves it by remote commands, as a remote keyboard does; true once a new
// picture is in `pictures` (the WithTemplate folder the save writes to).
bool signIn(StationRun& run, const QString& pictures)
{
    const auto count = [&] { return QDir(pictures).entryList(QDir::Files).size(); };
    const qsizetype before = count();
    // Refused until the camera has delivered its first picture.
    bool photo = false;
    for (int attempt = 0; attempt < 6 && !photo; ++attempt) {
        if (!StationRun::post(WM_REMOTE_COMMAND, 3))
            return false;
        photo = waitFor([&] { return run.photoKept(); }, 5000);
    }
    if (!photo)
        return false;
    StationRun::nextSecond();
    return StationRun::post(WM_REMOTE_COMMAND, 8) &&
           waitFor([&] { return count() > before; }, 15000);
}

// The contents of files, as a set.
std::set<QByteArray> contents(const QStringList& files)
{
    std::set<QByteArray> out;
    for (const QString& f : files)
        out.insert(testsupport::readFile(f));
    return out;
}

QStringList filesIn(const QString& folder)
{
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        out << folder + u'/' + name;
    return out;
}

QString today()
{
    const QDate d = QDate::currentDate();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}

} // namespace

TEST(StationHandOver, AClientKilledAsItsSaveAppearsHandsTheSignInOverWhenItStartsAgain)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    const QByteArray key = "hand-over-key";
    QTemporaryDir serverDisk;
    std::mutex mutex;
    std::vector<ReceivedSignIn> received;
    StationServer server(
        key, [&] { return serverDisk.path() + QStringLiteral("/Storage/day"); },
        [&](const ReceivedSignIn& s) {
            const std::lock_guard lock(mutex);
            received.push_back(s);
        });
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));
    StationRun run("[connect]\nway=1\nlastip=127.0.0.1\nport=" + QByteArray::number(server.port()) +
                   "\nstationkey=" + key + "\n");
    ASSERT_TRUE(run.start());

    // Refused until the camera has delivered its first picture.
    bool photo = false;
    for (int attempt = 0; attempt < 6 && !photo; ++attempt) {
        ASSERT_TRUE(StationRun::post(WM_REMOTE_COMMAND, 3));
        photo = waitFor([&] { return run.photoKept(); }, 5000);
    }
    ASSERT_TRUE(photo);
    StationRun::nextSecond();

    // The save shows itself by its picture in the storage tree: the station dies right then.
    std::thread save([] { StationRun::post(WM_REMOTE_COMMAND, 8); });
    QElapsedTimer timer;
    timer.start();
    QStringList pictures;
    while (pictures.isEmpty() && timer.elapsed() < 15000) {
        pictures = run.saved(storage::kWithTemplate);
        if (pictures.isEmpty())
            QThread::usleep(200);
    }
    if (!pictures.isEmpty())
        run.kill();
    save.join();
    ASSERT_EQ(pictures.size(), 1);
    ASSERT_FALSE(run.running());
    const QByteArray picture = testsupport::readFile(pictures.front());
    ASSERT_FALSE(picture.isEmpty());

    // Started again, the station hands over what it had saved.
    ASSERT_TRUE(run.start());
    EXPECT_TRUE(waitFor(
        [&] {
            const std::lock_guard lock(mutex);
            return received.size() == 1 &&
                   testsupport::readFile(received.front().picture) == picture;
        },
        20000));
    run.stop();
    const std::lock_guard lock(mutex);
    EXPECT_EQ(received.size(), 1u);
}

TEST(StationHandOver, AClientWhoseStorageIsLinkedFromOtherDisksHandsItsSignInsOver)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    const QByteArray key = "linked-storage-key";
    ServerStationRun server(key);
    ASSERT_TRUE(server.start()) << server.errors().toStdString();
    StationRun run("[connect]\nway=1\nlastip=127.0.0.1\nport=" + QByteArray::number(server.port) +
                   "\nstationkey=" + key + "\n");
    // The pictures moved to a bigger disk and "Storage" linked back; today's folder on a third.
    QTemporaryDir bigDisk, thirdDisk;
    ASSERT_TRUE(QDir().mkpath(bigDisk.filePath(QStringLiteral("Storage"))));
    ASSERT_TRUE(QFile::link(bigDisk.filePath(QStringLiteral("Storage")),
                            run.storageRoot() + storage::kStorage));
    ASSERT_TRUE(
        QFile::link(thirdDisk.path(), bigDisk.filePath(QStringLiteral("Storage/") + today())));
    ASSERT_TRUE(run.start());

    const QString pictures = thirdDisk.filePath(storage::kWithTemplate);
    ASSERT_TRUE(signIn(run, pictures));
    ASSERT_TRUE(signIn(run, pictures));
    const QStringList saved = filesIn(pictures);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(waitFor([&] { return server.stored(storage::kWithTemplate).size() == 2; }, 30000))
        << server.errors().toStdString();
    EXPECT_EQ(contents(server.stored(storage::kWithTemplate)), contents(saved));
    EXPECT_TRUE(waitFor(
        [&] { return QDir(run.storageRoot() + QStringLiteral("Outbox")).isEmpty(QDir::Files); }));
    run.stop();
}

TEST(StationHandOver, AClientBehindASlowLinkHandsItsSignInsOverWhileAddressesFlood)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    const QByteArray key = "slow-link-key";
    ServerStationRun server(key);
    ASSERT_TRUE(server.start()) << server.errors().toStdString();
    // A second each way between the client and its server, as on a crowded Wi-Fi.
    testsupport::DelayRelay slowLink(server.port, 1000);
    ASSERT_NE(slowLink.port, 0);

    // Keyless peers from 16 addresses (127.0.0.2 to 127.0.0.17), as many from each as the
    // server admits, each coming back the moment it is dropped; the relay connects from
    // 127.0.0.1.
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 16 * StationServer::kMaxHandshakesPerAddress; ++i) {
        flood.emplace_back([&, from = QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 16))] {
            while (!stop) {
                QTcpSocket peer;
                if (!peer.bind(from))
                    continue;
                peer.connectToHost(QHostAddress::LocalHost, server.port);
                if (!peer.waitForConnected(3000))
                    continue;
                ++connections;
                while (!stop && peer.state() == QAbstractSocket::ConnectedState) {
                    peer.waitForReadyRead(20);
                    peer.readAll();
                }
                QThread::msleep(2);
            }
        });
    }
    const auto endFlood = qScopeGuard([&] {
        stop = true;
        for (auto& t : flood)
            t.join();
    });
    ASSERT_TRUE(waitFor([&] { return connections >= int(flood.size()); }));

    StationRun run("[connect]\nway=1\nlastip=127.0.0.1\nport=" + QByteArray::number(slowLink.port) +
                   "\nstationkey=" + key + "\n");
    ASSERT_TRUE(run.start());
    const QString pictures =
        run.storageRoot() + storage::kStorage + u'/' + today() + u'/' + storage::kWithTemplate;
    ASSERT_TRUE(signIn(run, pictures));
    ASSERT_TRUE(signIn(run, pictures));
    const QStringList saved = filesIn(pictures);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(waitFor([&] { return server.stored(storage::kWithTemplate).size() == 2; }, 60000))
        << server.errors().toStdString();
    EXPECT_EQ(contents(server.stored(storage::kWithTemplate)), contents(saved));
    const int flooded = connections;
    EXPECT_GT(flooded, int(flood.size())) << "the flood went on";
    run.stop();
}
