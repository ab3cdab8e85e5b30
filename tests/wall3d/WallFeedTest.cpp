// The picture feed from another process, folder loads, the mode guard, the refresh throttle,
// deleting and the tour timers, on a running wall with the NULL driver.
#include "WallFixture.h"

#include "CRenderThread.h"
#include "CameraAnimator.h"
#include "Ipc.h"
#include "TestSupport.h"
#include "VideoClips.h"
#include "WallController.h"
#include "WallFeed.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <thread>

using vemo::wall::CRenderThread;
using vemo::wall::CWallManager;
using vemo::wall::FeedRequest;
using vemo::wall::WallController;

namespace {

// Irrlicht's NULL driver renders nothing, so the tests need neither a window nor a GPU. The
// function is handed to CRenderThread as its device factory. createDeviceEx() returns a reference
// that whoever takes the device has to drop.
irr::IrrlichtDevice* nullDevice()
{
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_NULL;
    p.WindowSize = irr::core::dimension2d<irr::u32>(1920, 1080);
    p.LoggingLevel = irr::ELL_NONE;
    return irr::createDeviceEx(p);
}

// Numbers the files from 0, so a second call with a higher count writes the earlier pictures again
// and adds the rest: after 3, a call with 4 adds just p3.jpg. Red is 30 * i, which keeps the
// colour valid up to i = 8.
void writePictures(const QString& folder, int count, const QString& prefix = QStringLiteral("p"))
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i)
        writePicture(QStringLiteral("%1/%2%3.jpg").arg(folder, prefix).arg(i), {160, 100},
                     QColor(30 * i, 90, 200));
}

// A running wall for one test. The device, CWallManager and animator are built and read inside
// render->call(), while the controller and the endpoint are created on the test's own thread.
// Helpers that look at nodes go through call() too, and they can fill local variables by reference
// because call() returns after the function has run.
struct Wall {
    Wall()
    {
        render = std::make_unique<CRenderThread>(lock, nullDevice);
        render->setFrameIntervalMs(2);
        render->controlRenderThread(CRenderThread::Create);
        EXPECT_TRUE(render->waitStarted());
        render->call([this](irr::IrrlichtDevice* device) {
            irr::scene::ISceneManager* smgr = device->getSceneManager();
            // The same 1920 as the device's window width and the animator's screen width below;
            // change them together.
            wall = new CWallManager(device, 1920);
            auto* camera = smgr->addCameraSceneNode(nullptr, {0, 0, -2500}, {200, 0, 0}, 0);
            animator = new irr::scene::CameraAnimator(wall, device, smgr,
                                                      device->getTimer()->getTime(), 1440, 900);
            animator->setScreenWidth(1920);
            camera->addAnimator(animator);
            // addAnimator() took its own reference, so this gives up the one from new. The raw
            // pointer kept in the member stays good as long as the camera holds the animator.
            animator->drop();
            animator->setSceneLock(&lock);
        });
        // Both pointers are cleared so that the getters given to the controller return null after
        // the teardown, not a dangling address. The animator isn't deleted here because the
        // camera's reference owns it.
        render->setTeardown([this](irr::IrrlichtDevice*) {
            delete wall;
            wall = nullptr;
            animator = nullptr;
        });
        WallController::Parts parts;
        parts.render = render.get();
        // Getters, not values: the controller sees the pointer as it is at the moment of asking,
        // including the null left by the teardown.
        parts.wall = [this] { return wall; };
        parts.animator = [this] { return animator; };
        parts.startFolder = start.path();
        parts.storageRoot = start.filePath(QStringLiteral("Data/"));
        parts.photo = QSize(1440, 900);
        controller = std::make_unique<WallController>(parts);
        // Time stands still unless a test moves the clock, so limits can be checked to the
        // millisecond without sleeping.
        controller->setClock([this] { return clock.load(); });
        // Comes after setClock() so that the activity is stamped with the test clock's 1000. The
        // idle test counts kIdleMs from that value.
        controller->noteActivity();
        // The controller's return value becomes the reply that the sending process prints and
        // send() returns. The handler is in place before listen(), so no message can arrive
        // without one.
        endpoint.setCopyDataHandler([this](quint64 dwData, const QByteArray& data) {
            return controller->onCopyData(dwData, data);
        });
        // The name must match the one send() passes to the peer program.
        EXPECT_TRUE(endpoint.listen(QStringLiteral("Sorvane")));
    }
    ~Wall()
    {
        // Works from the outside in: first no new messages, then no running loads, and last the
        // render thread that both depend on. Ending the thread earlier would leave loads with
        // nowhere to put their pictures.
        endpoint.close();
        controller->stopLoads();
        render->controlRenderThread(CRenderThread::End);
    }
    // Sends from a second process; the peer's answer.
    QString send(quint64 dwData, const QString& text)
    {
        QProcess peer;
        peer.start(
            QStringLiteral(PLATFORM_PEER),
            {QStringLiteral("send"), QStringLiteral("Sorvane"), QString::number(dwData), text});
        // Polls rather than calling waitForFinished(), which would not run this thread's events
        // while the peer is waiting for its answer.
        EXPECT_TRUE(
            testsupport::waitFor([&] { return peer.state() == QProcess::NotRunning; }, 15000));
        const QString answer = QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
        // The reply can come before the pictures are placed. Waiting for the loads and then for
        // the render thread lets a test check the wall as soon as send() returns.
        controller->waitForLoads();
        render->call([](irr::IrrlichtDevice*) {}); // work queued before now has run
        return answer;
    }
    QStringList names()
    {
        QStringList result;
        // The nodes are read on the render thread, in the wall's own order. A node's name holds
        // its picture's path, of which the tests compare just the file name, so duplicates show up
        // as repeated entries.
        render->call([&](irr::IrrlichtDevice*) {
            for (auto* node : wall->getNodes())
                result << QFileInfo(QString::fromUtf8(node->getName())).fileName();
        });
        return result;
    }
    QString focusName()
    {
        QString name;
        render->call([&](irr::IrrlichtDevice*) {
            // Without a focus the name stays empty, which the tests use as the sign for "no
            // picture focused".
            if (animator->focus())
                name = QFileInfo(QString::fromUtf8(animator->focus()->getName())).fileName();
        });
        return name;
    }
    void settle()
    {
        render->call([](irr::IrrlichtDevice*) {});
    }
    void load(const QString& folder)
    {
        // loadFolder() does not wait for the pictures, hence the two waits: first for the loading,
        // then for what it queued on the render thread.
        controller->loadFolder(folder);
        controller->waitForLoads();
        settle();
    }

    // Members are destroyed in reverse order, so the picture folder and the mutex outlive the
    // render thread and controller that use them.
    testsupport::PrivateRuntime runtime;
    QTemporaryDir start;
    std::recursive_mutex lock;
    std::unique_ptr<CRenderThread> render;
    CWallManager* wall = nullptr;
    irr::scene::CameraAnimator* animator = nullptr;
    std::unique_ptr<WallController> controller;
    platform::ipc::Endpoint endpoint;
    std::atomic<qint64> clock{1000};
};

} // namespace

TEST(WallFeed, MessageTableFromAnotherProcess)
{
    Wall w;
    const QString s = w.start.path();
    writePictures(s + QStringLiteral("/day"), 2);
    writePictures(s + QStringLiteral("/3Dtemplate"), 1, QStringLiteral("t"));
    writePicture(s + QStringLiteral("/new.jpg"), {160, 100}, Qt::red);
    w.load(s + QStringLiteral("/day"));
    ASSERT_EQ(w.names(), QStringList({"p0.jpg", "p1.jpg"}));
    // The rows build on one another, each starting from the wall the row before left, so they
    // can't be reordered. Adding the same file again places it again: new.jpg is there three times
    // after the fourth row. A 3Dtemplate path turns template mode on even when it can't be loaded,
    // blank text leaves the mode alone, and an add# turns it off even if its file is missing.
    const struct {
        quint64 dwData;
        QString text;
        QStringList wall; // the wall afterwards
        QString folder;   // current folder afterwards
        bool templateMode;
    } rows[] = {
        {0, "add#" + s + "/new.jpg", {"p0.jpg", "p1.jpg", "new.jpg"}, s + "/day", false},
        {0,
         "ADD#" + s + "/new.jpg",
         {"p0.jpg", "p1.jpg", "new.jpg"},
         s + "/day",
         false}, // a path that is not there
        {0,
         "  add#" + s + "/new.jpg \n",
         {"p0.jpg", "p1.jpg", "new.jpg", "new.jpg"},
         s + "/day",
         false},
        {0,
         "add#new.jpg",
         {"p0.jpg", "p1.jpg", "new.jpg", "new.jpg", "new.jpg"},
         s + "/day",
         false}, // below the suite
        {1,
         "day",
         {"p0.jpg", "p1.jpg", "new.jpg", "new.jpg", "new.jpg"},
         s + "/day",
         false}, // as given: not there
        {0,
         "3Dtemplate/none",
         {"p0.jpg", "p1.jpg", "new.jpg", "new.jpg", "new.jpg"},
         s + "/day",
         true},
        {0,
         "   ",
         {"p0.jpg", "p1.jpg", "new.jpg", "new.jpg", "new.jpg"},
         s + "/day",
         true}, // empty: nothing
        {0,
         "add#" + s + "/missing.jpg",
         {"p0.jpg", "p1.jpg", "new.jpg", "new.jpg", "new.jpg"},
         s + "/day",
         false},
        {0, "3Dtemplate", {"t0.jpg"}, s + "/3Dtemplate", true},
        {0, "day", {"p0.jpg", "p1.jpg"}, s + "/day", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        // The sender gets "0" in every row, also for text that changes nothing, so the answer
        // doesn't tell whether a picture was found.
        EXPECT_EQ(w.send(r.dwData, r.text), QStringLiteral("0"));
        EXPECT_EQ(w.names(), r.wall);
        EXPECT_EQ(w.controller->currentFolder(), r.folder);
        EXPECT_EQ(w.controller->templateMode(), r.templateMode);
    }
}

TEST(WallFeed, ReadsExactlyTheBytesSent)
{
    QTemporaryDir dir;
    // Each path counts as existing, so the result depends on the bytes alone and not on the disk.
    const auto exists = [](const QString&) { return true; };
    // The lengths are given because a QByteArray built from a plain literal would stop at the
    // first NUL. "add#/a/b.jpg" has 12 bytes, 13 with its terminator; "/etc" behind it makes 17.
    // One NUL at the end is dropped, but text after a NUL voids the whole message.
    const struct {
        QByteArray data;
        FeedRequest::Kind kind;
        QString path;
    } rows[] = {
        {QByteArray("add#/a/b.jpg\0", 13), FeedRequest::Add, "/a/b.jpg"}, // terminator counted in
        {QByteArray("add#/a/b.jpg\0/etc", 17), FeedRequest::None, ""}, // nothing hides behind a NUL
        {QByteArray("/a/\xe5\xa9\x9a\xe7\xa4\xbc"), FeedRequest::Folder, "/a/婚礼"}, // UTF-8
        {QByteArray("\0", 1), FeedRequest::None, ""},
    };
    for (const auto& r : rows) {
        const FeedRequest got = vemo::wall::parseFeed(0, r.data, dir.path(), exists);
        EXPECT_EQ(got.kind, r.kind) << r.data.toStdString();
        EXPECT_EQ(got.path, r.path);
    }
}

TEST(WallFeed, SameFolderTwiceLoadsOnce)
{
    Wall w;
    const QString day = w.start.path() + QStringLiteral("/day");
    writePictures(day, 3);
    QSignalSpy shown(w.controller.get(), &WallController::folderShown);
    EXPECT_EQ(w.send(0, day), QStringLiteral("0"));
    std::vector<irr::scene::ISceneNode*> before;
    w.render->call([&](irr::IrrlichtDevice*) { before = w.wall->getNodes(); });
    writePictures(day, 4); // a fourth picture a reload would show
    EXPECT_EQ(w.send(0, day), QStringLiteral("0"));
    std::vector<irr::scene::ISceneNode*> after;
    w.render->call([&](irr::IrrlichtDevice*) { after = w.wall->getNodes(); });
    EXPECT_EQ(before.size(), 3u);
    // Compares node addresses, not names: a reload would build new nodes even for the same
    // pictures.
    EXPECT_EQ(after, before);
    EXPECT_EQ(w.controller->loadsDone(), 1);
    EXPECT_EQ(w.controller->shownFolder(), day);
    EXPECT_TRUE(QDir(day).exists()); // a folder with pictures is never removed
    // Lets anything posted to this thread arrive before the signal is counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.count(), 1);
}

TEST(WallFeed, OnlyEmptiedFoldersOfTheStorageTreeGoOnSwitch)
{
    Wall w;
    const QString s = w.start.path();
    const QString storage = s + QStringLiteral("/Data/Storage");
    const QString next = s + QStringLiteral("/next");
    writePictures(next, 1);
    QDir().mkpath(s + QStringLiteral("/Data/elsewhere"));
    QDir().mkpath(storage);
    ASSERT_TRUE(
        QFile::link(s + QStringLiteral("/Data/elsewhere"), storage + QStringLiteral("/link")));
    // Each folder is shown, emptied on disk if the row says so, and then left for another.
    // "Data/Storage2/x" begins with the same text as the storage path without being below it, and
    // "link" is below it by name but resolves to Data/elsewhere, so a plain prefix comparison
    // would get both wrong.
    const struct {
        QString folder;
        bool emptied;
        bool removed;
    } rows[] = {
        {storage + QStringLiteral("/2026-3-7/WithTemplate"), true, true},
        {storage + QStringLiteral("/2026-3-8"), true, true},
        {storage + QStringLiteral("/2026-3-9"), false, false}, // still holds a picture
        {s + QStringLiteral("/lottery"), true, false},         // outside the storage tree
        {s + QStringLiteral("/Data/Storage2/x"), true, false},
        {storage + QStringLiteral("/link"), true, false}, // leads out of the tree
        {storage, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.folder.toStdString());
        writePictures(r.folder, 1);
        w.load(r.folder);
        ASSERT_EQ(w.controller->currentFolder(), r.folder);
        // Has to come after the load: the folder must be the current one, with its picture shown,
        // when it becomes empty. Leaving it in the next load is what triggers the removal.
        if (r.emptied)
            QFile::remove(r.folder + QStringLiteral("/p0.jpg"));
        w.load(next);
        EXPECT_EQ(QDir(r.folder).exists(), !r.removed);
        EXPECT_EQ(w.names(), QStringList({"p0.jpg"}));
    }
}

TEST(WallFeed, VideoThumbnailsLiveFromOneLoadToTheNext)
{
    ASSERT_FALSE(videoclips::sharedClips().isEmpty());
    Wall w;
    const QString s = w.start.path();
    const QString films = s + QStringLiteral("/films");
    const QString day = s + QStringLiteral("/day");
    writePictures(films, 1);
    writePictures(day, 1);
    ASSERT_TRUE(QFile::copy(videoclips::sharedClips() + "/clip.AVI", films + "/Clip.AVI"));
    const QString thumbnail = films + QStringLiteral("/Clip.AVI.bmp");

    EXPECT_EQ(w.send(0, films), QStringLiteral("0"));
    EXPECT_EQ(w.names(), QStringList({"Clip.AVI.bmp", "p0.jpg"}));
    EXPECT_EQ(w.controller->videoThumbnails(), QStringList({thumbnail}));
    // A bare file name matches with its exact case, so clip.avi.bmp is not the thumbnail of
    // Clip.AVI. A full path matches as well, even when written with a "/./" in it.
    const struct {
        QString name;
        bool video;
    } rows[] = {
        {"Clip.AVI.bmp", true}, {"clip.avi.bmp", false},           {"p0.jpg", false},
        {thumbnail, true},      {films + "/./Clip.AVI.bmp", true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(w.controller->isVideoThumbnail(r.name), r.video) << r.name;

    const QDateTime made = QFileInfo(thumbnail).lastModified();
    EXPECT_EQ(w.send(0, films), QStringLiteral("0")); // the same folder: nothing changes
    // An unchanged time stamp shows that the thumbnail was not deleted and made again.
    EXPECT_EQ(QFileInfo(thumbnail).lastModified(), made);
    EXPECT_EQ(w.controller->videoThumbnails(), QStringList({thumbnail}));

    // Moving to another folder deletes the thumbnail and forgets its name, but the clip itself
    // stays.
    EXPECT_EQ(w.send(0, day), QStringLiteral("0"));
    EXPECT_FALSE(QFile::exists(thumbnail));
    EXPECT_TRUE(QFile::exists(films + QStringLiteral("/Clip.AVI")));
    EXPECT_FALSE(w.controller->isVideoThumbnail(QStringLiteral("Clip.AVI.bmp")));
    EXPECT_EQ(w.names(), QStringList({"p0.jpg"}));
}

TEST(WallModes, APressOutsideTheVideoEndsItFromTwoSecondsOn)
{
    Wall w;
    QSignalSpy stop(w.controller.get(), &WallController::videoStopRequested);
    QSignalSpy engine(w.controller.get(), &WallController::engineViewShown);
    w.controller->setVideoMode(true);
    const qint64 started = w.clock.load();
    const struct {
        qint64 afterMs;
        bool ends;
    } rows[] = {{0, false}, {1999, false}, {2000, true}, {2500, false}}; // the last: no video
    for (const auto& r : rows) {
        // Each time is set from the start of the video, not added to the previous row's. The press
        // at 2000 ms ends the mode, which is why the one at 2500 ms returns false.
        w.clock.store(started + r.afterMs);
        EXPECT_EQ(w.controller->leaveVideoModeByPress(), r.ends) << r.afterMs;
    }
    EXPECT_FALSE(w.controller->videoMode());
    QCoreApplication::processEvents();
    // One stop and one return to the engine view for four presses: those that were refused sent
    // nothing.
    EXPECT_EQ(stop.count(), 1);
    EXPECT_EQ(engine.count(), 1);
}

TEST(WallTimers, SlideShowTakesArrivalsThenTheTour)
{
    Wall w;
    const QString day = w.start.path() + QStringLiteral("/day");
    writePictures(day, 3);
    writePicture(w.start.path() + QStringLiteral("/new.jpg"), {160, 100}, Qt::red);
    w.load(day);
    // With the slide show on, a tick moves on at once instead of waiting for the wall to be idle.
    w.controller->setSlideShow(true);
    QStringList seen;
    auto tick = [&] {
        w.controller->onTimer(3);
        seen << w.focusName();
    };
    tick();
    w.controller->addPicture(w.start.path() + QStringLiteral("/new.jpg"));
    w.controller->waitForLoads();
    for (int i = 0; i < 5; ++i)
        tick();
    // The arrival cuts in after p0.jpg, and the tour then goes on from p0.jpg, not from the
    // arrival: p1.jpg, p2.jpg, then new.jpg in its ordinary fourth place, and round to p0.jpg.
    EXPECT_EQ(seen, QStringList({"p0.jpg", "new.jpg", "p1.jpg", "p2.jpg", "new.jpg", "p0.jpg"}));
}

TEST(WallTimers, ArrivalsWhileActiveTourWhenIdle)
{
    Wall w;
    const QString day = w.start.path() + QStringLiteral("/day");
    writePictures(day, 2);
    writePicture(w.start.path() + QStringLiteral("/new.jpg"), {160, 100}, Qt::red);
    w.load(day);
    w.controller->onTimer(3);
    EXPECT_EQ(w.focusName(), QString()); // no arrival, no tour
    w.controller->addPicture(w.start.path() + QStringLiteral("/new.jpg"));
    w.controller->waitForLoads();
    w.controller->onTimer(3);
    EXPECT_EQ(w.focusName(), QStringLiteral("new.jpg"));
    // An arrival is taken once. With none left and the wall not yet idle, the tick leaves the
    // focus where it is.
    w.controller->onTimer(3);
    EXPECT_EQ(w.focusName(), QStringLiteral("new.jpg"));
    // One millisecond short of the idle limit, counted from the activity noted at 1000 in the
    // constructor.
    w.clock += WallController::kIdleMs - 1;
    w.controller->onTimer(3);
    EXPECT_EQ(w.focusName(), QStringLiteral("new.jpg"));
    w.clock += 1; // five minutes without activity: the tour, from the first after the last
    w.controller->onTimer(3);
    EXPECT_EQ(w.focusName(), QStringLiteral("p0.jpg"));
    w.controller->showNextPicture();
    EXPECT_EQ(w.focusName(), QStringLiteral("p1.jpg"));
    w.controller->showPreviousPicture();
    EXPECT_EQ(w.focusName(), QStringLiteral("p0.jpg"));
    w.controller->showPreviousPicture();
    EXPECT_EQ(w.focusName(), QStringLiteral("p0.jpg")); // no picture before the first
}

TEST(WallModes, GuardKeepsAFreshModeButLoadsTheFolder)
{
    Wall w;
    const QString a = w.start.path() + QStringLiteral("/a"),
                  b = w.start.path() + QStringLiteral("/b");
    writePictures(a, 2);
    writePictures(b, 3, QStringLiteral("b"));
    w.load(a);
    QSignalSpy stops(w.controller.get(), &WallController::videoStopRequested);
    // The guard's limit is exclusive: at kModeGuardMs - 1 the video goes on, at kModeGuardMs it is
    // stopped once. The folder is loaded and the focus dropped in each case.
    const struct {
        qint64 sinceModeMs;
        bool videoAfter;
        int stops;
    } rows[] = {
        {0, true, 0},
        {WallController::kModeGuardMs - 1, true, 0},
        {WallController::kModeGuardMs, false, 1},
    };
    for (const auto& r : rows) {
        stops.clear();
        w.controller->showNextPicture();
        // Without a focus beforehand, the empty name checked after the switch would prove nothing.
        ASSERT_FALSE(w.focusName().isEmpty());
        w.controller->setVideoMode(true);
        w.clock += r.sinceModeMs;
        w.controller->switchFolder(w.controller->currentFolder() == a ? b : a, true);
        w.settle();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.controller->videoMode(), r.videoAfter) << r.sinceModeMs;
        EXPECT_EQ(stops.count(), r.stops) << r.sinceModeMs;
        EXPECT_EQ(w.focusName(), QString()) << "no focus on a cube of the old wall";
        w.controller->setVideoMode(false);
    }
    // One load of a before the loop, then one for each of the three rows, including the two where
    // the video kept running.
    EXPECT_EQ(w.controller->loadsDone(), 4);
}

TEST(WallModes, RefreshAddsNewPicturesAtMostEveryThirtySeconds)
{
    Wall w;
    const QString day = w.start.path() + QStringLiteral("/day");
    writePictures(day, 1);
    w.load(day);
    std::vector<irr::scene::ISceneNode*> first;
    w.render->call([&](irr::IrrlichtDevice*) { first = w.wall->getNodes(); });
    const struct {
        qint64 advanceMs;
        int pictures;
        int refreshes;
    } rows[] = {
        {0, 2, 1},     // within the first 30 s after start: still looks
        {10000, 2, 1}, // 10 s later: ignored
        {19999, 2, 1},
        {1, 5, 2}, // 30 s after the last one
    };
    // A new file is written before each row, so the folder holds 2, 3, 4 and 5 pictures. The
    // refresh at 0 ms finds the second, those at 10000 and 29999 ms are ignored, and the one at
    // 30000 ms picks up the three that have gathered.
    int written = 1;
    for (const auto& r : rows) {
        writePictures(day, ++written);
        w.clock += r.advanceMs;
        w.controller->refreshFolder();
        w.controller->waitForLoads();
        EXPECT_EQ(w.names().size(), r.pictures) << r.advanceMs;
        EXPECT_EQ(w.controller->refreshes(), r.refreshes);
    }
    std::vector<irr::scene::ISceneNode*> after;
    size_t arrivals = 0;
    w.render->call([&](irr::IrrlichtDevice*) {
        after = w.wall->getNodes();
        arrivals = w.wall->arrivalCount();
    });
    EXPECT_EQ(after.front(), first.front()) << "the wall was added to, not built again";
    // p1.jpg from the first refresh and p2.jpg to p4.jpg from the second; the picture of the
    // initial load doesn't count as an arrival.
    EXPECT_EQ(arrivals, 4u) << "new pictures are shown first";
    EXPECT_EQ(w.names(), QStringList({"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"}));
    // The tour's tick asks for it.
    w.clock += WallController::kRefreshGapMs;
    w.controller->onTimer(3);
    EXPECT_EQ(w.controller->refreshes(), 3);
    // A picture the station sends after a refresh found it is not placed twice.
    w.controller->addPicture(day + QStringLiteral("/p4.jpg"));
    w.controller->waitForLoads();
    EXPECT_EQ(w.names().size(), 5);
}

TEST(WallModes, DeleteFocusedPhoto)
{
    Wall w;
    const QString day = w.start.path() + QStringLiteral("/day");
    writePictures(day, 3);
    w.load(day);
    w.controller->deleteFocusedPhoto(); // nothing focused: nothing goes
    EXPECT_EQ(w.names().size(), 3);
    QSignalSpy stops(w.controller.get(), &WallController::videoStopRequested);
    // The second round deletes while a video is showing, which must also end video mode. The spy
    // isn't cleared in between, so a stop sent in the first round would show there as 1 instead of
    // 0.
    for (bool video : {false, true}) {
        w.controller->showNextPicture();
        const QString victim = w.focusName();
        ASSERT_FALSE(victim.isEmpty());
        w.controller->setVideoMode(video);
        w.controller->deleteFocusedPhoto();
        w.controller->waitForLoads();
        QCoreApplication::processEvents();
        EXPECT_FALSE(QFile::exists(day + "/" + victim));
        EXPECT_FALSE(w.names().contains(victim));
        // The focus isn't passed on to a neighbour, so a second delete right after the first has
        // nothing to act on.
        EXPECT_EQ(w.focusName(), QString());
        EXPECT_FALSE(w.controller->videoMode());
        EXPECT_EQ(stops.count(), video ? 1 : 0);
    }
    EXPECT_EQ(w.names().size(), 1);
}
