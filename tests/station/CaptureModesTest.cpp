/*
 * Drives the signing window with a set clock and recorded sounds and message boxes, and checks how
 * it moves between live picture, countdown, frozen photo and sign-only. One test runs a table of
 * scenarios: each has a config, steps, and the state wanted after each step, read back from the
 * window. The tests after it cover what the table can't hold, such as the pixels of a frozen
 * picture or a photo file that can't be written. A config is set before the window opens, and the
 * clock moves on before a press that should take a photo, because a press in an already used
 * second is refused.
 */
#include "CaptureModes.h"
#include "PictureChecks.h"
#include "SigningTestFixture.h"

#include <QTest>

#include <set>

using testsupport::waitFor;

TEST(CaptureModes, SameShotSecondComparesDayHourMinuteSecond)
{
    const QDateTime t(QDate(2026, 3, 7), QTime(10, 5, 30));
    EXPECT_TRUE(capture::SameShotSecond(t, t.addMSecs(400).addMSecs(-400)));
    EXPECT_TRUE(capture::SameShotSecond(
        t, QDateTime(QDate(2026, 4, 7), QTime(10, 5, 30)))); // month not compared
    // Sixty seconds on is 10:06:30: the second is still 30, so the minute alone tells the two
    // apart.
    EXPECT_FALSE(capture::SameShotSecond(t, t.addSecs(60)));
    EXPECT_FALSE(capture::SameShotSecond(t, t.addSecs(1)));
    EXPECT_FALSE(capture::SameShotSecond(t, t.addDays(1)));
}

namespace {

enum class Act {
    Photo,    // the photo button, then the 100 ms wait
    PhotoNow, // the photo button, no wait
    Clock,    // the clock moves to arg seconds after 9:00:00
    Wait,     // arg ms of events
    Return,   // the return button, the box answered by `answer`
    Camera,   // the camera button
    SignOnly, // sign-only toggled, then its wait
    Show,     // the window is shown again (from Halvex)
};

// The window state wanted after a step. In the int fields -1 leaves the item unchecked, 0 wants it
// false and 1 wants it true; a null text is unchecked too. A default Expect therefore passes
// whatever the window does.
struct Expect {
    int frozen = -1;
    int countdown = -1;
    int tempPhoto = -1;
    int overlayShown = -1;
    int previewShown = -1;
    int windowHidden = -1;
    int buttonsShown = -1; // the buttons sign-only hides
    const char* photoText = nullptr;
    const char* cameraText = nullptr;
};

struct Step {
    Act act;
    int arg = 0;
    Expect expect = {};
    platform::MsgAnswer answer = platform::MsgAnswer::No;
};

// One run of the window from opening to end. sounds must match in order and number, so a shutter
// sound too many fails as surely as a missing one.
struct Scenario {
    const char* name;
    QByteArray config;
    std::vector<Step> steps;
    QStringList sounds; // played over the whole scenario
    int boxes = 0;      // message boxes shown
    bool showFirst = false;
};

// Builds the table from a few named expectations. Variants start as copies, so a field set on the
// base after the copy does not reach the variant; complete a base before copying it.
std::vector<Scenario> scenarios()
{
    Expect frozen;
    frozen.frozen = 1;
    frozen.tempPhoto = 1;
    frozen.overlayShown = 0;
    frozen.photoText = "取消";
    Expect live;
    live.frozen = 0;
    live.tempPhoto = 0;
    live.overlayShown = 1;
    live.photoText = "拍照";
    Expect stillLive;
    stillLive.frozen = 0;
    Expect counting;
    counting.frozen = 0;
    counting.countdown = 1;
    Expect afterCount = frozen;
    afterCount.countdown = 0;
    // Hiding the window must also drop the photo. The overlay is left unchecked while the window
    // is away; shownAgain checks it after the return.
    Expect hidden = live;
    hidden.windowHidden = 1;
    hidden.overlayShown = -1;
    Expect shownAgain = live;
    shownAgain.windowHidden = 0;
    // Sign-only keeps the picture frozen and hides its buttons. Switching it off brings the
    // buttons back without unfreezing. signOnlyStart, for a window that starts in this mode, also
    // wants no temp photo.
    Expect signOnlyFrozen;
    signOnlyFrozen.frozen = 1;
    signOnlyFrozen.buttonsShown = 0;
    Expect signOnlyOff = signOnlyFrozen;
    signOnlyOff.buttonsShown = 1;
    Expect signOnlyStart = signOnlyFrozen;
    signOnlyStart.tempPhoto = 0;
    // In SameSecondRefusedNextMinuteTaken the clock shows 9:00:00, 9:00:30, then 9:01:30. The
    // press at opening is refused; at 9:00:30 one press takes a photo, the next drops it and a
    // third is refused. 9:01:30 shares the second but not the minute, so it is taken, which makes
    // two shutter sounds. In the countdown scenario two presses give one delaySound.wav and one
    // cap.wav, so the second press started nothing.
    return {
        {"PhotoTwiceDropsItAgain",
         "",
         {{Act::Clock, 5}, {Act::Photo, 0, frozen}, {Act::Photo, 0, live}},
         {"cap.wav"}},
        {"SameSecondRefusedNextMinuteTaken",
         "",
         {{Act::Photo, 0, stillLive}, // the window opened in this second
          {Act::Clock, 30},
          {Act::Photo, 0, frozen},
          {Act::Photo, 0, live},
          {Act::Photo, 0, stillLive},
          {Act::Clock, 90},
          {Act::Photo, 0, frozen}},
         {"cap.wav", "cap.wav"}},
        {"PressesDuringCountdownDoNothing",
         "[config]\ndelayPhoto=1\n",
         {{Act::Clock, 5},
          {Act::PhotoNow, 0, counting},
          {Act::PhotoNow, 0, counting},
          {Act::Wait, 6500, afterCount}},
         {"delaySound.wav", "cap.wav"}},
        {"ReturnAnsweredNoStillDropsThePhoto",
         "",
         {{Act::Clock, 5},
          {Act::Photo, 0, frozen},
          {Act::Return, 0, live, platform::MsgAnswer::No}},
         {"cap.wav"},
         1},
        {"HideAllWindowHidesWithoutAskingAndComesBackLive",
         "[config]\nHideAllWindow=1\n",
         {{Act::Clock, 5},
          {Act::Photo, 0, frozen},
          {Act::Return, 0, hidden},
          {Act::Show, 0, shownAgain}},
         {"cap.wav"},
         0,
         true},
        {"SignOnlyWhileFrozenKeepsThePhoto",
         "",
         {{Act::Clock, 5},
          {Act::Photo, 0, frozen},
          {Act::SignOnly, 0, signOnlyFrozen},
          {Act::PhotoNow, 0, signOnlyFrozen},
          {Act::SignOnly, 0, signOnlyOff},
          {Act::Photo, 0, live}},
         {"cap.wav"}},
        {"AutoPhotoStartsSignOnlySilentlyWithoutCamera",
         "[config]\nAutoPhoto=1\n",
         {{Act::Wait, 1500, signOnlyStart}},
         {}},
    };
}

} // namespace

TEST_F(SigningFixture, ModeStateMachine)
{
    // The scenarios share one test body, so what the last one left has to be reset: the countdown
    // flag is a global and the recorders keep their lists. The clock is set before open() because
    // the first refused press relies on the opening second.
    for (const Scenario& sc : scenarios()) {
        SCOPED_TRACE(sc.name);
        config(sc.config);
        at(9, 0, 0);
        g_countdownRunning = false;
        sounds->played.clear();
        boxes->shown.clear();
        auto dlg = open();
        if (sc.showFirst) {
            dlg->show();
            // HideAllWindow hides the window a moment after it opens; the first step comes
            // after that, once the show message has brought it back, however slow the machine.
            if (sc.config.contains("HideAllWindow=1")) {
                ASSERT_TRUE(waitFor([&] { return dlg->isHidden(); }));
                EXPECT_EQ(dlg->OnShowSignWindow(), 0);
            }
            // A photo needs the camera's first picture.
            ASSERT_TRUE(waitFor([&] { return !dlg->m_camera->screenFrame().isNull(); }));
        }
        const QString temp = dlg->m_tempPhotoPath;
        // The whole expected state at once, for the steps whose change comes from a timer.
        const auto holds = [&](const Expect& e) {
            bool buttons = true;
            for (int id : {1019, 1001, 1006, 1016, 1071, 1007})
                buttons &=
                    e.buttonsShown < 0 || !dlg->Control(id)->isHidden() == (e.buttonsShown == 1);
            // A frozen picture also pauses the live state, except in last-photo mode, where
            // IsLivePaused(0) must be false whether the picture is frozen or not.
            return (e.frozen < 0 || (dlg->m_photoFrozen == (e.frozen == 1) &&
                                     dlg->m_liveState.IsLivePaused(0) ==
                                         (e.frozen == 1 && !dlg->m_lastPhotoMode))) &&
                   (e.countdown < 0 || g_countdownRunning.load() == (e.countdown == 1)) &&
                   (e.tempPhoto < 0 || QFile::exists(temp) == (e.tempPhoto == 1)) &&
                   (e.overlayShown < 0 || (!dlg->m_overlay->isHidden() == (e.overlayShown == 1) &&
                                           !dlg->m_picture->isHidden() == (e.overlayShown == 1))) &&
                   (e.previewShown < 0 || !dlg->m_preview->isHidden() == (e.previewShown == 1)) &&
                   (e.windowHidden < 0 || dlg->isHidden() == (e.windowHidden == 1)) && buttons &&
                   (!e.photoText || dlg->Button(1001)->text() == QString::fromUtf8(e.photoText)) &&
                   (!e.cameraText || dlg->Button(1095)->text() == QString::fromUtf8(e.cameraText));
        };
        for (size_t i = 0; i < sc.steps.size(); ++i) {
            const Step& s = sc.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i);
            switch (s.act) {
            case Act::Photo:
                // A photo that should come is awaited by its flag. For a refused press the flag is
                // false from the start and a wait on it would end at once, so 160 ms pass instead,
                // longer than the button's 100 ms.
                dlg->OnPhotoButton();
                // The photo is taken a moment after the press.
                if (s.expect.frozen == 1)
                    waitFor([&] { return dlg->m_photoFrozen; });
                else
                    QTest::qWait(160);
                break;
            case Act::PhotoNow:
                dlg->OnPhotoButton();
                break;
            case Act::Clock:
                // Splits the argument into minute and second: 90 gives 9:01:30. From 3600 on the
                // minute would reach 60, which is no valid time.
                at(9, s.arg / 60, s.arg % 60);
                break;
            case Act::Wait:
                // The wait passes; a timer due in it may still be late on a busy machine.
                QTest::qWait(s.arg);
                // The result is not checked here: if the state does not arrive, the checks below
                // fail and name the field.
                waitFor([&] { return holds(s.expect); });
                break;
            case Act::Return:
                // Must be in place before the press, as the question is asked and answered within
                // OnReturnButton().
                boxes->answers = {s.answer};
                dlg->OnReturnButton();
                break;
            case Act::Camera:
                dlg->OnCameraButton();
                break;
            case Act::SignOnly:
                dlg->ToggleSignOnly();
                // A fixed wait comes first because holds() checks only the fields set in the step,
                // and these may match before the toggle's delayed work is done.
                QTest::qWait(360);
                waitFor([&] { return holds(s.expect); });
                break;
            case Act::Show:
                EXPECT_EQ(dlg->OnShowSignWindow(), 0);
                break;
            }
            // The same rules as in holds(), field by field, so that a failure names the item. A
            // rule changed in one place must be changed in the other.
            const Expect& e = s.expect;
            if (e.frozen >= 0) {
                EXPECT_EQ(dlg->m_photoFrozen, e.frozen == 1);
                EXPECT_EQ(dlg->m_liveState.IsLivePaused(0), e.frozen == 1 && !dlg->m_lastPhotoMode);
            }
            if (e.countdown >= 0) {
                EXPECT_EQ(g_countdownRunning.load(), e.countdown == 1);
            }
            if (e.tempPhoto >= 0) {
                EXPECT_EQ(QFile::exists(temp), e.tempPhoto == 1);
            }
            if (e.overlayShown >= 0) {
                EXPECT_EQ(!dlg->m_overlay->isHidden(), e.overlayShown == 1);
                EXPECT_EQ(!dlg->m_picture->isHidden(), e.overlayShown == 1);
            }
            if (e.previewShown >= 0) {
                EXPECT_EQ(!dlg->m_preview->isHidden(), e.previewShown == 1);
            }
            if (e.windowHidden >= 0) {
                EXPECT_EQ(dlg->isHidden(), e.windowHidden == 1);
            }
            if (e.buttonsShown >= 0) {
                for (int id : {1019, 1001, 1006, 1016, 1071, 1007})
                    EXPECT_EQ(!dlg->Control(id)->isHidden(), e.buttonsShown == 1) << id;
            }
            if (e.photoText) {
                EXPECT_EQ(dlg->Button(1001)->text(), QString::fromUtf8(e.photoText));
            }
            if (e.cameraText) {
                EXPECT_EQ(dlg->Button(1095)->text(), QString::fromUtf8(e.cameraText));
            }
        }
        EXPECT_EQ(played(), sc.sounds);
        EXPECT_EQ(boxes->shown.size(), sc.boxes);
        // Nothing else ended the window.
        EXPECT_NE(dlg->result(), int(QDialog::Accepted));
        // Answering Yes to the return question would drop the camera and accept the dialog; no
        // scenario does that, so the camera must still be there.
        EXPECT_TRUE(dlg->m_camera != nullptr);
    }
}

// The other answer to the return question: Yes removes temp.jpg, releases the camera and ends the
// dialog as accepted. A photo is taken first so that there is a file to remove.
TEST_F(SigningFixture, ReturnAnsweredYesEndsTheWindowAndDropsTheCamera)
{
    auto dlg = open();
    at(9, 0, 5);
    const QString temp = dlg->m_tempPhotoPath;
    dlg->TakePhoto();
    ASSERT_TRUE(dlg->m_photoFrozen);
    ASSERT_TRUE(QFile::exists(temp)) << "the camera frame is kept as temp.jpg";
    EXPECT_FALSE(QImage(temp).isNull());
    boxes->answers = {platform::MsgAnswer::Yes};
    dlg->OnReturnButton();
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("tips"));
    EXPECT_EQ(boxes->shown[0].text, GetLanStr(40));
    EXPECT_EQ(boxes->shown[0].buttons, platform::MsgButtons::YesNo);
    EXPECT_EQ(dlg->m_camera, nullptr);
    EXPECT_EQ(dlg->result(), int(QDialog::Accepted));
    EXPECT_FALSE(QFile::exists(temp));
}

// Compares the frozen picture with a render of the window made just before the press. The frame
// must match exactly at one point; the camera area is judged by its variety of colours, because
// the live picture may change between the render and the photo.
TEST_F(SigningFixture, FrozenPictureHoldsTheLiveLayersAndOverlayPressTakesThePhoto)
{
    auto dlg = open();
    dlg->show();
    ASSERT_TRUE(waitFor([&] { return !dlg->m_camera->screenFrame().isNull(); }));
    at(9, 0, 5);
    // A press on the frame's opaque part is the photo button.
    const QRect hole(dlg->m_templates[0].left, dlg->m_templates[0].top,
                     dlg->m_templates[0].right - dlg->m_templates[0].left,
                     dlg->m_templates[0].bottom - dlg->m_templates[0].top);
    QPoint onFrame(5, 5);
    // The signal is emitted by hand below, so this line is what checks that the point lies on a
    // part of the overlay that takes presses.
    ASSERT_TRUE(dlg->m_overlay->HitsLayer(onFrame));
    // The image has the size of the picture area and the render starts at its top left, so a point
    // means the same place here and in m_penDC.
    QImage expected(dlg->m_pictureRect.size(), QImage::Format_ARGB32_Premultiplied);
    dlg->render(&expected, QPoint(), QRegion(dlg->m_pictureRect));
    emit dlg->m_overlay->framePressed();
    ASSERT_TRUE(waitFor([&] { return dlg->m_photoFrozen; }));
    // The frozen picture is the window's picture area as it was shown: frame and camera.
    const QImage frozen = dlg->m_penDC.convertToFormat(QImage::Format_RGB32);
    const QImage shown = expected.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(frozen.pixel(onFrame), shown.pixel(onFrame));
    // The camera picture shows through the hole: not one plain colour.
    const QImage inHole = frozen.copy(hole);
    // Samples every seventh pixel both ways; a hole filled with one colour would leave a single
    // entry in the set.
    std::set<QRgb> colours;
    for (int y = 0; y < inHole.height(); y += 7)
        for (int x = 0; x < inHole.width(); x += 7)
            colours.insert(inHole.pixel(x, y));
    EXPECT_GT(colours.size(), 10u);
}

// A press made before the camera has a picture is kept, and the photo follows once the first one
// arrives. Both the frozen picture and temp.jpg must then show the camera's bars.
TEST_F(SigningFixture, APhotoPressedBeforeTheFirstCameraPictureTakesThatPicture)
{
    auto dlg = open();
    dlg->show();
    at(9, 0, 5);
    ASSERT_FALSE(dlg->m_camera->isShowingFrame());
    dlg->OnPhotoButton();
    EXPECT_FALSE(dlg->m_photoFrozen) << "a photo of nothing";
    ASSERT_TRUE(waitFor([&] { return dlg->m_photoFrozen; }));
    // The template's right and bottom count as exclusive edges: left 100 and right 300 would give
    // a hole 200 wide.
    const QRect hole(dlg->m_templates[0].left, dlg->m_templates[0].top,
                     dlg->m_templates[0].right - dlg->m_templates[0].left,
                     dlg->m_templates[0].bottom - dlg->m_templates[0].top);
    EXPECT_GE(testsupport::cameraBarsSeen(dlg->m_penDC, hole), 4);
    const QImage photo(dlg->m_tempPhotoPath);
    EXPECT_GE(testsupport::cameraBarsSeen(photo, photo.rect()), 4);
}

TEST_F(SigningFixture, DelayToggleAndMissingCameraFreezeSafely)
{
    auto dlg = open();
    dlg->ToggleDelayPhoto();
    dlg->ToggleDelayPhoto();
    ASSERT_EQ(boxes->shown.size(), 2);
    EXPECT_EQ(boxes->shown[0].text, GetLanStr(109));
    EXPECT_EQ(boxes->shown[1].text, GetLanStr(110));
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("Tips"));
    EXPECT_EQ(dlg->m_delayPhoto, 0);

    // Without a camera the picture still freezes and no temp photo is written.
    dlg->m_camera.reset();
    at(9, 0, 7);
    dlg->TakePhoto();
    EXPECT_TRUE(dlg->m_photoFrozen);
    EXPECT_FALSE(QFile::exists(dlg->m_tempPhotoPath));
    EXPECT_FALSE(dlg->m_penDC.isNull());
}

// In last-photo mode m_photoFrozen is also true on the blank start page, so the flag alone does
// not mean that a photo was taken; counting camera bars tells the two apart. The camera button
// leads from blank to live and, after the save, from live back to blank.
TEST_F(SigningFixture, LastPhotoFreezesTheCameraPictureAndKeepsItInTheSave)
{
    config("[config]\nLastPhoto=1\n");
    auto dlg = open();
    dlg->show();
    // A blank page first, the camera preview hidden.
    ASSERT_TRUE(dlg->m_photoFrozen);
    EXPECT_TRUE(dlg->m_preview->isHidden());
    const QImage blank = dlg->m_penDC.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(testsupport::cameraBarsSeen(blank, blank.rect()), 0);

    // The camera button shows the live picture; the photo freezes it, preview and all.
    dlg->OnCameraButton();
    EXPECT_FALSE(dlg->m_photoFrozen);
    EXPECT_EQ(dlg->Button(1095)->text(), QStringLiteral("隐藏摄像头"));
    ASSERT_TRUE(waitFor([&] { return !dlg->m_camera->screenFrame().isNull(); }));
    QTest::qWait(100);
    at(9, 0, 5);
    dlg->OnPhotoButton();
    // No wait here: in this mode the press has to freeze the picture before OnPhotoButton()
    // returns.
    ASSERT_TRUE(dlg->m_photoFrozen);
    EXPECT_TRUE(dlg->m_preview->isHidden());
    const QImage frozen = dlg->m_penDC.convertToFormat(QImage::Format_RGB32);
    EXPECT_GE(testsupport::cameraBarsSeen(frozen, dlg->m_preview->geometry()), 5)
        << "the photo lost the camera picture";
    // m_penDC could hold the photo while the window paints something else, so what the window
    // draws is checked apart from it.
    EXPECT_GE(testsupport::cameraBarsSeen(
                  dlg->grab(dlg->m_pictureRect).toImage().convertToFormat(QImage::Format_RGB32),
                  dlg->m_pictureRect),
              5)
        << "the window shows no photo";

    // The save holds it; the next guest finds the camera shown again.
    at(9, 0, 7);
    ASSERT_TRUE(dlg->SaveSignedPhoto());
    const QImage saved(dlg->m_lastPicturePath);
    EXPECT_GE(
        testsupport::cameraBarsSeen(saved.convertToFormat(QImage::Format_RGB32), saved.rect()), 5);
    EXPECT_FALSE(dlg->m_photoFrozen);
    EXPECT_FALSE(dlg->m_preview->isHidden());

    // The camera button again: back to the blank page.
    dlg->OnCameraButton();
    EXPECT_TRUE(dlg->m_photoFrozen);
    EXPECT_EQ(dlg->Button(1095)->text(), QStringLiteral("摄像头"));
    EXPECT_EQ(dlg->m_penDC.convertToFormat(QImage::Format_RGB32), blank);
}

// Makes the write of temp.jpg fail and checks that the press leaves nothing half done: one box, a
// log entry with the path, no shutter sound, and the live picture and button text as before. The
// last part shows that a later press still works.
TEST_F(SigningFixture, APhotoThatCannotBeKeptIsReportedAndTheLivePictureStays)
{
    auto dlg = open();
    dlg->show();
    ASSERT_TRUE(waitFor([&] { return !dlg->m_camera->screenFrame().isNull(); }));
    // A file stands where the storage folder was: temp.jpg cannot be written.
    const QString blocked = disk.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(testsupport::writeFile(blocked, "x"));
    const QString temp = dlg->m_tempPhotoPath;
    dlg->m_tempPhotoPath = blocked + QStringLiteral("/temp.jpg");
    at(9, 0, 5);
    {
        testsupport::LogCapture log;
        dlg->OnPhotoButton();
        EXPECT_TRUE(waitFor([&] { return log.text().contains(dlg->m_tempPhotoPath); }))
            << log.text();
    }
    EXPECT_FALSE(dlg->m_photoFrozen);
    EXPECT_FALSE(dlg->m_overlay->isHidden());
    EXPECT_FALSE(dlg->m_picture->isHidden());
    EXPECT_EQ(dlg->Button(1001)->text(), QStringLiteral("拍照"));
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].text, CTessalyDlg::kPhotoNotKeptText);
    EXPECT_TRUE(played().isEmpty()) << "no shutter for a photo not taken";

    // With room again the next press takes it.
    dlg->m_tempPhotoPath = temp;
    at(9, 0, 7);
    dlg->OnPhotoButton();
    EXPECT_TRUE(waitFor([&] { return dlg->m_photoFrozen; }));
    EXPECT_FALSE(QImage(temp).isNull());
}
