// The render thread's control states, work hand-over and frame choice (NULL driver).
#include "WallFixture.h"

#include "CRenderThread.h"
#include "TestSupport.h"

#include <thread>

using vemo::wall::CRenderThread;
using vemo::wall::RenderState;

namespace {

irr::IrrlichtDevice* nullDevice()
{
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_NULL;
    p.LoggingLevel = irr::ELL_NONE;
    return irr::createDeviceEx(p);
}

} // namespace

TEST(RenderThread, ControlStateTable)
{
    const struct {
        std::vector<int> commands;
        RenderState state;
    } rows[] = {
        {{}, RenderState::None},
        {{1}, RenderState::None},
        {{2}, RenderState::None},
        {{3}, RenderState::None}, // no thread: nothing
        {{0}, RenderState::Running},
        {{0, 1}, RenderState::Paused},
        {{0, 1, 1, 2}, RenderState::Running}, // pausing twice, resuming once
        {{0, 2}, RenderState::Running},
        {{0, 7}, RenderState::Running},
        {{0, 1, 3}, RenderState::Ended}, // ends while paused
        {{0, 3}, RenderState::Ended},
        {{0, 3, 1}, RenderState::Ended},
    };
    for (const auto& r : rows) {
        std::recursive_mutex lock;
        CRenderThread thread(lock, nullDevice);
        for (int c : r.commands)
            thread.controlRenderThread(c);
        EXPECT_EQ(thread.state(), r.state) << ::testing::PrintToString(r.commands);
    }
}

TEST(RenderThread, DeviceMadeOnTheThreadAndWorkRunsThere)
{
    std::recursive_mutex lock;
    std::thread::id creator;
    CRenderThread thread(lock, [&] {
        creator = std::this_thread::get_id();
        return nullDevice();
    });
    thread.controlRenderThread(0);
    ASSERT_TRUE(thread.waitStarted());
    std::thread::id worker;
    bool locked = false;
    ASSERT_TRUE(thread.call([&](irr::IrrlichtDevice* d) {
        worker = std::this_thread::get_id();
        std::thread([&] {
            locked = !lock.try_lock();
            if (!locked)
                lock.unlock();
        }).join();
        EXPECT_EQ(d, CRenderContext::getInstance().getDevice());
    }));
    EXPECT_EQ(worker, creator);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(locked);
    // A paused thread still takes work.
    thread.controlRenderThread(1);
    EXPECT_TRUE(thread.call([](irr::IrrlichtDevice*) {}));
    thread.controlRenderThread(3);
    EXPECT_FALSE(thread.call([](irr::IrrlichtDevice*) {}));
    EXPECT_EQ(CRenderContext::getInstance().getDevice(), nullptr);
}

TEST(RenderThread, PausePicturesUntilAFolderIsLoaded)
{
    std::recursive_mutex lock;
    CRenderThread thread(lock, nullDevice);
    thread.setFrameIntervalMs(1);
    thread.controlRenderThread(0);
    ASSERT_TRUE(thread.waitStarted());
    ASSERT_TRUE(testsupport::waitFor([&] { return thread.pauseFrames() >= 3; }, 15000));
    EXPECT_EQ(thread.wallFrames(), 0u);
    // Pause frames alternate the two pictures.
    const unsigned frames = thread.pauseFrames();
    EXPECT_EQ(thread.pauseToggle(), frames % 2 == 1);

    thread.setFolderLoaded(true);
    ASSERT_TRUE(testsupport::waitFor([&] { return thread.wallFrames() >= 5; }, 15000));

    // Paused: no frames; and a frame never runs while another thread holds the scene lock.
    thread.controlRenderThread(1);
    ASSERT_TRUE(thread.call([](irr::IrrlichtDevice*) {})); // a frame under way has ended
    const unsigned paused = thread.wallFrames();
    testsupport::waitFor([] { return false; }, 100);
    EXPECT_EQ(thread.wallFrames(), paused);
    thread.controlRenderThread(2);
    {
        std::lock_guard<std::recursive_mutex> hold(lock);
        const unsigned held = thread.wallFrames();
        testsupport::waitFor([] { return false; }, 100);
        EXPECT_LE(thread.wallFrames(), held + 1);
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return thread.wallFrames() > paused + 3; }, 15000));

    // A hidden view draws nothing.
    thread.setViewVisible(false);
    ASSERT_TRUE(thread.call([](irr::IrrlichtDevice*) {})); // a frame under way has ended
    const unsigned hidden = thread.wallFrames();
    testsupport::waitFor([] { return false; }, 100);
    EXPECT_EQ(thread.wallFrames(), hidden);
}

TEST(RenderThread, ASettledWallDrawsOnlyWhenAskedOrEveryFewSeconds)
{
    std::recursive_mutex lock;
    CRenderThread thread(lock, nullDevice);
    std::atomic<int> moves{3}; // the scene moves for three frames
    thread.setMotionCheck([&] { return moves.fetch_sub(1) > 1; });
    std::vector<CRenderThread::Clock::time_point> starts;
    std::mutex startsMutex;
    thread.setFrameObserver(
        [&](CRenderThread::Frame frame, CRenderThread::Clock::time_point at, double) {
            if (frame == CRenderThread::Frame::Wall) {
                std::lock_guard<std::mutex> guard(startsMutex);
                starts.push_back(at);
            }
        });
    thread.setFolderLoaded(true);
    thread.controlRenderThread(0);
    ASSERT_TRUE(thread.waitStarted());
    ASSERT_TRUE(testsupport::waitFor([&] { return thread.wallFrames() >= 3; }, 15000));
    testsupport::waitFor([] { return false; }, 300);
    const unsigned settled = thread.wallFrames();
    EXPECT_EQ(settled, 3u) << "no frames once nothing moves";
    {
        std::lock_guard<std::mutex> guard(startsMutex);
        ASSERT_GE(starts.size(), 3u);
        // Frames keep their deadline: the second starts a period after the first.
        EXPECT_GE(starts[1] - starts[0],
                  std::chrono::milliseconds(CRenderThread::kWallFrameMs - 1));
    }

    thread.requestFrame();
    ASSERT_TRUE(testsupport::waitFor([&] { return thread.wallFrames() == settled + 1; }, 15000));
    ASSERT_TRUE(thread.call([](irr::IrrlichtDevice*) {}));
    ASSERT_TRUE(testsupport::waitFor([&] { return thread.wallFrames() == settled + 2; }, 15000))
        << "work that ran is drawn";
    // Left alone, one frame every few seconds keeps the window's picture fresh.
    EXPECT_TRUE(testsupport::waitFor([&] { return thread.wallFrames() == settled + 3; },
                                     CRenderThread::kKeepAliveMs * 3));
}

// While work keeps coming in (a folder loading), a pause frame comes between two changes of
// the pause pictures, so no two frames lie a whole period apart; without work every pause
// frame changes the picture.
TEST(RenderThread, PauseFramesComeTwiceAPeriodWhileWorkComesIn)
{
    std::recursive_mutex lock;
    CRenderThread thread(lock, nullDevice);
    std::mutex framesMutex;
    std::vector<bool> shown; // the picture of each pause frame
    thread.setFrameObserver(
        [&](CRenderThread::Frame frame, CRenderThread::Clock::time_point, double) {
            std::lock_guard<std::mutex> guard(framesMutex);
            if (frame == CRenderThread::Frame::Pause)
                shown.push_back(!thread.pauseToggle());
        });
    thread.controlRenderThread(0);
    ASSERT_TRUE(thread.waitStarted());
    auto changesSince = [&](size_t from, size_t* frames) {
        std::lock_guard<std::mutex> guard(framesMutex);
        *frames = shown.size() - from;
        int changes = 0;
        for (size_t i = std::max<size_t>(from, 1); i < shown.size(); ++i)
            changes += shown[i] != shown[i - 1];
        return changes;
    };
    auto framesNow = [&] {
        std::lock_guard<std::mutex> guard(framesMutex);
        return shown.size();
    };

    const size_t busyFrom = framesNow();
    std::atomic<bool> busy{true};
    std::thread work([&] {
        while (busy.load()) {
            thread.post([](irr::IrrlichtDevice*) {});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    testsupport::waitFor([&] { return framesNow() >= busyFrom + 20; }, 20000);
    busy.store(false);
    work.join();
    size_t busyFrames = 0;
    const int busyChanges = changesSince(busyFrom + 1, &busyFrames);
    EXPECT_GE(busyFrames, 19u);
    EXPECT_GE(busyChanges, 4);
    EXPECT_GE(busyFrames * 2, size_t(busyChanges) * 3) << busyChanges << " changes";

    ASSERT_TRUE(thread.call([](irr::IrrlichtDevice*) {}));
    const size_t quietFrom = framesNow() + 1; // after the frame that shows the work above
    testsupport::waitFor([&] { return framesNow() >= quietFrom + 5; }, 20000);
    size_t quietFrames = 0;
    const int quietChanges = changesSince(quietFrom, &quietFrames);
    ASSERT_GE(quietFrames, 5u);
    EXPECT_EQ(size_t(quietChanges), quietFrames) << "every frame changes the picture";
}

TEST(RenderThread, AFolderLoadedWhileAPauseFrameDrawsShowsAtOnce)
{
    std::recursive_mutex lock;
    CRenderThread thread(lock, nullDevice);
    // Work handed over with the load: a thread that waited out the pause period before the
    // wall frame would run it in that wait; one drawing at once runs only the one task every
    // frame is followed by. Counted, not timed, so a slow machine gives the same answer.
    std::atomic<int> tasksRun{0};
    std::mutex framesMutex;
    int tasksBeforeWall = -1;
    thread.setFrameObserver(
        [&](CRenderThread::Frame frame, CRenderThread::Clock::time_point, double) {
            std::lock_guard<std::mutex> guard(framesMutex);
            if (frame == CRenderThread::Frame::Pause && thread.pauseFrames() == 3) {
                // The load ends while this pause frame is still being drawn.
                thread.setFolderLoaded(true);
                for (int i = 0; i < 5; ++i)
                    thread.post([&](irr::IrrlichtDevice*) { ++tasksRun; });
            } else if (frame == CRenderThread::Frame::Wall && tasksBeforeWall < 0) {
                tasksBeforeWall = tasksRun.load();
            }
        });
    thread.controlRenderThread(0);
    ASSERT_TRUE(thread.waitStarted());
    ASSERT_TRUE(testsupport::waitFor([&] { return thread.wallFrames() >= 1; }, 15000));
    std::lock_guard<std::mutex> guard(framesMutex);
    // Not a pause period (50 ms) later.
    EXPECT_EQ(tasksBeforeWall, 1) << "the wall frame waited for the pause period";
}

TEST(RenderThread, NoDeviceMeansNoThreadWork)
{
    std::recursive_mutex lock;
    CRenderThread thread(lock, [] { return static_cast<irr::IrrlichtDevice*>(nullptr); });
    thread.controlRenderThread(0);
    EXPECT_FALSE(thread.waitStarted());
    EXPECT_FALSE(thread.call([](irr::IrrlichtDevice*) { FAIL(); }));
}
