// The station as a guest meets it, in each mode a setting selects: the real Tessaly on the X
// display with the synthetic camera, two guests in a row by real input events, and the
// pixels of what each guest's save left on disk.
#include "Ini.h"
#include "LocalFtpServer.h"
#include "QrDecode.h"
#include "SmallDisk.h"
#include "StationRun.h"
#include "SyntheticCamera.h"

#include <QElapsedTimer>
#include <QImageReader>

using testsupport::StationLayout;
using testsupport::StationRun;
using testsupport::waitFor;

namespace {

// The purple pen (button 1018): a colour no camera bar or frame comes close to.
constexpr QRgb kPurple = qRgb(96, 19, 173);
constexpr int kPurpleButton = 1018;

// Where the idle animation was drawn before it moved beside the template list: the list's
// place in the window's template before the window was scaled to the screen.
QRect formerIdlePlace()
{
    const QRect list = signing::DluToPixels(signing::FindControl(1019)->dlu);
    return QRect(list.left(), 0, list.width(), list.height());
}

// Share of the frame's opaque pixels (sampled) that the picture shows as the frame, the
// date stamp's corner left out.
double frameShare(const QImage& picture, const QImage& frame, QRect area)
{
    area &= picture.rect();
    const QRect stamp = SignSaver::stampArea(picture.size());
    int opaque = 0;
    int shown = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4) {
        for (int x = area.left(); x <= area.right(); x += 4) {
            const QRgb f = frame.pixel(x, y);
            if (qAlpha(f) < 255 || stamp.contains(x, y))
                continue;
            ++opaque;
            shown += testsupport::channelDistance(picture.pixel(x, y), f) <= 48;
        }
    }
    return opaque ? double(shown) / opaque : 1.0;
}

// Share of (sampled) pixels of `area` that differ between two screens.
double changedShare(const QImage& a, const QImage& b, QRect area)
{
    area &= a.rect() & b.rect();
    int changed = 0;
    int total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3) {
            ++total;
            changed += testsupport::channelDistance(a.pixel(x, y), b.pixel(x, y)) > 30;
        }
    }
    return total ? double(changed) / total : 0.0;
}

// Share of pixels of `area` that look like the idle animation's first frame drawn there.
double idleShare(const QImage& picture, QRect area)
{
    QImage idle = QImageReader(QStringLiteral(SUITE_DIR "/images/wedding/Gif/Normal.gif")).read();
    idle = idle.convertToFormat(QImage::Format_RGB32)
               .scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int same = 0;
    int total = 0;
    for (int y = 0; y < area.height(); y += 3) {
        for (int x = 0; x < area.width(); x += 3) {
            ++total;
            same += testsupport::channelDistance(picture.pixel(area.topLeft() + QPoint(x, y)),
                                                 idle.pixel(x, y)) <= 16;
        }
    }
    return total ? double(same) / total : 0.0;
}

struct Expect {
    bool camera = true;     // the camera's picture is in the photo
    bool plainPhoto = true; // a NoTemplate picture belongs to the sign-in
    QString frame;          // the frame template over the picture (empty: none)
};

// The line a guest writes: across the middle of the camera's hole, lower for each guest.
std::pair<QPoint, QPoint> lineFor(const QRect& hole, int guest)
{
    const int y = hole.center().y() - 60 + 120 * guest;
    return {QPoint(hole.left() + hole.width() / 5, y), QPoint(hole.right() - hole.width() / 5, y)};
}

// What one guest's save left on disk.
void checkSignIn(StationRun& run, const StationLayout& layout, int guest, const Expect& e,
                 std::pair<QPoint, QPoint> line)
{
    SCOPED_TRACE(testing::Message() << "guest " << guest + 1);
    const QStringList pictures = run.saved(storage::kWithTemplate);
    ASSERT_GT(pictures.size(), guest);
    const QImage picture = QImage(pictures[guest]).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), layout.saveZone.size());
    const QPoint zone = layout.saveZone.topLeft();

    EXPECT_GE(testsupport::inkShare(picture, line.first - zone, line.second - zone, kPurple), 0.8)
        << "the writing is not where it was written";
    if (e.camera) {
        EXPECT_GE(testsupport::cameraBarsSeen(picture, picture.rect()), 3)
            << "the camera's picture is not in the photo";
    }
    if (!e.frame.isEmpty()) {
        const QImage frame =
            QImage(platform::resolveCase(run.path(QString()), e.frame))
                .convertToFormat(QImage::Format_ARGB32)
                .scaled(layout.picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .copy(layout.saveZone);
        EXPECT_GE(frameShare(picture, frame, picture.rect()), 0.9) << "the frame is covered";
        EXPECT_GE(frameShare(picture, frame, formerIdlePlace()), 0.9) << "the idle animation";
    } else {
        EXPECT_LT(idleShare(picture, formerIdlePlace()), 0.3) << "the idle animation is saved";
    }
    // Thin red text over the moving camera bars loses some redness to the JPEG's colour
    // subsampling, depending on the bar under it.
    EXPECT_GE(testsupport::stampMatch(picture, StationRun::savedTime(pictures[guest])), 0.35)
        << "the date stamp";

    const QStringList plain = run.saved(storage::kNoTemplate);
    if (e.plainPhoto) {
        ASSERT_GT(plain.size(), guest);
        EXPECT_EQ(QFileInfo(plain[guest]).fileName(), QFileInfo(pictures[guest]).fileName());
        const QImage photo(plain[guest]);
        EXPECT_GE(
            testsupport::cameraBarsSeen(photo.convertToFormat(QImage::Format_RGB32), photo.rect()),
            5);
    } else {
        EXPECT_TRUE(plain.isEmpty());
    }
    const QStringList letters = run.saved(storage::kLetter);
    ASSERT_GT(letters.size(), guest);
    const QImage letter = QImage(letters[guest]).convertToFormat(QImage::Format_ARGB32);
    // The writing alone: across the middle, the line in the pen's colour.
    int inked = 0;
    for (int y = 0; y < letter.height(); ++y) {
        const QRgb p = letter.pixel(letter.width() / 2, y);
        inked += qAlpha(p) == 255 && testsupport::channelDistance(p, kPurple) <= 40;
    }
    EXPECT_GE(inked, 2);
}

// One guest of a mode with a photo button: photo, write, save.
void photoGuest(StationRun& run, const StationLayout& layout, int guest, const Expect& e)
{
    const QRect hole = layout.holes.at(size_t(guest) % layout.holes.size());
    const auto line = lineFor(hole, guest);
    ASSERT_TRUE(run.takePhoto(layout)) << "no photo for guest " << guest + 1;
    // Nothing moves over the frozen photo: the idle animation plays elsewhere.
    const QImage first = run.grab();
    QThread::msleep(400);
    EXPECT_LT(changedShare(first, run.grab(), formerIdlePlace()), 0.01) << "the idle animation";
    StationRun::nextSecond();
    StationRun::stroke(line.first, line.second);
    ASSERT_TRUE(run.save(layout)) << "no save for guest " << guest + 1;
    EXPECT_TRUE(waitFor([&] { return !run.photoKept(); })) << "temp.jpg outlives the sign-in";
    checkSignIn(run, layout, guest, e, line);
}

Expect framed(const StationLayout& layout, int guest)
{
    Expect e;
    e.frame = layout.templates.value(guest % layout.templates.size());
    return e;
}

// One guest on the page already taken: write, save, check, on to the next second.
void pageGuest(StationRun& run, const StationLayout& layout, int guest, const Expect& e)
{
    const auto line = lineFor(layout.holes.at(size_t(guest) % layout.holes.size()), guest);
    StationRun::stroke(line.first, line.second);
    ASSERT_TRUE(run.save(layout)) << "no save for guest " << guest + 1;
    checkSignIn(run, layout, guest, e, line);
    StationRun::nextSecond();
}

bool onDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// Waits until the popup menu at `menu` is drawn: two grabs in a row show the same dark text on
// its light face. `shot` gets the last screen.
bool menuDrawn(StationRun& run, const QRect& menu, QImage& shot)
{
    QImage drawn;
    return waitFor(
        [&] {
            shot = run.grab().convertToFormat(QImage::Format_RGB32);
            const QImage items = shot.copy(menu);
            int dark = 0;
            for (int y = 0; y < items.height(); ++y)
                for (int x = 0; x < items.width(); ++x)
                    dark += qGray(items.pixel(x, y)) < 200;
            const bool same = !items.isNull() && items == drawn && dark > 100 &&
                              dark < items.width() * items.height() / 2;
            drawn = items;
            return same;
        },
        15000);
}

// A template (the first unless told) over the picture area, as the frame shows it on the
// screen.
QImage frameOverPicture(const StationRun& run, const StationLayout& layout, int index = 0)
{
    // The station spells the folder "Template"; the suite holds "template".
    return QImage(platform::resolveCase(run.path(QString()), layout.templates.value(index)))
        .convertToFormat(QImage::Format_ARGB32)
        .scaled(layout.picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Share of (sampled) pixels of `area` in the window's own colour: where the camera's picture
// is missing from the picture area.
double bareShare(const QImage& picture, QRect area, QRgb bare)
{
    area &= picture.rect();
    int hits = 0;
    int total = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            ++total;
            hits += testsupport::channelDistance(picture.pixel(x, y), bare) <= 2;
        }
    }
    return total ? double(hits) / total : 1.0;
}

// The picture area once it stands still (a frozen photo); null when it never does.
QImage stillPicture(StationRun& run, const StationLayout& layout)
{
    QImage last = run.grab().copy(layout.picture);
    QImage still;
    waitFor(
        [&] {
            QThread::msleep(300);
            const QImage now = run.grab().copy(layout.picture);
            if (!now.isNull() && now == last)
                still = now;
            last = now;
            return !still.isNull();
        },
        15000);
    return still;
}

// Another program shows the hidden window, asking again until it stays shown for a second.
bool shownByAnotherProgram(StationRun& run, const StationLayout& layout)
{
    return waitFor(
        [&] {
            if (!StationRun::post(WM_SHOW_SIGN_WINDOW) ||
                !waitFor([&] { return run.windowShown(layout); }, 10000))
                return false;
            QThread::msleep(1000);
            return run.windowShown(layout);
        },
        30000);
}

// Clicks a template's row in the list (inside the list's visible part).
void clickTemplate(const StationLayout& layout, int index)
{
    const QRect row = layout.templateItems.at(size_t(index)) & layout.control(1019);
    StationRun::click(QPoint(row.left() + row.width() / 3, row.center().y()));
}

} // namespace

TEST(StationModes, Normal)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("[config]\nlargescreen=0\n");
    const StationLayout layout = run.probeLayout();
    ASSERT_EQ(layout.templates.size(), 2);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    StationRun::clickControl(layout, kPurpleButton);
    for (int guest = 0; guest < 2; ++guest)
        photoGuest(run, layout, guest, framed(layout, guest));
    EXPECT_EQ(run.boxes(), QStringList());
    EXPECT_TRUE(run.running());
}

TEST(StationModes, LargeScreen)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("[config]\nlargescreen=1\n");
    const StationLayout layout = run.probeLayout();
    // The picture area is where the layout put it, up to the panel.
    ASSERT_EQ(layout.picture, layout.control(1000));
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    // No strip of bare window between the frame and the panel: the columns left of the
    // panel show the frame's opaque border.
    const QImage frame = frameOverPicture(run, layout);
    const QImage shot = run.grab();
    const QRect rightEdge(layout.picture.right() - 60, 0, 60, layout.picture.height());
    EXPECT_GE(frameShare(shot, frame, rightEdge), 0.9);
    StationRun::clickControl(layout, kPurpleButton);
    for (int guest = 0; guest < 2; ++guest)
        photoGuest(run, layout, guest, framed(layout, guest));
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, LastPhoto)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("[config]\nLastPhoto=1\n");
    StationLayout layout = run.probeLayout();
    // The camera preview fills the picture area: that is where the photo comes from.
    layout.holes = {layout.picture};
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    StationRun::clickControl(layout, kPurpleButton);
    // The camera button shows the live picture; after a save it stays for the next guest.
    StationRun::clickControl(layout, 1095);
    QThread::msleep(800);
    Expect e;
    e.plainPhoto = true;
    for (int guest = 0; guest < 2; ++guest)
        photoGuest(run, layout, guest, e);
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, SignOnlyForEveryGuest)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("[config]\nAutoPhoto=1\n");
    const StationLayout layout = run.probeLayout();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    StationRun::clickControl(layout, kPurpleButton);
    // The page is frozen half a second after the window opens, and again after each save.
    QThread::msleep(1500);
    for (int guest = 0; guest < 2; ++guest) {
        Expect e = framed(layout, guest);
        e.camera = false;
        e.plainPhoto = false;
        ASSERT_NO_FATAL_FAILURE(pageGuest(run, layout, guest, e));
    }
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, HideAllWindowWaitsForTheShowMessage)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("[config]\nHideAllWindow=1\n");
    const StationLayout layout = run.probeLayout();
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(run.start());
    EXPECT_TRUE(waitFor([&] { return !run.windowShown(layout); }, 10000));
    waitFor([&] { return sinceStart.elapsed() > 5000; }, 10000);
    ASSERT_TRUE(run.running()) << "the station ended while hidden";
    EXPECT_FALSE(run.windowShown(layout));

    // Another program shows it.
    ASSERT_TRUE(StationRun::post(WM_SHOW_SIGN_WINDOW));
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 10000));
    StationRun::clickControl(layout, kPurpleButton);
    for (int guest = 0; guest < 2; ++guest)
        photoGuest(run, layout, guest, framed(layout, guest));

    // The return button hides it without asking; the station waits again.
    StationRun::clickControl(layout, 1066);
    EXPECT_TRUE(waitFor([&] { return !run.windowShown(layout); }, 10000));
    QThread::msleep(1500);
    EXPECT_TRUE(run.running());
    ASSERT_TRUE(StationRun::post(WM_SHOW_SIGN_WINDOW));
    EXPECT_TRUE(waitFor([&] { return run.windowShown(layout); }, 10000));
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, AHiddenSignOnlyStartTakesThePageWhenShown)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("[config]\nAutoPhoto=1\nHideAllWindow=1\n");
    const StationLayout layout = run.probeLayout();
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(run.start());
    // Hidden before sign-only's page was due; shown by another program long after.
    waitFor([&] { return sinceStart.elapsed() > 5000; }, 10000);
    ASSERT_TRUE(shownByAnotherProgram(run, layout));
    StationRun::clickControl(layout, kPurpleButton);
    for (int guest = 0; guest < 2; ++guest) {
        Expect e = framed(layout, guest);
        e.camera = false;
        e.plainPhoto = false;
        ASSERT_NO_FATAL_FAILURE(pageGuest(run, layout, guest, e));
    }

    // A guest writes across the frame and leaves by the return button: shown again, the
    // station shows the page with that writing, no live frame laid over it.
    const QRect hole = layout.holes.at(0);
    const int y = hole.center().y();
    const std::pair<QPoint, QPoint> across{QPoint(hole.left() / 4, y), QPoint(hole.left() + 40, y)};
    const QImage frame = frameOverPicture(run, layout, 0);
    int opaque = 0;
    for (int x = across.first.x(); x <= across.second.x(); ++x)
        opaque += qAlpha(frame.pixel(x, y)) == 255;
    ASSERT_GE(opaque, (across.second.x() - across.first.x()) / 2) << "the line misses the frame";
    const auto writingShown = [&] {
        return testsupport::inkShare(run.grab(), across.first, across.second, kPurple) >= 0.8;
    };
    StationRun::stroke(across.first, across.second);
    ASSERT_TRUE(waitFor(writingShown)) << "the writing is not on the screen";
    StationRun::clickControl(layout, 1066);
    ASSERT_TRUE(waitFor([&] { return !run.windowShown(layout); }, 10000));
    ASSERT_TRUE(StationRun::post(WM_SHOW_SIGN_WINDOW));
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 10000));
    EXPECT_TRUE(waitFor(writingShown)) << "the frame covers the writing";
    ASSERT_TRUE(run.save(layout));
    const QImage third =
        QImage(run.saved(storage::kWithTemplate).value(2)).convertToFormat(QImage::Format_RGB32);
    const QPoint zone = layout.saveZone.topLeft();
    EXPECT_GE(testsupport::inkShare(third, across.first - zone, across.second - zone, kPurple),
              0.8);
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, SignOnlySwitchedOnBringsAHiddenFrameBack)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("");
    const StationLayout layout = run.probeLayout();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    const QImage frame = frameOverPicture(run, layout);
    ASSERT_TRUE(waitFor([&] { return frameShare(run.grab(), frame, layout.picture) >= 0.9; }));
    StationRun::clickControl(layout, kPurpleButton);
    StationRun::clickControl(layout, 1006);
    ASSERT_TRUE(waitFor([&] { return frameShare(run.grab(), frame, layout.picture) < 0.5; }))
        << "the frame was not hidden";

    // F8: the page is frozen with the frame over the camera, and each guest writes on it.
    StationRun::key({"F8"});
    ASSERT_TRUE(waitFor([&] { return run.photoKept(); })) << "no page";
    const QImage page = stillPicture(run, layout);
    ASSERT_FALSE(page.isNull()) << "the page does not stand still";
    EXPECT_GE(frameShare(page, frame, page.rect()), 0.9) << "the page without its frame";
    StationRun::nextSecond();
    for (int guest = 0; guest < 2; ++guest)
        ASSERT_NO_FATAL_FAILURE(pageGuest(run, layout, guest, framed(layout, guest)));
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, SignOnlySwitchedOnDuringTheSaveAnimationTakesThePageAfterIt)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("");
    const StationLayout layout = run.probeLayout();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    StationRun::clickControl(layout, kPurpleButton);
    const auto first = lineFor(layout.holes.at(0), 0);
    ASSERT_TRUE(run.takePhoto(layout));
    StationRun::nextSecond();
    StationRun::stroke(first.first, first.second);
    ASSERT_TRUE(run.save(layout));
    // F8 while the save's animation covers the picture: the page follows the animation.
    StationRun::key({"F8"});
    EXPECT_TRUE(waitFor([&] { return run.photoKept(); })) << "no page";
    const QImage page = stillPicture(run, layout);
    ASSERT_FALSE(page.isNull()) << "the page does not stand still";
    EXPECT_GE(frameShare(page, frameOverPicture(run, layout, 1), page.rect()), 0.9)
        << "the page without the next frame";
    StationRun::nextSecond();
    checkSignIn(run, layout, 0, framed(layout, 0), first);
    for (int guest = 1; guest < 3; ++guest)
        ASSERT_NO_FATAL_FAILURE(pageGuest(run, layout, guest, framed(layout, guest)));
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, SignOnlyOnAFullDiskStillGivesThePage)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("");
    const StationLayout layout = run.probeLayout();
    // The storage root on a small disk of its own.
    testsupport::SmallTmpfs disk(8192);
    if (!disk.mounted)
        GTEST_SKIP() << "needs to mount a small disk (root)";
    const QString root = run.storageRoot().chopped(1);
    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(QFile::link(disk.dir.path(), root));
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    StationRun::clickControl(layout, kPurpleButton);

    // No room for the page's plain photo: the page is taken all the same.
    disk.fill();
    StationRun::key({"F8"});
    const QImage page = stillPicture(run, layout);
    ASSERT_FALSE(page.isNull()) << "no page";
    EXPECT_GE(frameShare(page, frameOverPicture(run, layout, 0), page.rect()), 0.9);
    EXPECT_FALSE(run.photoKept());

    // The guest writes; with room again the save keeps the sign-in, without a plain photo.
    StationRun::nextSecond();
    const auto line = lineFor(layout.holes.at(0), 0);
    StationRun::stroke(line.first, line.second);
    ASSERT_TRUE(QFile::remove(disk.dir.filePath(QStringLiteral(".filler"))));
    ASSERT_TRUE(run.save(layout));
    Expect e = framed(layout, 0);
    e.plainPhoto = false;
    checkSignIn(run, layout, 0, e, line);

    // The next guest's page has room for its plain photo again.
    StationRun::nextSecond();
    const auto next = lineFor(layout.holes.at(1), 1);
    StationRun::stroke(next.first, next.second);
    ASSERT_TRUE(run.save(layout));
    const QStringList pictures = run.saved(storage::kWithTemplate);
    ASSERT_EQ(pictures.size(), 2);
    const QImage second = QImage(pictures[1]).convertToFormat(QImage::Format_RGB32);
    const QPoint zone = layout.saveZone.topLeft();
    EXPECT_GE(testsupport::inkShare(second, next.first - zone, next.second - zone, kPurple), 0.8);
    const QStringList plain = run.saved(storage::kNoTemplate);
    ASSERT_EQ(plain.size(), 1);
    EXPECT_EQ(QFileInfo(plain[0]).fileName(), QFileInfo(pictures[1]).fileName());
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, AHiddenStationEndsOnSigtermThroughItsOwnClose)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("[config]\nHideAllWindow=1\n");
    const StationLayout layout = run.probeLayout();
    ASSERT_TRUE(run.start());
    // Shown by another program once it has hidden itself after opening.
    ASSERT_TRUE(shownByAnotherProgram(run, layout));
    // A guest picks the purple pen and leaves: the window hides again.
    StationRun::clickControl(layout, kPurpleButton);
    StationRun::clickControl(layout, 1066);
    ASSERT_TRUE(waitFor([&] { return !run.windowShown(layout); }, 10000));
    ASSERT_TRUE(run.running());

    // A logout or a shutdown: the station ends as its own exit ends it, keeping its pen.
    run.terminate();
    ASSERT_EQ(run.waitForExit(20000), 0) << "the hidden station did not end on SIGTERM";
    const platform::IniFile ini(run.path(QStringLiteral("Bin/config.ini")));
    EXPECT_EQ(ini.readInt(u"config", u"defaultColor"),
              qRed(kPurple) | qGreen(kPurple) << 8 | qBlue(kPurple) << 16);
    EXPECT_EQ(ini.readString(u"config", u"penType"), QStringLiteral("0"));
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, ASaveZoneIsNeverChosenOnTheLivePicture)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("");
    const StationLayout layout = run.probeLayout();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    StationRun::clickControl(layout, kPurpleButton);
    // The frame hidden, no photo: the menu's save-zone choice is clicked, then the picture
    // dragged over.
    StationRun::clickControl(layout, 1006);
    StationRun::click(layout.control(1013).center());
    StationRun::key({"r"});
    QRect menu;
    ASSERT_TRUE(waitFor([&] { return !(menu = run.menuOnScreen()).isNull(); }, 10000));
    QImage shot;
    ASSERT_TRUE(menuDrawn(run, menu, shot));
    constexpr int kSaveZoneItem = 8; // of the menu's fifteen rows
    StationRun::click(
        QPoint(menu.center().x(), menu.top() + menu.height() * (2 * kSaveZoneItem + 1) / 30));
    if (!run.menuOnScreen().isNull())
        StationRun::key({"Escape"});
    ASSERT_TRUE(waitFor([&] { return run.menuOnScreen().isNull(); }));
    const QPoint centre = layout.picture.center();
    StationRun::stroke(centre - QPoint(300, 200), centre + QPoint(300, 200));

    // The next guest writes and saves the whole picture, without a question.
    photoGuest(run, layout, 0, Expect{});
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, ADroppedPhotoLeavesTheFrameAsTheButtonSetIt)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("");
    const StationLayout layout = run.probeLayout();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    const QImage frame = frameOverPicture(run, layout);
    // Share of the frame the screen shows; -1 without a screen.
    const auto frameOnScreen = [&] {
        const QImage shot = run.grab();
        return shot.isNull() ? -1.0 : frameShare(shot, frame, layout.picture);
    };
    const auto frameHidden = [&] {
        const double share = frameOnScreen();
        return share >= 0 && share < 0.5;
    };
    ASSERT_TRUE(waitFor([&] { return frameOnScreen() >= 0.9; }));
    StationRun::clickControl(layout, 1006);
    ASSERT_TRUE(waitFor(frameHidden)) << "the frame was not hidden";

    // A photo, dropped again: the live picture comes back, still without its frame.
    ASSERT_TRUE(run.takePhoto(layout));
    StationRun::clickControl(layout, 1001);
    ASSERT_TRUE(waitFor([&] { return !run.photoKept(); }));
    QImage before = run.grab().copy(layout.picture);
    ASSERT_TRUE(waitFor([&] {
        const QImage now = run.grab().copy(layout.picture);
        const bool moved = changedShare(before, now, now.rect()) > 0.01;
        before = now;
        return moved;
    })) << "no live picture after the drop";
    EXPECT_TRUE(frameHidden()) << "the dropped photo brought the frame back";
    // The button shows it again at once.
    StationRun::clickControl(layout, 1006);
    EXPECT_TRUE(waitFor([&] { return frameOnScreen() >= 0.9; })) << "the frame did not come back";
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, AHiddenFrameLeavesTheCameraOnTheWholePicture)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("");
    const StationLayout layout = run.probeLayout();
    ASSERT_EQ(layout.templateItems.size(), 2u);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    const QImage frames[2] = {frameOverPicture(run, layout, 0), frameOverPicture(run, layout, 1)};
    const auto wholeCamera = [&](const QImage& picture) {
        return !picture.isNull() && bareShare(picture, layout.picture, layout.bare) < 0.02;
    };
    const auto frameHidden = [&](const QImage& picture, int shown) {
        return frameShare(picture, frames[shown], layout.picture) < 0.5;
    };
    ASSERT_TRUE(waitFor([&] { return frameShare(run.grab(), frames[0], layout.picture) >= 0.9; }));
    StationRun::clickControl(layout, 1006);
    ASSERT_TRUE(waitFor([&] { return wholeCamera(run.grab()); })) << "hiding the frame";

    // Two guests in a row; the second meets the picture as the first one's save left it,
    // with the next template.
    for (int guest = 0; guest < 2; ++guest) {
        SCOPED_TRACE(testing::Message() << "guest " << guest + 1);
        ASSERT_TRUE(run.takePhoto(layout));
        const QImage frozen = stillPicture(run, layout);
        ASSERT_FALSE(frozen.isNull()) << "the photo does not stand still";
        EXPECT_TRUE(wholeCamera(frozen)) << "the photo does not fill the picture";
        EXPECT_TRUE(frameHidden(frozen, guest)) << "the frame came back";
        StationRun::nextSecond();
        ASSERT_TRUE(run.save(layout));
        const QImage saved = QImage(run.saved(storage::kWithTemplate).value(guest))
                                 .convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(wholeCamera(saved)) << "a band without the camera in the saved picture";
    }

    // After the save's animation the live picture comes back without the frame; then a
    // template is picked from the list.
    ASSERT_TRUE(waitFor(
        [&] { return testsupport::cameraBarsSeen(run.grab(), layout.picture) >= 5; }, 15000));
    QImage shot = run.grab();
    EXPECT_TRUE(wholeCamera(shot)) << "the live picture after the saves";
    EXPECT_TRUE(frameHidden(shot, 0));
    clickTemplate(layout, 1);
    QThread::msleep(600);
    shot = run.grab();
    EXPECT_TRUE(wholeCamera(shot)) << "the live picture after a template was picked";
    EXPECT_TRUE(frameHidden(shot, 1));
    ASSERT_TRUE(run.takePhoto(layout));
    const QImage frozen = stillPicture(run, layout);
    EXPECT_TRUE(wholeCamera(frozen)) << "the photo after a template was picked";
    StationRun::nextSecond();
    ASSERT_TRUE(run.save(layout));
    const QImage saved =
        QImage(run.saved(storage::kWithTemplate).value(2)).convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(wholeCamera(saved)) << "the saved picture after a template was picked";

    // One press shows the frame again (the save went on to the first template).
    StationRun::clickControl(layout, 1006);
    EXPECT_TRUE(waitFor([&] { return frameShare(run.grab(), frames[0], layout.picture) >= 0.9; }))
        << "the frame did not come back";
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, ThePlainPhotoIsTheFrameFrozenOnTheScreen)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("");
    const StationLayout layout = run.probeLayout();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    // Without the frame the camera fills the picture area, so the frame counter that the
    // synthetic camera carries in its top band reads from the screen.
    StationRun::clickControl(layout, 1006);
    ASSERT_TRUE(waitFor([&] {
        const QImage shot = run.grab();
        return !shot.isNull() && bareShare(shot, layout.picture, layout.bare) < 0.02;
    }));

    // A photo often comes a frame or two after the last one painted: several photos in a row
    // (each dropped but the last, which is saved).
    constexpr int kPhotos = 8;
    for (int photo = 0; photo < kPhotos; ++photo) {
        SCOPED_TRACE(testing::Message() << "photo " << photo + 1);
        ASSERT_TRUE(run.takePhoto(layout));
        const QImage frozen = stillPicture(run, layout);
        ASSERT_FALSE(frozen.isNull()) << "the photo does not stand still";
        const std::optional<quint32> seen = platform::fake::SyntheticCamera::frameCounter(frozen);
        ASSERT_TRUE(seen.has_value()) << "no frame counter on the screen";
        const QImage plain(run.storageRoot() + storage::kTempPhoto);
        EXPECT_EQ(plain.size(), CCameraCapture::stationFrameSize(0, 0));
        EXPECT_EQ(platform::fake::SyntheticCamera::frameCounter(plain), seen)
            << "temp.jpg is another frame than the one frozen";
        StationRun::nextSecond();
        if (photo + 1 < kPhotos) {
            StationRun::clickControl(layout, 1001);
            ASSERT_TRUE(waitFor([&] { return !run.photoKept(); }));
            continue;
        }
        ASSERT_TRUE(run.save(layout));
        const QImage kept(run.saved(storage::kNoTemplate).value(0));
        EXPECT_EQ(kept.size(), CCameraCapture::stationFrameSize(0, 0));
        EXPECT_EQ(platform::fake::SyntheticCamera::frameCounter(kept), seen)
            << "the NoTemplate picture is another frame than the one frozen";
    }
    EXPECT_EQ(run.boxes(), QStringList());
}

TEST(StationModes, ClosingDuringAnUploadLetsItArriveWhole)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::LocalFtpServer server(QStringLiteral("slow"));
    ASSERT_GT(server.port, 0);
    StationRun run(QStringLiteral("[Additional]\nenableFTP=1\nurlFrontSide=http://x.cn/\n"
                                  "[FTP_Setting]\nftpurl=127.0.0.1\nport=%1\n"
                                  "[Credentials]\nuser=%2\npassword=%3\n")
                       .arg(server.port)
                       .arg(server.user, server.password)
                       .toUtf8());
    const StationLayout layout = run.probeLayout();
    ASSERT_TRUE(run.start(QStringLiteral("yes")));
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    // The station's own connection is up before the guest saves.
    ASSERT_TRUE(waitFor([&] { return server.loggedIn(); }, 15000));
    // The template list gives way to the QR hint: the idle animation plays in its place.
    const QRect list = layout.control(1019);
    const QRect idle(list.left(), 0, list.width(), list.height());
    const QImage before = run.grab();
    EXPECT_TRUE(waitFor([&] { return changedShare(before, run.grab(), idle) > 0.02; }, 15000))
        << "no idle animation beside the list";
    StationRun::clickControl(layout, kPurpleButton);
    ASSERT_TRUE(run.takePhoto(layout));
    StationRun::nextSecond();
    const auto line = lineFor(layout.holes.at(0), 0);
    StationRun::stroke(line.first, line.second);
    ASSERT_TRUE(run.save(layout));
    const QString picture = run.saved(storage::kWithTemplate).value(0);
    const QString uploadName = storage::uploadName(StationRun::savedTime(picture));

    // The guest's code, in the animation's place, until the guest leaves.
    EXPECT_TRUE(waitFor([&] {
        return testsupport::decodeQr(run.grab().copy(layout.control(1078))) ==
               std::optional<QByteArray>("http://x.cn/" + uploadName.toUtf8());
    }));

    // The guest leaves at once: the window closes, the upload goes on to its end.
    StationRun::clickControl(layout, 1066);
    EXPECT_TRUE(waitFor([&] { return !run.windowShown(layout); }, 10000));
    EXPECT_TRUE(run.running()) << "the station did not wait for the upload";
    EXPECT_EQ(run.waitForExit(90000), 0);
    const QString remote = server.home + u'/' + uploadName;
    EXPECT_EQ(testsupport::readFile(remote), testsupport::readFile(picture));
    EXPECT_EQ(run.boxes().size(), 1); // the return question
    checkSignIn(run, layout, 0, framed(layout, 0), line);
    EXPECT_EQ(run.saved(storage::kTwoCodeImg).size(), 1);
}

TEST(StationModes, RemoteKeyboard)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("[config]\ncontrol=1\n");
    const StationLayout layout = run.probeLayout();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    StationRun::clickControl(layout, kPurpleButton);
    for (int guest = 0; guest < 2; ++guest) {
        SCOPED_TRACE(testing::Message() << "guest " << guest + 1);
        const QRect hole = layout.holes.at(size_t(guest) % layout.holes.size());
        const auto line = lineFor(hole, guest);
        const std::pair<QPoint, QPoint> erased{line.first - QPoint(0, 100),
                                               line.second - QPoint(0, 100)};
        // G takes the photo (the previous guest's save animation may refuse it a moment).
        bool photo = false;
        for (int attempt = 0; attempt < 6 && !photo; ++attempt) {
            StationRun::key({"g"});
            photo = waitFor([&] { return run.photoKept(); }, 5000);
        }
        ASSERT_TRUE(photo);
        StationRun::nextSecond();
        // H clears what was written; a stray Esc or Enter of the remote changes nothing.
        StationRun::stroke(erased.first, erased.second);
        StationRun::key({"h", "Escape", "Return", "space"});
        StationRun::stroke(line.first, line.second);
        // J saves.
        const qsizetype before = run.saved(storage::kWithTemplate).size();
        StationRun::key({"j"});
        ASSERT_TRUE(
            waitFor([&] { return run.saved(storage::kWithTemplate).size() > before; }, 15000));
        checkSignIn(run, layout, guest, framed(layout, guest), line);
        const QImage picture = QImage(run.saved(storage::kWithTemplate).at(guest))
                                   .convertToFormat(QImage::Format_RGB32);
        const QPoint zone = layout.saveZone.topLeft();
        EXPECT_LT(
            testsupport::inkShare(picture, erased.first - zone, erased.second - zone, kPurple), 0.2)
            << "H left the writing";
    }
    EXPECT_EQ(run.boxes(), QStringList());
    EXPECT_TRUE(run.running());
}

TEST(StationModes, RemoteCommandFromAnotherProgramFreezesAPhoto)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("");
    const StationLayout layout = run.probeLayout();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    ASSERT_FALSE(run.photoKept());
    // Refused until the camera has delivered its first picture.
    bool photo = false;
    for (int attempt = 0; attempt < 6 && !photo; ++attempt) {
        ASSERT_TRUE(StationRun::post(WM_REMOTE_COMMAND, 3));
        photo = waitFor([&] { return run.photoKept(); }, 5000);
    }
    ASSERT_TRUE(photo);
    // Frozen: the frame is no longer a live layer, the picture stands still (the live camera
    // picture never does for half a second; the photo is kept a moment before it is shown).
    QImage a = run.grab().copy(layout.picture);
    EXPECT_TRUE(waitFor(
        [&] {
            QThread::msleep(500);
            const QImage b = run.grab().copy(layout.picture);
            const bool still = a == b;
            a = b;
            return still;
        },
        15000))
        << "the picture does not stand still";
    // An unknown code is answered in a box.
    ASSERT_TRUE(StationRun::post(WM_REMOTE_COMMAND, 28));
    EXPECT_TRUE(waitFor([&] { return run.boxes().size() == 1; }, 10000));
    EXPECT_TRUE(run.boxes().value(0).contains(QStringLiteral("未响应此消息")));
    EXPECT_TRUE(run.running());
}

TEST(StationModes, RightClickMenuOnScreen)
{
    if (!onDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("");
    const StationLayout layout = run.probeLayout();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));
    // The pointer away from where the menu opens, so no item is highlighted.
    StationRun::click(layout.control(1013).center());
    StationRun::key({"r"});
    QRect menu;
    ASSERT_TRUE(waitFor([&] { return !(menu = run.menuOnScreen()).isNull(); }, 10000));
    EXPECT_EQ(menu.topLeft(), layout.picture.topLeft() + QPoint(200, 200));
    QImage shot;
    EXPECT_TRUE(menuDrawn(run, menu, shot)) << "the menu was not drawn";
    shot.copy(menu.adjusted(-60, -60, 60, 60)).save(QStringLiteral("right-click-menu.png"));

    // Rows of text: every item readable as ink on the menu, the save-zone choice grey, check
    // marks on the time stamp and the menu item only.
    const QImage m = shot.copy(menu);
    const int textLeft = 28;
    struct Band {
        int top = 0;
        int bottom = 0;
        int darkest = 255;
        int ink = 0;
        int checkInk = 0;
    };
    std::vector<Band> bands;
    bool inBand = false;
    for (int y = 2; y < m.height() - 2; ++y) {
        int ink = 0;
        int darkest = 255;
        for (int x = textLeft; x < m.width() - 4; ++x) {
            const int g = qGray(m.pixel(x, y));
            ink += g < 200;
            darkest = std::min(darkest, g);
        }
        if (ink > 0) {
            if (!inBand)
                bands.push_back({y, y});
            inBand = true;
            Band& b = bands.back();
            b.bottom = y;
            b.ink += ink;
            b.darkest = std::min(b.darkest, darkest);
        } else {
            inBand = false;
        }
    }
    ASSERT_EQ(bands.size(), 15u);
    for (Band& b : bands) {
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = 3; x < textLeft - 4; ++x)
                b.checkInk += qGray(m.pixel(x, y)) < 128;
    }
    for (size_t i = 0; i < bands.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i + 1);
        EXPECT_GE(bands[i].bottom - bands[i].top, 8) << "text of a readable size";
        EXPECT_GE(bands[i].ink, 40);
        if (i == 8)
            EXPECT_GT(bands[i].darkest, 150) << "the save-zone choice is grey";
        else
            EXPECT_LT(bands[i].darkest, 100);
        EXPECT_EQ(bands[i].checkInk > 0, i == 2 || i == 14) << "check mark";
    }
    StationRun::key({"Escape"});
    EXPECT_TRUE(waitFor([&] { return run.menuOnScreen().isNull(); }));

    // Switched off in the file, the menu does not open any more.
    platform::IniFile(run.path(QStringLiteral("Bin/config.ini")))
        .writeInt(u"config", u"MaskPopMenu", 1);
    StationRun::key({"r"});
    QThread::msleep(1500);
    EXPECT_TRUE(run.menuOnScreen().isNull());
    EXPECT_TRUE(run.running());
}
