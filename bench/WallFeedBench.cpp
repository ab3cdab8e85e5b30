// From a saved picture to its cube drawn on the wall (NotifyFileReceive over IPC to the wall's
// endpoint, median of 50), and the wall's frame rate while a folder of 500 pictures loads.
//   build/bench/wall_feed_bench   (NULL driver; under xvfb-run with a DISPLAY: OpenGL)
#include "CRenderThread.h"
#include "CWallManager.h"
#include "CameraAnimator.h"
#include "Ipc.h"
#include "Notify.h"
#include "Paths.h"
#include "WallController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace irr;
using vemo::wall::CRenderThread;
using vemo::wall::CWallManager;
using vemo::wall::WallController;

namespace {

// Runs the wall inside the benchmark process: a render thread owning the device, the wall and
// camera animator built on it, a controller that loads folders, and an IPC endpoint that passes
// messages on to the controller. The constructor builds them in that order because each step uses
// the one before it, and the destructor stops them from the endpoint back to the render thread.
struct Rig {
    Rig()
    {
        // Set before anything else, so that whatever looks up the runtime or suite folder below
        // finds these temporary ones.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        platform::setSuiteDir(suite.path());
        QDir::setCurrent(suite.path());
        render = std::make_unique<CRenderThread>(lock, [] {
            SIrrlichtCreationParameters p;
            p.DriverType = getenv("DISPLAY") ? video::EDT_OPENGL : video::EDT_NULL;
            p.WindowSize = core::dimension2d<u32>(1920, 1080);
            p.LoggingLevel = ELL_NONE;
            return createDeviceEx(p);
        });
        render->controlRenderThread(CRenderThread::Create);
        render->waitStarted();
        // The wall and the animator need the device, so they are built in a call handed to the
        // render thread, after waitStarted().
        render->call([this](IrrlichtDevice* device) {
            scene::ISceneManager* smgr = device->getSceneManager();
            wall = new CWallManager(device, 1920);
            auto* camera = smgr->addCameraSceneNode(nullptr, {0, 0, -2500}, {200, 0, 0}, 0);
            animator = new scene::CameraAnimator(wall, device, smgr, device->getTimer()->getTime(),
                                                 1440, 900);
            camera->addAnimator(animator);
            // The camera node took its own reference in addAnimator(), so dropping the one from
            // new leaves the camera as the owner. The raw pointer kept here is valid only while
            // the camera lives.
            animator->drop();
            animator->setSceneLock(&lock);
        });
        // The wall belongs to this struct but was built on the device, so it is deleted in the
        // teardown, which is still handed a device. Nulling the pointer makes the getter in
        // parts.wall return null from then on.
        render->setTeardown([this](IrrlichtDevice*) {
            delete wall;
            wall = nullptr;
        });
        WallController::Parts parts;
        parts.render = render.get();
        parts.wall = [this] { return wall; };
        parts.animator = [this] { return animator; };
        parts.startFolder = suite.path();
        parts.photo = QSize(1440, 900);
        controller = std::make_unique<WallController>(parts);
        endpoint.setCopyDataHandler(
            [this](quint64 d, const QByteArray& b) { return controller->onCopyData(d, b); });
        endpoint.listen(QStringLiteral("Sorvane"));
    }
    ~Rig()
    {
        // Closed first, since its handler calls into the controller. The loads stop next, while
        // the render thread still runs, and that thread ends last.
        endpoint.close();
        controller->stopLoads();
        render->controlRenderThread(CRenderThread::End);
    }
    QTemporaryDir runtime, suite;
    std::recursive_mutex lock;
    std::unique_ptr<CRenderThread> render;
    CWallManager* wall = nullptr;
    scene::CameraAnimator* animator = nullptr;
    std::unique_ptr<WallController> controller;
    platform::ipc::Endpoint endpoint;
};

void writeJpegs(const QString& folder, int count, QSize size)
{
    QDir().mkpath(folder);
    QImage image(size, QImage::Format_RGB32);
    for (int i = 0; i < count; ++i) {
        // The step of 37 shares no factor with 360, so the hue repeats only after 360 pictures:
        // number 9 gets 333, number 10 gets 370 % 360 = 10. The 500 pictures of the folder
        // benchmark therefore use some hues twice.
        image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
        image.save(QStringLiteral("%1/%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0')), "JPG",
                   85);
    }
}

void BM_NotifyToDrawn(benchmark::State& state)
{
    Rig rig;
    const QString day = rig.suite.path() + QStringLiteral("/day");
    writeJpegs(day, 20, {1600, 1200});
    writeJpegs(rig.suite.path() + QStringLiteral("/saved"), 50, {1600, 1200});
    rig.controller->loadFolder(day);
    rig.controller->waitForLoads();
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            bool added = false;
            // Connected anew for each picture because the lambda writes to this pass's local
            // variable. It has to be disconnected before that variable goes out of scope.
            const auto c = QObject::connect(rig.controller.get(), &WallController::pictureAdded,
                                            [&](const QString&, bool placed) { added = placed; });
            QElapsedTimer t;
            t.start();
            NotifyFileReceive(QStringLiteral("%1/saved/%2.jpg")
                                  .arg(rig.suite.path())
                                  .arg(i, 4, 10, QLatin1Char('0')));
            // Pumps events instead of sleeping, so that work queued to this thread can run. Both
            // waits share one limit of 5000 ms, and a picture that misses it still enters the list
            // with the time reached.
            while (!added && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // Read only after the picture was placed, so the wait below ends with a wall frame
            // counted later than that.
            const unsigned frames = rig.render->wallFrames();
            while (rig.render->wallFrames() < frames + 1 && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            QObject::disconnect(c);
        }
    }
    std::sort(ms.begin(), ms.end());
    // With 50 sorted samples this is index 25, the upper of the two middle values.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_NotifyToDrawn)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FolderSwitchFps(benchmark::State& state)
{
    Rig rig;
    const QString a = rig.suite.path() + QStringLiteral("/a"),
                  b = rig.suite.path() + QStringLiteral("/b");
    writeJpegs(a, 10, {1600, 1200});
    writeJpegs(b, 500, {1600, 1200});
    rig.controller->loadFolder(a);
    rig.controller->waitForLoads();
    double fps = 0, seconds = 0, stall = 0;
    for (auto _ : state) {
        // Pause frames count as well as wall frames, because the pause screen may be what is drawn
        // while the folder loads.
        const unsigned frames = rig.render->wallFrames() + rig.render->pauseFrames();
        QElapsedTimer t;
        t.start();
        rig.controller->loadFolder(b);
        // The longest time no frame at all came (the rebuild under the scene lock).
        unsigned last = frames;
        qint64 lastAt = 0;
        // The load of the first folder is the first of the two, so this waits for the second. The
        // fixed number fits a single pass, which Iterations(1) below ensures.
        while (rig.controller->loadsDone() < 2) {
            const unsigned now = rig.render->wallFrames() + rig.render->pauseFrames();
            if (now != last) {
                last = now;
                lastAt = t.elapsed();
            }
            // Taken on each poll and not only when a frame arrives, so a gap still open when the
            // load ends counts too. Polling about every millisecond sets the resolution.
            stall = std::max(stall, double(t.elapsed() - lastAt));
            QThread::msleep(1);
        }
        rig.controller->waitForLoads();
        seconds = double(t.nsecsElapsed()) / 1e9;
        fps = (rig.render->wallFrames() + rig.render->pauseFrames() - frames) / seconds;
    }
    state.counters["switch_s"] = seconds;
    state.counters["fps_during_switch"] = fps;
    state.counters["longest_stall_ms"] = stall;
}
BENCHMARK(BM_FolderSwitchFps)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
