// The wall's video: where the video and its controls go, the play/pause button, the sliders,
// the end of a clip and the stop, with a scripted player and with libmpv.
#include "CMySliderControl.h"
#include "Controls.h"
#include "ScriptedPlayer.h"
#include "TestSupport.h"
#include "Video.h"
#include "VideoClips.h"
#include "VideoControls.h"
#include "WallVideo.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vemo::wall;
using platform::fake::ScriptedPlayer;
using platform::video::PlayState;

namespace {

// A shown 1920x1080 parent widget with the video inside it. The size matters to the tests: the
// controls reach down to the client bottom at 1080, and the expected rectangles are worked out
// from that.
struct Window {
    explicit Window(std::unique_ptr<platform::video::Player> player)
    {
        widget.setGeometry(0, 0, 1920, 1080);
        // Taken before the move, which leaves player empty. It does not own the player and is
        // valid only while the video keeps it.
        playerPtr = player.get();
        video = new WallVideo(&widget, std::move(player),
                              WallVideo::loadPictures(QStringLiteral(SUITE_DIR)));
        widget.show();
    }
    QWidget widget;
    WallVideo* video = nullptr;
    platform::video::Player* playerPtr = nullptr;
};

// Makes the real player with software rendering. The environment variable is set before the player
// is created and stays set for the rest of the process.
std::unique_ptr<platform::video::Player> mpv()
{
    qputenv("SUITE_SOUND", "none");
    return platform::video::makeMpvPlayer(platform::video::RenderPath::Software);
}

} // namespace

TEST(VideoControls, LayoutBelowTheFocusedPicture)
{
    // Positions count from the bottom of the focus, in the first row 90 + 900 = 990. The video
    // stops 30 above it, at 960, where the button and time label start. The position slider starts
    // at 990 - 20 = 970, 60 in from the left, and takes two thirds of the width, 960. The volume
    // slider follows at 300 + 960 = 1260. Both sliders are 1080 - 960 = 120 high.
    const struct {
        QRect focus;
        int clientBottom;
        VideoLayout expected;
    } rows[] = {
        // The photo size of a 1920x1080 screen, centred.
        {QRect(240, 90, 1440, 900),
         1080,
         {QRect(240, 90, 1440, 870), QRect(300, 970, 960, 120), QRect(1260, 970, 60, 120),
          QRect(240, 960, 48, 48), QRect(245, 960, 50, 18)}},
        // A width that does not divide by three: the volume slider's x is rounded once.
        {QRect(10, 20, 100, 200),
         600,
         {QRect(10, 20, 100, 170), QRect(70, 200, 66, 410), QRect(136, 200, 60, 410),
          QRect(10, 190, 48, 48), QRect(15, 190, 50, 18)}},
    };
    for (const auto& r : rows) {
        const VideoLayout got = videoLayout(r.focus, r.clientBottom);
        EXPECT_EQ(got.video, r.expected.video);
        EXPECT_EQ(got.position, r.expected.position);
        EXPECT_EQ(got.volume, r.expected.volume);
        EXPECT_EQ(got.button, r.expected.button);
        EXPECT_EQ(got.timeLabel, r.expected.timeLabel);
    }
}

TEST(VideoControls, ToggleVolumeAndClipTables)
{
    // The button shows what the next press will do, so pausing switches it to the play pictures
    // and playing to the pause pictures. When stopped, a press changes neither the player, the
    // state nor the pictures.
    const struct {
        PauseState from;
        ToggleStep::Call call;
        PauseState to;
        ToggleStep::Pictures pictures;
    } toggles[] = {
        {PauseState::Playing, ToggleStep::Pause, PauseState::Paused, ToggleStep::PlayPictures},
        {PauseState::Paused, ToggleStep::Play, PauseState::Playing, ToggleStep::PausePictures},
        {PauseState::Stopped, ToggleStep::None, PauseState::Stopped, ToggleStep::Unchanged},
    };
    for (const auto& t : toggles) {
        const ToggleStep step = toggleStep(t.from);
        EXPECT_EQ(step.call, t.call);
        EXPECT_EQ(step.next, t.to);
        EXPECT_EQ(step.pictures, t.pictures);
    }
    // Levels run from -1000 to 0, and the percentage is (level + 1000) / 10 rounded down: -999
    // gives 0 and -1 gives 99. Levels below the range, such as -2000, end at 0.
    const std::pair<int, int> volumes[] = {{-1000, 0}, {-999, 0}, {-500, 50},
                                           {-1, 99},   {0, 100},  {-2000, 0}};
    for (const auto& [level, percent] : volumes)
        EXPECT_EQ(volumePercent(level), percent) << level;
    // Only the last suffix is cut, so Clip.AVI.bmp keeps its .AVI. A name with its own absolute
    // path ignores the folder, and a dot in the folder is not mistaken for a suffix.
    const struct {
        const char* folder;
        const char* name;
        const char* clip;
    } clips[] = {
        {"/pics", "Clip.AVI.bmp", "/pics/Clip.AVI"},
        {"/pics", "/other/a.b.mp4.bmp", "/other/a.b.mp4"},
        {"/x.y", "noext", "/x.y/noext"},
    };
    for (const auto& c : clips)
        EXPECT_EQ(clipOfThumbnail(QString::fromUtf8(c.folder), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.clip));
}

// The button, the sliders (press, drag, arrow keys, Home) and the end of a clip, through a
// player that records what it is told.
TEST(WallVideo, ControlsTellThePlayer)
{
    auto owned = std::make_unique<ScriptedPlayer>();
    // Kept to inspect and drive the player after the window has taken ownership.
    ScriptedPlayer* player = owned.get();
    Window w(std::move(owned));
    // The spy must exist before the start, because the signal is emitted during the call itself.
    QSignalSpy started(w.video, &WallVideo::playbackStarted);
    w.video->startClipPlayback(QStringLiteral("/films/Clip.AVI"), QRect(240, 90, 1440, 900));
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(player->loads, QStringList({"/films/Clip.AVI"}));
    EXPECT_EQ(player->state(), PlayState::Playing);
    EXPECT_EQ(player->volume, 100);
    EXPECT_EQ(player->geometry(), QRect(240, 90, 1440, 870));
    // Taller than the video alone: it runs from the top of the focus to the client bottom, 1080 -
    // 90 = 990, and so takes in the controls.
    EXPECT_EQ(w.video->videoRect(), QRect(240, 90, 1440, 990));
    for (int id : {kVideoWindowId, kPositionSliderId, kPlayButtonId, kVolumeSliderId})
        EXPECT_TRUE(GetDlgItem(&w.widget, id)->isVisible()) << id;
    // The time label is given its place but stays hidden during playback.
    EXPECT_FALSE(GetDlgItem(&w.widget, kTimeLabelId)->isVisible());
    EXPECT_EQ(GetDlgItem(&w.widget, kTimeLabelId)->geometry(), QRect(245, 960, 50, 18));
    EXPECT_TRUE(w.video->positionTimer().isActive());

    // The button: pause, play again.
    const std::pair<PauseState, PlayState> presses[] = {{PauseState::Paused, PlayState::Paused},
                                                        {PauseState::Playing, PlayState::Playing}};
    for (const auto& [pause, state] : presses) {
        QTest::mouseClick(w.video->button(), Qt::LeftButton);
        EXPECT_EQ(w.video->pauseState(), pause);
        EXPECT_EQ(player->state(), state);
    }

    CMySliderControl* position = w.video->positionSlider();
    // The scripted clip gets a 30 s range by hand, in milliseconds, so the expected seeks below
    // can be worked out.
    position->setRange(0, 30000);
    position->setValue(10000);
    position->setFocus();
    // The rows build on each other: from 10000 an arrow key moves by 1000, to 11000 and back, and
    // Home goes to 0.
    const struct {
        int key;
        qint64 seekMs;
    } keys[] = {{Qt::Key_Right, 11000}, {Qt::Key_Left, 10000}, {Qt::Key_Home, 0}};
    for (const auto& k : keys) {
        QTest::keyClick(position, Qt::Key(k.key));
        EXPECT_EQ(player->position(), k.seekMs) << k.key;
    }
    // A press puts the thumb under the pointer; a drag follows it.
    const QRect channel = position->channelRect();
    QTest::mousePress(position, Qt::LeftButton, {}, QPoint(channel.width() / 2, 5));
    // Half of the channel stands for half of 30000. The 600 ms of tolerance, 2 % of the range,
    // takes up the rounding between pixels and values.
    EXPECT_NEAR(double(player->position()), 15000.0, 600.0);
    // A move has no button of its own but reports the left one as held, which is what makes it a
    // drag. Three quarters of the width should give about 22500.
    QMouseEvent drag(QEvent::MouseMove, QPointF(position->width() * 3 / 4, 5),
                     position->mapToGlobal(QPointF(position->width() * 3 / 4, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(position, &drag);
    EXPECT_NEAR(double(player->position()), 22500.0, 600.0);
    QTest::mouseRelease(position, Qt::LeftButton, {}, QPoint(position->width() * 3 / 4, 5));
    // Position updates must still be running once the thumb is let go.
    EXPECT_TRUE(w.video->positionTimer().isActive());

    CMySliderControl* volume = w.video->volumeSlider();
    volume->setFocus();
    QTest::keyClick(volume, Qt::Key_Left);
    // One arrow key is worth 5 percent, counted from the full volume the clip started with.
    EXPECT_EQ(player->volume, 95);
    QTest::keyClick(volume, Qt::Key_Home);
    EXPECT_EQ(player->volume, 0);

    // The end of the clip starts it again from its beginning.
    player->setState(PlayState::Ended);
    EXPECT_EQ(player->loads, QStringList({"/films/Clip.AVI", "/films/Clip.AVI"}));
    EXPECT_EQ(player->state(), PlayState::Playing);

    w.video->startVideoStopThread();
    EXPECT_EQ(player->quits, 1);
    EXPECT_FALSE(w.video->stopInProgress()); // this player lets go at once
    EXPECT_EQ(w.video->pauseState(), PauseState::Stopped);
    for (int id : {kVideoWindowId, kPositionSliderId, kPlayButtonId, kVolumeSliderId})
        EXPECT_FALSE(GetDlgItem(&w.widget, id)->isVisible()) << id;
    EXPECT_FALSE(w.video->positionTimer().isActive());
    QTest::mouseClick(w.video->button(), Qt::LeftButton); // hidden, and stopped: nothing
    EXPECT_EQ(w.video->pauseState(), PauseState::Stopped);
}

// libmpv plays the clip: the position follows it, a seek moves it, its end starts it again and
// the stop lasts until the player has let it go.
TEST(WallVideo, PlaysThroughMpv)
{
    // The path is empty when ffmpeg could not make the clips, and the test then fails here, not
    // later in the player.
    const QString clips = videoclips::sharedClips();
    ASSERT_FALSE(clips.isEmpty());
    QTemporaryDir dir;
    const QString shortClip = dir.filePath(QStringLiteral("two.avi"));
    // Two seconds long, so its end is reached quickly.
    ASSERT_TRUE(videoclips::makeClip(shortClip, videoclips::Kind::AviMpeg4, 2));
    Window w(mpv());
    platform::video::Player* player = w.playerPtr;

    w.video->startClipPlayback(clips + QStringLiteral("/clip.AVI"), QRect(240, 90, 1440, 900));
    ASSERT_TRUE(testsupport::waitFor([&] { return player->state() == PlayState::Playing; }, 20000));
    // The slider's range has to follow the 30 s clip before a seek to 20000 fits in it. The limit
    // is a little under 30000, so the reported length need not be exact.
    ASSERT_TRUE(
        testsupport::waitFor([&] { return w.video->positionSlider()->maximum() > 29000; }, 10000));
    // Calls the scroll handler directly with a position in milliseconds, as a drag of the slider
    // to 20 s would.
    w.video->OnHScroll(QAbstractSlider::SliderMove, 20000, w.video->positionSlider());
    EXPECT_TRUE(
        testsupport::waitFor([&] { return w.video->positionSlider()->value() >= 20000; }, 10000))
        << w.video->positionSlider()->value();

    // Starts the second clip while the first is still loaded, with no stop in between.
    w.video->startClipPlayback(shortClip, QRect(240, 90, 1440, 900));
    qint64 highest = 0;
    const bool rewound = testsupport::waitFor(
        [&] {
            highest = std::max(highest, player->position());
            return highest > 1500 && player->state() == PlayState::Playing &&
                   player->position() < 1000 && player->source() == shortClip;
        },
        20000);
    EXPECT_TRUE(rewound) << "highest " << highest << " now " << player->position();

    QSignalSpy finished(w.video, &WallVideo::stopFinished);
    // Created after the earlier starts, so it counts only what happens from the stop onwards.
    QSignalSpy started(w.video, &WallVideo::playbackStarted);
    w.video->startVideoStopThread();
    // Unlike the scripted player, this one lets go later, so the stop is still under way when the
    // call returns.
    EXPECT_TRUE(w.video->stopInProgress());
    // A press while the clip is being let go starts nothing.
    EXPECT_FALSE(w.video->startClipPlayback(shortClip, QRect(240, 90, 1440, 900)));
    // The picture disappears at once, even though the player has not finished letting go.
    EXPECT_FALSE(player->isVisible());
    EXPECT_TRUE(testsupport::waitFor([&] { return finished.count() == 1; }, 10000));
    EXPECT_FALSE(w.video->stopInProgress());
    EXPECT_EQ(player->state(), PlayState::Ready);
    // Must come before the next start, which would be counted too. Zero shows that the refused
    // start emitted no signal.
    EXPECT_EQ(started.count(), 0);
    // Once stopFinished has come, the same window and player can be used again.
    EXPECT_TRUE(w.video->startClipPlayback(shortClip, QRect(240, 90, 1440, 900)));
    EXPECT_TRUE(testsupport::waitFor([&] { return player->state() == PlayState::Playing; }, 20000));
}
