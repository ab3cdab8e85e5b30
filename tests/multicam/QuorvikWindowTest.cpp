// The two-camera window with synthetic cameras, driven by mouse events and its timers: the
// layout it opens with, the snapshot countdown, drag-to-sign-in, the flight into the wall
// and the faults a sign-in must survive.
#include "CAboutDlg.h"
#include "CQuorvikDlg.h"

#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "RecordingSound.h"
#include "Seams.h"
#include "SmallDisk.h"
#include "SyntheticCamera.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

using platform::fake::SyntheticCamera;
using testsupport::waitFor;

namespace {

// The clock is held at this moment, so a picture saved on it goes to folder 2026-03-07 under the
// name 14-05-07.jpg. Time does not advance between two saves, which is how the tests provoke a
// name clash.
const QDateTime kNow(QDate(2026, 3, 7), QTime(14, 5, 7));

// A camera that opens but never delivers a frame.
class SilentCamera final : public platform::Camera {
public:
    int deviceCount() override { return 2; }
    QString deviceName(int) override { return QStringLiteral("Silent"); }
    // Opening succeeds and isLost stays false, so the view counts as having a working camera. What
    // it lacks is a frame, and that is the one condition the test with this class needs.
    bool open(int, int, int) override { return true; }
    int width(int) const override { return 640; }
    int height(int) const override { return 480; }
    bool isFrameNew(int) override { return false; }
    bool getPixels(int, unsigned char*, std::size_t) override { return false; }
    bool isLost(int) const override { return false; }
    QString errorText(int) const override { return {}; }
    QList<platform::CameraControl> controls(int) override { return {}; }
    bool setControl(int, quint32, int) override { return false; }
    void close(int) override {}
};

// Builds a factory for the window to call. The device count is captured by value because the
// returned lambda outlives this call.
CQuorvikDlg::CameraFactory Synthetic(int devices)
{
    return [devices] {
        platform::fake::SyntheticCameraOptions options;
        // The options arrive with a name of their own, so the list is emptied before one name per
        // device goes in: two devices give Cam 1 and Cam 2.
        options.names.clear();
        for (int i = 1; i <= devices; ++i)
            options.names << QStringLiteral("Cam %1").arg(i);
        // Each frame carries the number of its device, counted from 1. The tests read it back to
        // tell which camera a view or a saved file shows.
        options.deviceMarks = true;
        options.framePeriodMs = 15;
        return std::make_unique<SyntheticCamera>(options);
    };
}

QPoint Middle(const QRect& r)
{
    return multicam::Centre(r);
}

// The camera's mark when a view-sized picture holds the whole 640 x 480 frame.
std::optional<int> WholeFrameIn(const QImage& picture)
{
    // The picture has the shape of a view, 350 x 370, and the camera frame is 4:3, so the part the
    // frame fills is cut out before the mark is looked for. The result is empty if no whole frame
    // is found there.
    return SyntheticCamera::wholeFrameMark(
        picture.copy(CCameraCapture::fittedFrameRect(QSize(640, 480), picture.rect())));
}

// Replaces the window's surroundings with fakes and a temporary suite folder, then offers helpers
// that act as a user would. A test writes its config or files first, calls Open, and then sends
// mouse events and calls OnTimer itself, so no countdown or animation has to be waited for.
struct QuorvikWindow : ::testing::Test {
    QTemporaryDir suite;
    // Observers only: SetUp hands both fakes over to the platform, and the pointers must not be
    // used once TearDown has put others in their place.
    platform::fake::RecordingMessageBoxes* boxes = nullptr;
    platform::fake::RecordingSound* sound = nullptr;
    std::unique_ptr<platform::MessageBoxService> savedBoxes;
    std::unique_ptr<platform::Monitors> savedMonitors;
    std::unique_ptr<platform::Clock> savedClock;
    std::unique_ptr<CQuorvikDlg> dlg;

    void SetUp() override
    {
        platform::setSuiteDir(suite.path());
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        // The real pictures and sounds are linked in, while config.ini and Snapshots belong to the
        // temporary folder. Tests can write and break those without touching the real suite.
        for (const char* folder : {"images", "Sound"})
            QFile::link(QStringLiteral(SUITE_DIR "/") + QLatin1String(folder),
                        suite.filePath(QLatin1String(folder)));
        auto recording = std::make_unique<platform::fake::RecordingMessageBoxes>();
        // The address has to be taken before the move below, which leaves the unique_ptr empty.
        boxes = recording.get();
        savedBoxes = std::exchange(platform::seams().messageBoxes, std::move(recording));
        // The coordinates in the tests, such as 200, 160 for the left view or 1323 for the wall's
        // cell, hold for this screen size only.
        savedMonitors = std::exchange(platform::seams().monitors,
                                      platform::makeForcedMonitors(QStringLiteral("1920x1080")));
        savedClock = std::exchange(platform::seams().clock, platform::makeFixedClock(kNow));
        auto s = std::make_unique<platform::fake::RecordingSound>();
        sound = s.get();
        platform::setSound(std::move(s));
    }
    void TearDown() override
    {
        // The window goes first, while the services it was working with are still installed.
        // Restoring the seams before this would leave it with others during its destruction.
        dlg.reset();
        platform::seams().messageBoxes = std::move(savedBoxes);
        platform::seams().monitors = std::move(savedMonitors);
        platform::seams().clock = std::move(savedClock);
        // The earlier sound was not kept, so a silent one takes over; this also ends the life of
        // the recorder behind the sound pointer.
        platform::setSound(platform::makeSilentSound());
    }

    // Call it before Open. A failed ASSERT in a helper leaves only the helper, and the calling
    // test goes on.
    void Config(const QByteArray& text)
    {
        ASSERT_TRUE(testsupport::writeFile(suite.filePath(QStringLiteral("Bin/config.ini")), text));
    }
    CQuorvikDlg& Open(CQuorvikDlg::CameraFactory cameras = Synthetic(2))
    {
        // The old window is destroyed before the next one is built, so the two do not coexist. A
        // reference from an earlier Open is dangling from here on.
        dlg.reset();
        dlg = std::make_unique<CQuorvikDlg>(std::move(cameras));
        dlg->show();
        return *dlg;
    }
    bool HasFrames(int view)
    {
        // Returns false if no frame arrives in time, so callers wrap it in ASSERT_TRUE before they
        // rely on a picture.
        return waitFor([&] { return dlg->Camera(view).hasFrame(); });
    }
    // Joins the sounds in the order played, so a test that checks the end of the text checks the
    // latest sound.
    QString Played() const { return sound->played.join(u','); }
    QString Snapshot(const QString& name) const
    {
        // An empty name gives the day's folder itself, with a trailing slash; the full disk test
        // also uses this to build the start of a log line.
        return suite.filePath(QStringLiteral("Snapshots/2026-03-07/") + name);
    }

    // Presses a view's snapshot button and lets the countdown end.
    void Freeze(int view)
    {
        // Meant for a live view: the button of a frozen one releases it and starts no countdown,
        // and the next line would fail.
        QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, Middle(dlg->Layout().snapshot[view]));
        ASSERT_TRUE(dlg->IsTimerRunning(CQuorvikDlg::kCountdownTimer));
        // Ends the countdown at once. Whether the view froze is left to the caller, since a view
        // without a frame passes through here and stays live.
        dlg->OnTimer(CQuorvikDlg::kCountdownTimer);
    }
    // Drags a view's picture by `by` with the left button.
    void Drag(int view, QPoint by)
    {
        // The pointer moves in two steps, half way and then all the way. With 200 to the side the
        // first step, 100, stays below half the picture's width of 350, which is 175, and the
        // second exceeds it, so a sign-in begins on the last move and the release arrives when it
        // is already under way.
        const QPoint start = Middle(dlg->Layout().view[view]);
        QTest::mousePress(dlg.get(), Qt::LeftButton, {}, start);
        QTest::mouseMove(dlg.get(), start + by / 2);
        QTest::mouseMove(dlg.get(), start + by);
        QTest::mouseRelease(dlg.get(), Qt::LeftButton, {}, start + by);
    }
    // Runs view v's flight, rest and shrink timers to the end.
    void FinishAnimation(int view)
    {
        // A view's timers have the base number plus the view's index. The limit of 1000 turns a
        // flight that does not end into a failed assertion below instead of a hanging test.
        for (int i = 0; i < 1000 && dlg->IsTimerRunning(CQuorvikDlg::kFlightTimer + view); ++i)
            dlg->OnTimer(CQuorvikDlg::kFlightTimer + view);
        ASSERT_TRUE(dlg->IsTimerRunning(CQuorvikDlg::kRestTimer + view));
        // The end of the rest starts the shrink timer, so this call has to come between the two
        // loops.
        dlg->OnTimer(CQuorvikDlg::kRestTimer + view);
        for (int i = 0; i < 1000 && dlg->IsTimerRunning(CQuorvikDlg::kShrinkTimer + view); ++i)
            dlg->OnTimer(CQuorvikDlg::kShrinkTimer + view);
    }
};

} // namespace

TEST_F(QuorvikWindow, OpensFullScreenWithBothCamerasInTheirViews)
{
    struct Row {
        const char* name;
        QByteArray config;
        int devices;
        // Devices are marked from 1. Switching two cameras gives 2 on the left and 1 on the right;
        // a single camera stays on the left even when switched.
        int leftMark, rightMark; // 0: view without camera
    } rows[] = {
        {"defaults", "", 2, 1, 2},
        {"switched", "[Quorvik]\nswitch=1\n", 2, 2, 1},
        {"one camera, switched", "[Quorvik]\nswitch=1\n", 1, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one suite folder, so each writes its config, even an empty one, to
        // replace that of the row before.
        Config(r.config);
        CQuorvikDlg& w = Open(Synthetic(r.devices));
        EXPECT_EQ(w.geometry(), QRect(0, 0, 1920, 1080));
        EXPECT_TRUE(w.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(w.Layout().view[0], multicam::RectLTRB(200, 160, 550, 530));
        const int marks[] = {r.leftMark, r.rightMark};
        for (int v : {0, 1}) {
            EXPECT_EQ(w.IsCameraOpen(v), marks[v] != 0) << v;
            if (!marks[v])
                continue;
            // Having a frame is not yet showing it: the grab below needs both waits, or it could
            // catch the view before the video is drawn.
            ASSERT_TRUE(HasFrames(v));
            // What the window shows in the view: the camera's whole frame.
            ASSERT_TRUE(waitFor([&] { return w.Camera(v).isShowingFrame(); }));
            const QImage shown = w.grab(w.Layout().view[v]).toImage();
            EXPECT_EQ(WholeFrameIn(shown), marks[v]) << v;
        }
        // The buttons' faces, black keyed out.
        const QImage screen = w.grab().toImage();
        const QImage face(suite.filePath(QStringLiteral("images/Quorvik/Snapshot.png")));
        ASSERT_FALSE(face.isNull());
        // Point 54, 33 of the face lies on the middle of the button, so equal colours there mean
        // the face is drawn in place and at its own size. The corner tested next must show the
        // background through the face.
        EXPECT_EQ(QColor(screen.pixel(Middle(w.Layout().snapshot[0]))), QColor(face.pixel(54, 33)));
        EXPECT_EQ(QColor(screen.pixel(w.Layout().snapshot[0].topLeft())),
                  QColor(w.Background().pixel(w.Layout().snapshot[0].topLeft())));
        EXPECT_TRUE(boxes->shown.isEmpty());
    }
}

TEST_F(QuorvikWindow, ACameraThatCannotStartIsReported)
{
    CQuorvikDlg& w = Open([] {
        platform::fake::SyntheticCameraOptions options;
        options.names = QStringList{QStringLiteral("Cam A"), QStringLiteral("Cam B")};
        // Both devices are listed with their names but fail to open, which should give one message
        // for each, in device order.
        options.refuseOpen = true;
        return std::make_unique<SyntheticCamera>(options);
    });
    EXPECT_FALSE(w.IsCameraOpen(0));
    EXPECT_FALSE(w.IsCameraOpen(1));
    ASSERT_EQ(boxes->shown.size(), 2);
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("Tips"));
    EXPECT_TRUE(boxes->shown[0].text.contains(QStringLiteral("Cam A")));
    EXPECT_TRUE(boxes->shown[1].text.contains(QStringLiteral("Cam B")));
    const QImage screen = w.grab().toImage();
    // With no video the view keeps showing the background picture.
    const QPoint inView = Middle(w.Layout().view[1]);
    EXPECT_EQ(QColor(screen.pixel(inView)), QColor(w.Background().pixel(inView)));
}

TEST_F(QuorvikWindow, SnapshotDragAndFlightSignAGuestIntoTheWall)
{
    CQuorvikDlg& w = Open();
    ASSERT_TRUE(HasFrames(0));
    QTest::mouseClick(&w, Qt::LeftButton, {}, Middle(w.Layout().snapshot[0]));
    EXPECT_TRUE(w.IsCountdownRunning());
    EXPECT_TRUE(Played().endsWith(QStringLiteral("Sound/delaySound.wav")));
    // The timer fires once: this call stops it, plays the shutter sound and freezes the view.
    w.OnTimer(CQuorvikDlg::kCountdownTimer);
    EXPECT_FALSE(w.IsTimerRunning(CQuorvikDlg::kCountdownTimer));
    EXPECT_FALSE(w.IsCountdownRunning());
    ASSERT_TRUE(w.IsFrozen(0));
    EXPECT_FALSE(w.IsFrozen(1));
    EXPECT_TRUE(Played().endsWith(QStringLiteral("Sound/cap.wav")));
    // Two pictures result from one snapshot: the frozen one has the size of the view, while the
    // temporary file keeps the camera's full 640 x 480.
    EXPECT_EQ(w.FrozenPicture(0).size(), QSize(350, 370));
    EXPECT_EQ(WholeFrameIn(w.FrozenPicture(0)), 1);
    EXPECT_EQ(QImage(w.TemporaryPicture(0)).size(), QSize(640, 480));
    EXPECT_TRUE(w.TemporaryPicture(0).endsWith(QStringLiteral("Snapshots/TmpLeft.png")));
    const QImage reFace(suite.filePath(QStringLiteral("images/Quorvik/ReSnapshot.png")));
    EXPECT_EQ(QColor(w.BackBuffer().pixel(Middle(w.Layout().snapshot[0]))),
              QColor(reFace.pixel(54, 33)));

    // Half the picture's width does not sign in, one pixel more does, with the button down.
    const QPoint start = Middle(w.Layout().view[0]);
    // The view is 350 wide, so half is 175. The limit is exceeded, not merely reached, which is
    // why 175 leaves the view idle and 176 starts the sign-in.
    QTest::mousePress(&w, Qt::LeftButton, {}, start);
    QTest::mouseMove(&w, start + QPoint(175, 0));
    EXPECT_EQ(w.MovingRect(0), w.Layout().view[0].translated(175, 0));
    EXPECT_FALSE(w.IsBusy(0));
    // The pointer took hold of the picture at its point 175, 185 and must still be over that point
    // after the move.
    EXPECT_EQ(QColor(w.BackBuffer().pixel(start + QPoint(175, 0))),
              QColor(w.FrozenPicture(0).pixel(175, 185)))
        << "the dragged picture follows the pointer";
    QTest::mouseMove(&w, start + QPoint(176, 0));
    ASSERT_TRUE(w.IsBusy(0));
    // The sign-in takes the picture out of the user's hand, so the release that follows must not
    // disturb the flight.
    EXPECT_FALSE(w.IsDragging(0));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, start + QPoint(176, 0));
    const QString saved = Snapshot(QStringLiteral("14-05-07.jpg"));
    EXPECT_EQ(w.LastSaved(), saved);
    const QImage jpeg(saved);
    EXPECT_EQ(jpeg.size(), QSize(350, 370));
    EXPECT_EQ(WholeFrameIn(jpeg), 1);
    EXPECT_TRUE(Played().endsWith(QStringLiteral("Sound/save.wav")));
    // The wall stands still during the animation, although the new picture is already in its list.
    EXPECT_FALSE(w.IsTimerRunning(CQuorvikDlg::kWallScrollTimer));
    EXPECT_TRUE(w.IsTimerRunning(CQuorvikDlg::kFlightTimer));
    EXPECT_EQ(w.Wall().Pictures(), QStringList{saved});

    // Flight to the middle, ten path points a step.
    w.OnTimer(CQuorvikDlg::kFlightTimer);
    EXPECT_EQ(w.MovingRect(0).topLeft(), QPoint(376, 160));
    w.OnTimer(CQuorvikDlg::kFlightTimer);
    EXPECT_EQ(w.MovingRect(0).topLeft(), QPoint(386, 165));
    // Forty tens bring x to 776 and y to 160 + 400 * 195 / 409, about 351. Ten more would pass
    // 785, so the flight ends here, slightly short of the exact centre.
    for (int i = 0; i < 1000 && w.IsTimerRunning(CQuorvikDlg::kFlightTimer); ++i)
        w.OnTimer(CQuorvikDlg::kFlightTimer);
    EXPECT_EQ(w.MovingRect(0).topLeft(), QPoint(776, 351)) << "the last tenth point";
    EXPECT_TRUE(w.IsTimerRunning(CQuorvikDlg::kRestTimer));
    EXPECT_EQ(QColor(w.BackBuffer().pixel(Middle(w.MovingRect(0)))),
              QColor(w.FrozenPicture(0).pixel(175, 185)));

    w.OnTimer(CQuorvikDlg::kRestTimer);
    EXPECT_FALSE(w.IsTimerRunning(CQuorvikDlg::kRestTimer));
    EXPECT_TRUE(w.IsTimerRunning(CQuorvikDlg::kShrinkTimer));
    int steps = 0;
    for (; steps < 1000 && w.IsTimerRunning(CQuorvikDlg::kShrinkTimer); ++steps)
        w.OnTimer(CQuorvikDlg::kShrinkTimer);
    EXPECT_EQ(steps, 5) << "98, 96, 94 and 92 % of the picture, then the wall";
    EXPECT_FALSE(w.IsFrozen(0));
    EXPECT_FALSE(w.IsBusy(0));
    EXPECT_TRUE(w.IsTimerRunning(CQuorvikDlg::kWallScrollTimer));
    const QImage face(suite.filePath(QStringLiteral("images/Quorvik/Snapshot.png")));
    EXPECT_EQ(QColor(w.BackBuffer().pixel(Middle(w.Layout().snapshot[0]))),
              QColor(face.pixel(54, 33)));
    // The area begins at x 560, right of the left view that ends at 550, so live video cannot
    // disturb the comparison. It covers a large part of the place where the picture rested.
    EXPECT_EQ(w.BackBuffer().copy(560, 200, 500, 500), w.Background().copy(560, 200, 500, 500))
        << "no picture left in the middle";

    // The wall scrolls the picture in from the right: after 200 steps the first cell starts
    // at x 1323, its picture at 1325 and 25.
    for (int i = 0; i < 200; ++i)
        w.OnTimer(CQuorvikDlg::kWallScrollTimer);
    EXPECT_EQ(w.Wall().ScrollCell().left(), 1323);
    // The saved file is scaled, not the frozen picture, because JPEG changes colours slightly and
    // the comparison is exact.
    const QImage cell =
        QImage(saved).scaled(317, 336, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Screen point 1340, 100 minus the picture's corner 1325, 25 gives point 15, 75 of the scaled
    // picture. At x 1300, left of the cell, the background must still be visible.
    EXPECT_EQ(QColor(w.BackBuffer().pixel(1340, 100)), QColor(cell.pixel(15, 75)));
    EXPECT_EQ(QColor(w.BackBuffer().pixel(1300, 100)), QColor(w.Background().pixel(1300, 100)));
    EXPECT_EQ(QColor(w.BackBuffer().pixel(1365, 100)), QColor(w.Background().pixel(1365, 100)))
        << "right of the wall";
}

TEST_F(QuorvikWindow, CountdownFreezesOnlyALiveIdleViewPressedLast)
{
    CQuorvikDlg& w = Open();
    ASSERT_TRUE(HasFrames(0) && HasFrames(1));

    // A press on the other button during the countdown only moves it there.
    QTest::mouseClick(&w, Qt::LeftButton, {}, Middle(w.Layout().snapshot[0]));
    QTest::mouseClick(&w, Qt::LeftButton, {}, Middle(w.Layout().snapshot[1]));
    EXPECT_EQ(w.ActiveView(), 1);
    w.OnTimer(CQuorvikDlg::kCountdownTimer);
    EXPECT_FALSE(w.IsFrozen(0));
    EXPECT_TRUE(w.IsFrozen(1));

    // The view pressed last is frozen meanwhile: the countdown leaves it as it is.
    QTest::mouseClick(&w, Qt::LeftButton, {}, Middle(w.Layout().snapshot[0]));
    // A press on the picture makes view 1 the active one too. Its button would not do here, as it
    // would release the frozen view.
    QTest::mouseClick(&w, Qt::LeftButton, {}, Middle(w.Layout().view[1]));
    w.OnTimer(CQuorvikDlg::kCountdownTimer);
    // View 0 started this countdown but is no longer the active view, so it stays live when the
    // time is up.
    EXPECT_FALSE(w.IsFrozen(0));
    EXPECT_TRUE(w.IsFrozen(1));
    EXPECT_FALSE(w.IsCountdownRunning());

    // Its button releases it to live video with the plain face.
    QTest::mouseClick(&w, Qt::LeftButton, {}, Middle(w.Layout().snapshot[1]));
    EXPECT_FALSE(w.IsFrozen(1));
    EXPECT_FALSE(w.IsCountdownRunning());
    const QImage face(suite.filePath(QStringLiteral("images/Quorvik/Snapshot.png")));
    EXPECT_EQ(QColor(w.BackBuffer().pixel(Middle(w.Layout().snapshot[1]))),
              QColor(face.pixel(54, 33)));
    // The number painted into the frame is noted now and compared later: a different number proves
    // that new frames are arriving, which equal-looking pictures could not.
    const auto before = SyntheticCamera::frameCounter([&] {
        QImage f;
        w.Camera(1).ToImage(f);
        return f;
    }());
    EXPECT_TRUE(waitFor([&] {
        QImage f;
        w.Camera(1).ToImage(f);
        return SyntheticCamera::frameCounter(f) != before;
    })) << "live again";

    // A view in its sign-in animation: its button does nothing, and the countdown passes it.
    Freeze(0);
    // 200 is more than 175, so the view is now in its flight and remains busy, because its timers
    // are not run here.
    Drag(0, QPoint(200, 0));
    ASSERT_TRUE(w.IsBusy(0));
    QTest::mouseClick(&w, Qt::LeftButton, {}, Middle(w.Layout().snapshot[0]));
    EXPECT_TRUE(w.IsFrozen(0));
    EXPECT_FALSE(w.IsCountdownRunning());
    // The countdown is started from view 1 and then moved to the busy view 0 by a press on its
    // picture. When it ends, neither view changes: one is busy, the other not active.
    QTest::mouseClick(&w, Qt::LeftButton, {}, Middle(w.Layout().snapshot[1]));
    QTest::mouseClick(&w, Qt::LeftButton, {}, Middle(w.Layout().view[0]));
    w.OnTimer(CQuorvikDlg::kCountdownTimer);
    EXPECT_TRUE(w.IsBusy(0));
    EXPECT_FALSE(w.IsFrozen(1));
}

TEST_F(QuorvikWindow, AViewWithoutAFrameDoesNotFreeze)
{
    CQuorvikDlg& w = Open([] { return std::make_unique<SilentCamera>(); });
    ASSERT_TRUE(w.IsCameraOpen(0));
    // The countdown runs even without a frame; it simply freezes nothing at its end.
    Freeze(0);
    EXPECT_FALSE(w.IsFrozen(0));
    // Far enough for a sign-in, but there is no frozen picture to take hold of.
    Drag(0, QPoint(300, 0));
    EXPECT_FALSE(w.IsBusy(0));
    // Not even the folder appears, so no temporary picture was written either.
    EXPECT_FALSE(QFileInfo::exists(suite.filePath(QStringLiteral("Snapshots"))));
    EXPECT_TRUE(w.Wall().IsEmpty());
}

TEST_F(QuorvikWindow, SignInsOfOneSecondAreKeptApartAndShownAfterARestart)
{
    // QImage::save does not create folders, so the day's folder has to exist first.
    QDir(suite.path()).mkpath(QStringLiteral("Snapshots/2026-03-07"));
    QImage earlier(350, 370, QImage::Format_RGB32);
    earlier.fill(Qt::darkCyan);
    ASSERT_TRUE(earlier.save(Snapshot(QStringLiteral("09-00-00.jpg"))));
    // Lies beside the day's folder, not in it, and must stay off the wall.
    ASSERT_TRUE(earlier.save(suite.filePath(QStringLiteral("Snapshots/2026-03-06.jpg"))));

    CQuorvikDlg& w = Open();
    EXPECT_EQ(w.Wall().Pictures(), QStringList{Snapshot(QStringLiteral("09-00-00.jpg"))});
    ASSERT_TRUE(HasFrames(0) && HasFrames(1));
    for (int v : {0, 1}) {
        Freeze(v);
        // The left picture is dragged down by 200, more than half its height of 370, and the right
        // one to the left by 200, more than half its width, so a sign-in is shown to work in other
        // directions as well.
        Drag(v, QPoint(v == 0 ? 0 : -200, v == 0 ? 200 : 0));
        ASSERT_TRUE(w.IsBusy(v)) << v;
        FinishAnimation(v);
        EXPECT_FALSE(w.IsBusy(v));
    }
    // Both sign-ins fall on 14:05:07 of the fixed clock, so the second gets the suffix _2 and the
    // first is kept.
    const QStringList expected = {Snapshot(QStringLiteral("09-00-00.jpg")),
                                  Snapshot(QStringLiteral("14-05-07.jpg")),
                                  Snapshot(QStringLiteral("14-05-07_2.jpg"))};
    EXPECT_EQ(w.Wall().Pictures(), expected);
    // The marks prove that each file holds its own camera's picture and that neither replaced the
    // other.
    EXPECT_EQ(WholeFrameIn(QImage(expected[1])), 1);
    EXPECT_EQ(WholeFrameIn(QImage(expected[2])), 2);
    EXPECT_TRUE(QFileInfo::exists(suite.filePath(QStringLiteral("Snapshots/TmpRight.png"))));

    // From here on w refers to a destroyed window; only the new one may be used.
    CQuorvikDlg& again = Open();
    EXPECT_EQ(again.Wall().Pictures(), expected);
}

TEST_F(QuorvikWindow, AFailedSaveIsToldAndThePictureStaysInItsView)
{
    // A plain file under the folder's name makes it impossible to create the folder, whatever
    // rights the test runs with.
    ASSERT_TRUE(testsupport::writeFile(suite.filePath(QStringLiteral("Snapshots")), "a file"));
    CQuorvikDlg& w = Open();
    ASSERT_TRUE(HasFrames(0));
    Freeze(0);
    // The view freezes although the temporary picture has no folder to go to. The single message
    // counted below therefore belongs to the failed sign-in.
    ASSERT_TRUE(w.IsFrozen(0));
    Drag(0, QPoint(250, 0));
    EXPECT_FALSE(w.IsBusy(0));
    EXPECT_TRUE(w.IsFrozen(0));
    EXPECT_FALSE(w.IsTimerRunning(CQuorvikDlg::kFlightTimer));
    EXPECT_TRUE(w.IsTimerRunning(CQuorvikDlg::kWallScrollTimer));
    EXPECT_TRUE(w.Wall().IsEmpty());
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("Tips"));
    // Both places are checked: the picture's own, to which it returned, and the one where the drag
    // had left it.
    EXPECT_EQ(w.BackBuffer().copy(w.Layout().view[0]), w.CleanCopy().copy(w.Layout().view[0]));
    EXPECT_EQ(w.BackBuffer().pixel(Middle(w.Layout().view[0]) + QPoint(250, 0)),
              w.CleanCopy().pixel(Middle(w.Layout().view[0]) + QPoint(250, 0)))
        << "the dragged copy is gone";
}

TEST_F(QuorvikWindow, AFullDiskIsToldWithTheSystemsReasonAndTheNextSaveWorks)
{
    testsupport::SmallTmpfs disk(4096);
    // Snapshots leads to the small disk, so the window fills that one and not the disk of the test
    // machine.
    ASSERT_TRUE(QFile::link(disk.dir.path(), suite.filePath(QStringLiteral("Snapshots"))));
    CQuorvikDlg& w = Open();
    ASSERT_TRUE(HasFrames(0));
    // Frozen while there is still room; the space is taken away only afterwards, so that the
    // sign-in is what fails.
    Freeze(0);
    ASSERT_TRUE(w.IsFrozen(0));
    // Room for a part of the picture: the disk takes that much before it says no. Without a
    // disk of its own (not root), a file size limit stands in.
    std::optional<testsupport::FileSizeLimit> limit;
    if (disk.mounted)
        disk.fill(4096);
    else
        limit.emplace(4096);
    // A full disk and an exceeded file size limit have different error codes, so the expected text
    // follows the way the shortage was made.
    const QString reason = QString::fromLocal8Bit(std::strerror(disk.mounted ? ENOSPC : EFBIG));
    {
        testsupport::LogCapture log;
        Drag(0, QPoint(250, 0));
        // The log line consists of the path without its extension, a colon and the system's
        // reason.
        EXPECT_TRUE(log.text().contains(Snapshot(QStringLiteral("14-05-07: ")) + reason))
            << log.text();
    }
    EXPECT_FALSE(w.IsBusy(0));
    EXPECT_TRUE(w.IsFrozen(0));
    EXPECT_TRUE(w.Wall().IsEmpty());
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_TRUE(boxes->shown[0].text.endsWith(reason)) << boxes->shown[0].text;
    // The hidden names have to be asked for explicitly, as they begin with a dot. A partly written
    // file must not stay behind.
    EXPECT_EQ(
        QDir(disk.dir.path()).entryList({QStringLiteral(".snapshot*")}, QDir::Files | QDir::Hidden),
        QStringList());
    EXPECT_TRUE(QDir(Snapshot({})).isEmpty());

    // Room again: the same picture is saved.
    limit.reset();
    QFile::remove(disk.dir.filePath(QStringLiteral(".filler")));
    // No new snapshot is taken: the frozen picture outlived the failure. It gets the plain name
    // without _2, so the failed attempt left no file in its way.
    Drag(0, QPoint(250, 0));
    EXPECT_TRUE(w.IsBusy(0));
    EXPECT_EQ(WholeFrameIn(QImage(Snapshot(QStringLiteral("14-05-07.jpg")))), 1);
}

TEST_F(QuorvikWindow, EnterAndSpaceAreSwallowedEscEndsAndTheMenuShowsAbout)
{
    CQuorvikDlg& w = Open();
    // A dialog normally passes these keys on to its buttons, which could close the window.
    QTest::keyClick(&w, Qt::Key_Return);
    QTest::keyClick(&w, Qt::Key_Enter);
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_TRUE(w.isVisible());

    QMenu* menu = w.SystemMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("&About Quorvik..."));
    QString title;
    QStringList texts;
    // trigger does not return until the modal About box is closed, so this has to be queued before
    // it. The timer then fires inside the box's own event loop, reads the texts and closes it.
    QTimer::singleShot(0, [&] {
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            title = about->windowTitle();
            for (auto* label : about->findChildren<QLabel*>())
                texts << label->text();
            about->accept();
        }
    });
    menu->actions()[0]->trigger();
    EXPECT_EQ(title, QStringLiteral("About Quorvik"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Quorvik, Version 1.0")));

    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    // Esc ends the dialog through the usual reject, which hides the window and sets this result.
    EXPECT_EQ(w.result(), QDialog::Rejected);
}
