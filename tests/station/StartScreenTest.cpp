// The station on a real X display (Xvfb), driven by real pointer and key events: the start
// window with two guests signing in from it and its settings window, and the video loop
// playing in its frame (the order of the videos and their wrap are checked offscreen, where
// no screen grab can miss a clip).
#include "ClipWriter.h"
#include "ScreenGrab.h"
#include "SigningLayout.h"
#include "StartLayout.h"
#include "TestSupport.h"
#include "VideoHole.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

using testsupport::clickAt;
using testsupport::colourDistance;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

constexpr QSize kScreen(1920, 1080);

QImage scaledPicture(const QString& path, QSize size)
{
    return QImage(path)
        .convertToFormat(QImage::Format_ARGB32)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

struct StationOnScreen : ::testing::Test {
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QString boxes = suite.filePath(QStringLiteral("boxes.log"));
    QProcess station;
    int shot = 0;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
        for (const char* dir : {"Bin", "template", "Data/签到照片", "vedio"})
            QDir(suite.path()).mkpath(QString::fromUtf8(dir));
        for (const char* f : {"Tessaly", "Bin/language.ini", "template/1.png"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/") + QLatin1String(f),
                                    suite.filePath(QLatin1String(f))));
        QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));
    }
    void TearDown() override
    {
        if (station.state() != QProcess::NotRunning) {
            station.terminate();
            if (!station.waitForFinished(5000))
                station.kill();
            station.waitForFinished();
        }
    }
    void run(const QByteArray& config, const QString& answers)
    {
        ASSERT_TRUE(writeFile(suite.filePath(QStringLiteral("Bin/config.ini")),
                              config + "[STORAGEPATH]\nLastPath=Data/签到照片/\n"));
        QProcessEnvironment env = testsupport::onDisplay();
        env.insert(QStringLiteral("SUITE_CAMERA"), QStringLiteral("synthetic"));
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
        env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("none"));
        env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), boxes);
        env.insert(QStringLiteral("SUITE_MSGBOX_ANSWERS"), answers);
        station.setProcessEnvironment(env);
        station.start(suite.filePath(QStringLiteral("Tessaly")), {});
        ASSERT_TRUE(station.waitForStarted());
    }
    QImage grab()
    {
        return testsupport::grabDisplay(
            suite.filePath(QStringLiteral("shot%1.png").arg(shot++ % 2)));
    }
    // Waits until the display shows `colour` at `p` (within `tolerance`).
    bool showsAt(QPoint p, QRgb colour, int timeoutMs = 20000, int tolerance = 24)
    {
        return waitFor(
            [&] {
                const QImage s = grab();
                return !s.isNull() && colourDistance(s.pixel(p), colour) <= tolerance;
            },
            timeoutMs);
    }
    int savedPictures() const
    {
        int n = 0;
        QDirIterator it(suite.filePath(QStringLiteral("Data/签到照片/Storage")), {"*.jpg"},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            n += it.next().contains(QStringLiteral("/WithTemplate/"));
        return n;
    }
};

} // namespace

TEST_F(StationOnScreen, StartWindowShowsItsFacesAndTwoGuestsSignInFromIt)
{
    // The shipped dwell time and zoom margin: the settings window has nothing to object to.
    run("[config]\nshowstart=1\n[connect]\ntime=5\npercent=10\n", QStringLiteral("yes,yes,yes"));
    const QString wedding = suite.filePath(QStringLiteral("images/wedding/"));
    const QImage background = scaledPicture(wedding + QStringLiteral("background.jpg"), kScreen);
    const QPoint free(960, 1040); // background, below the buttons
    ASSERT_TRUE(showsAt(free, background.pixel(free))) << "the start window did not appear";

    // Every face that exists, in its button's scaled rectangle.
    const QImage screen = grab();
    for (const startwindow::ButtonSpec& b : startwindow::Buttons()) {
        const QRect r = startwindow::ScreenRect(b.id, kScreen);
        const QString facePath =
            wedding + QStringLiteral("MainWindow/") + QString::fromUtf8(b.face);
        if (!b.visible || !QFile::exists(facePath)) {
            EXPECT_LE(colourDistance(screen.pixel(r.center()), background.pixel(r.center())), 24)
                << b.id << " should be hidden";
            continue;
        }
        const QImage face = scaledPicture(facePath, r.size());
        for (QPoint at :
             {QPoint(r.width() / 2, r.height() / 4), QPoint(r.width() / 4, r.height() / 2),
              QPoint(r.width() * 3 / 4, r.height() * 3 / 4)})
            EXPECT_LE(colourDistance(screen.pixel(r.topLeft() + at), face.pixel(at)), 40)
                << b.id << " at " << at.x() << "," << at.y();
    }

    // Two guests: the photo button opens a new signing window; photo, save, return.
    const QImage frame = scaledPicture(suite.filePath(QStringLiteral("template/1.png")),
                                       signing::PictureRect(kScreen).size());
    const QPoint border(130, 540);
    for (int guest = 1; guest <= 2; ++guest) {
        clickAt(startwindow::ScreenRect(1, kScreen).center());
        ASSERT_TRUE(showsAt(border, frame.pixel(border)))
            << "no signing window for guest " << guest;
        // The camera starts after the window shows: a photo is refused until its first
        // picture, so the button is pressed again until the photo is kept.
        const QString photo = suite.filePath(QStringLiteral("Data/签到照片/temp.jpg"));
        ASSERT_TRUE(waitFor([&] { return !QFile::exists(photo); }));
        bool kept = false;
        for (int attempt = 0; attempt < 6 && !kept; ++attempt) {
            clickAt(signing::ControlRect(1001, kScreen).center());
            kept = waitFor([&] { return QFile::exists(photo); }, 5000);
        }
        ASSERT_TRUE(kept) << "no photo for guest " << guest;
        waitFor([] { return false; }, 1500); // a save needs a new second
        clickAt(signing::ControlRect(1002, kScreen).center());
        ASSERT_TRUE(waitFor([&] { return savedPictures() == guest; }, 15000))
            << guest << testsupport::readFile(boxes).toStdString()
            << station.readAllStandardError().toStdString();
        clickAt(signing::ControlRect(1066, kScreen).center());
        ASSERT_TRUE(showsAt(free, background.pixel(free))) << "back to the start window " << guest;
    }

    // The management button, and key A half a second later, open the settings window above
    // the start window; its close box closes it and the start window takes input again.
    const auto windows = [&] {
        return testsupport::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--pid"), QString::number(station.processId())})
            .split(u'\n', Qt::SkipEmptyParts);
    };
    const QStringList startWindow = windows();
    ASSERT_EQ(startWindow.size(), 1);
    const auto settingsOpenAndClose = [&] {
        QStringList opened;
        if (!waitFor(
                [&] {
                    opened = windows();
                    return opened.size() > 1;
                },
                15000))
            return false;
        for (const QString& w : opened)
            if (!startWindow.contains(w))
                QProcess::execute(QStringLiteral(CLOSE_WINDOW), {QStringLiteral("--window"), w});
        return waitFor([&] { return windows() == startWindow; }, 15000);
    };
    clickAt(startwindow::ScreenRect(5, kScreen).center());
    ASSERT_TRUE(settingsOpenAndClose()) << "the management button";
    testsupport::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), startWindow[0]});
    testsupport::xdotool({QStringLiteral("key"), QStringLiteral("a")});
    ASSERT_TRUE(settingsOpenAndClose()) << "key A";

    // The unmarked corner asks before the station ends.
    clickAt(QPoint(40, 40));
    ASSERT_TRUE(station.waitForFinished(15000));
    EXPECT_EQ(station.exitCode(), 0);
    const QStringList asked =
        QString::fromUtf8(testsupport::readFile(boxes)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(asked.size(), 3) << asked.join(u'|');
    EXPECT_TRUE(asked[2].startsWith(QStringLiteral("Tips\t是否确认退出?\tyes,no\tyes")))
        << asked[2];
    EXPECT_EQ(station.readAllStandardError(), QByteArray()) << "warnings on stderr";
}

TEST_F(StationOnScreen, AHiddenSigningWindowHoldsTheStartWindowUntilTheSessionEnds)
{
    const QByteArray config = "[config]\nshowstart=1\nHideAllWindow=1\n";
    run(config, QString());
    const QImage background =
        scaledPicture(suite.filePath(QStringLiteral("images/wedding/background.jpg")), kScreen);
    const QPoint free(960, 1040);
    ASSERT_TRUE(showsAt(free, background.pixel(free))) << "the start window did not appear";
    // The station's windows: all of them (hidden ones too), or the visible ones.
    const auto windows = [&](bool visibleOnly) {
        QStringList args{"search", "--pid", QString::number(station.processId())};
        if (visibleOnly)
            args.insert(1, QStringLiteral("--onlyvisible"));
        return testsupport::xdotool(args).split(u'\n', Qt::SkipEmptyParts);
    };
    const QStringList startWindow = windows(true);
    ASSERT_EQ(startWindow.size(), 1);

    // The photo button opens a signing window, which hides itself: the start window is seen.
    const qsizetype before = windows(false).size();
    clickAt(startwindow::ScreenRect(1, kScreen).center());
    ASSERT_TRUE(waitFor([&] { return windows(false).size() > before; }, 30000));
    // Hidden for good: its hiding comes a moment after it shows.
    ASSERT_TRUE(waitFor(
        [&] {
            if (windows(true) != startWindow)
                return false;
            QThread::msleep(1000);
            return windows(true) == startWindow;
        },
        15000));
    ASSERT_TRUE(showsAt(free, background.pixel(free)));
    const qsizetype built = windows(false).size();

    // While it exists, neither the photo button nor Enter builds another, and 退出 does nothing.
    clickAt(startwindow::ScreenRect(1, kScreen).center());
    testsupport::xdotool({"windowfocus", "--sync", startWindow[0]});
    testsupport::xdotool({"key", "Return"});
    EXPECT_FALSE(waitFor([&] { return windows(false).size() > built; }, 5000))
        << "a second signing window";
    clickAt(startwindow::ScreenRect(2, kScreen).center());
    EXPECT_FALSE(station.waitForFinished(2000));
    EXPECT_TRUE(showsAt(free, background.pixel(free), 2000)) << "the start window closed";

    // The session's end ends both, the signing window through its own close.
    station.terminate();
    ASSERT_TRUE(station.waitForFinished(20000)) << "the station did not end on SIGTERM";
    EXPECT_EQ(station.exitCode(), 0);
    const QByteArray settings =
        testsupport::readFile(suite.filePath(QStringLiteral("Bin/config.ini")));
    EXPECT_TRUE(settings.contains("penType=")) << "the signing window did not close";

    // The next start is not refused; without a signing window 退出 ends it.
    run(config, QString());
    ASSERT_TRUE(showsAt(free, background.pixel(free))) << "the next start";
    clickAt(startwindow::ScreenRect(2, kScreen).center());
    ASSERT_TRUE(station.waitForFinished(15000));
    EXPECT_EQ(station.exitCode(), 0);
    EXPECT_EQ(testsupport::readFile(boxes), QByteArray());
}

// SIGTERM while a guest's signing window shows over the start window, a photo frozen: the
// signing window ends as its own exit does (pen settings written, the frozen photo dropped).
TEST_F(StationOnScreen, TheSessionsEndClosesAShownSigningWindowAsItsExitDoes)
{
    run("[config]\nshowstart=1\n", QString());
    const QImage background =
        scaledPicture(suite.filePath(QStringLiteral("images/wedding/background.jpg")), kScreen);
    const QPoint free(960, 1040);
    ASSERT_TRUE(showsAt(free, background.pixel(free))) << "the start window did not appear";
    const QImage frame = scaledPicture(suite.filePath(QStringLiteral("template/1.png")),
                                       signing::PictureRect(kScreen).size());
    const QPoint border(130, 540);
    clickAt(startwindow::ScreenRect(1, kScreen).center());
    ASSERT_TRUE(showsAt(border, frame.pixel(border))) << "no signing window";
    const QString photo = suite.filePath(QStringLiteral("Data/签到照片/temp.jpg"));
    bool kept = false;
    for (int attempt = 0; attempt < 6 && !kept; ++attempt) {
        clickAt(signing::ControlRect(1001, kScreen).center());
        kept = waitFor([&] { return QFile::exists(photo); }, 5000);
    }
    ASSERT_TRUE(kept) << "no photo";

    station.terminate();
    ASSERT_TRUE(station.waitForFinished(20000)) << "the station did not end on SIGTERM";
    EXPECT_EQ(station.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(photo)) << "the frozen photo was kept";
    EXPECT_TRUE(testsupport::readFile(suite.filePath(QStringLiteral("Bin/config.ini")))
                    .contains("penType="));
}

TEST_F(StationOnScreen, VideoLoopPlaysInTheFrameAndFromTheFirstVideoForTheNextGuest)
{
    // Long enough to be seen by screen grabs on a busy machine.
    const QColor colours[] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(30, 40, 220)};
    const int frames[] = {200, 200, 50};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            testsupport::writeSolidClip(suite.filePath(QStringLiteral("vedio/%1.avi").arg(i + 1)),
                                        QSize(320, 180), colours[i], frames[i]));
    run("", QStringLiteral("yes"));

    // Where the loop puts the player: the hole of the frame stretched over its area.
    const QSize frameArea(1918, 1018);
    QImage composite(frameArea, QImage::Format_ARGB32);
    composite.fill(Qt::transparent);
    {
        QPainter p(&composite);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(
            composite.rect(),
            QImage(suite.filePath(QStringLiteral("images/wedding/vedio/vediotemplate.png"))));
    }
    const std::optional<QRect> hole = FindVideoHole(composite);
    ASSERT_TRUE(hole);
    const QPoint centre = hole->center();
    // Opaque frame over the player's left margin.
    const QPoint margin(hole->left() + 60, hole->center().y());
    ASSERT_EQ(qAlpha(composite.pixel(margin)), 255);

    const QImage signingFrame = scaledPicture(suite.filePath(QStringLiteral("template/1.png")),
                                              signing::PictureRect(kScreen).size());
    const QPoint border(130, 540);
    ASSERT_TRUE(showsAt(border, signingFrame.pixel(border))) << "the signing window did not appear";

    for (int guest = 1; guest <= 2; ++guest) {
        clickAt(signing::ControlRect(1087, kScreen).center());
        // Each showing starts with the first video.
        ASSERT_TRUE(showsAt(centre, colours[0].rgb(), 20000, 40)) << "no video for guest " << guest;
        // The frame's pale pixels, far from every clip's saturated colour, over the player.
        const QImage playing = grab();
        for (const QPoint& p : {margin, QPoint(10, 10)})
            EXPECT_LE(colourDistance(playing.pixel(p), composite.pixel(p)), 40)
                << p.x() << "," << p.y();
        if (guest == 1) {
            EXPECT_TRUE(showsAt(centre, colours[1].rgb(), 20000, 40)) << "second video";
        }
        clickAt(QRect(1822, 304, 98, 60).center());
        ASSERT_TRUE(showsAt(border, signingFrame.pixel(border))) << "loop did not close " << guest;
    }
    EXPECT_EQ(station.readAllStandardError(), QByteArray()) << "warnings on stderr";
}
