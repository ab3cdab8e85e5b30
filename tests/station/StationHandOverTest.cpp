// A real client station (Tessaly on the X display with the synthetic camera, driven by
// remote commands) handing its sign-ins to a server station of this process on loopback.
#include "StationRun.h"
#include "StationService.h"
#include "WindowMessage.h"

#include <QElapsedTimer>
#include <QTcpServer>

#include <mutex>
#include <thread>

using testsupport::StationRun;
using testsupport::waitFor;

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
