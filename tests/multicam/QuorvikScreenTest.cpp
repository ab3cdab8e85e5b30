// The real two-camera program on an X display (Xvfb) with two synthetic cameras and the
// shipped settings, driven by real pointer events (xdotool): both live views show their
// camera's whole frame (its marks in two corners) and the buttons; two guests in a row take a
// snapshot, drag it out of the view and find the whole frame saved and in the wall.
#include "ScreenGrab.h"
#include "SyntheticCamera.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>

using platform::fake::SyntheticCamera;
using testsupport::colourDistance;
using testsupport::waitFor;

namespace {

// The layout of the shipped settings on a 1920 x 1080 screen: [camera] 640 x 480 is more
// than a quarter of the width, so the views are 320 x 240.
const QRect kView[2] = {QRect(200, 160, 320, 240), QRect(1400, 160, 320, 240)};
const QPoint kSnapshotButton[2] = {QPoint(225 + 54, 400 + 33), QPoint(1425 + 54, 400 + 33)};
const QRect kWall(530, 20, 860, 1040);

bool xdotool(const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(testsupport::onDisplay());
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// Pixels of `area` that differ clearly from the background picture.
int PicturePixels(const QImage& shot, const QImage& background, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2)
            count += colourDistance(shot.pixel(x, y), background.pixel(x, y)) > 60;
    }
    return count;
}

struct QuorvikScreen : ::testing::Test {
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QProcess program;
    QImage background;
    QImage snapshotFace;
    QImage reSnapshotFace;
    int grabs = 0;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "needs xdotool (scripts/install-deps.sh installs it)";
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Quorvik"),
                                suite.filePath(QStringLiteral("Quorvik"))));
        for (const char* folder : {"images", "Sound"})
            QFile::link(QStringLiteral(SUITE_DIR "/") + QLatin1String(folder),
                        suite.filePath(QLatin1String(folder)));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SHIPPED_CONFIG),
                                suite.filePath(QStringLiteral("Bin/config.ini"))));
        background = QImage(suite.filePath(QStringLiteral("images/Quorvik/Background.jpg")))
                         .convertToFormat(QImage::Format_RGB32);
        snapshotFace = QImage(suite.filePath(QStringLiteral("images/Quorvik/Snapshot.png")));
        reSnapshotFace = QImage(suite.filePath(QStringLiteral("images/Quorvik/ReSnapshot.png")));
        ASSERT_EQ(background.size(), QSize(1920, 1080));

        QProcessEnvironment env = testsupport::onDisplay();
        env.insert(QStringLiteral("SUITE_CAMERA"), QStringLiteral("synthetic:2"));
        env.insert(QStringLiteral("SUITE_CLOCK"), QStringLiteral("2026-03-07T14:05:07"));
        env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("none"));
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
        env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), suite.filePath(QStringLiteral("boxes.log")));
        program.setProcessEnvironment(env);
        program.start(suite.filePath(QStringLiteral("Quorvik")), {});
        ASSERT_TRUE(program.waitForStarted());
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(5000))
                program.kill();
            program.waitForFinished(5000);
        }
    }

    QImage Grab()
    {
        return testsupport::grabDisplay(suite.filePath(QStringLiteral("shot%1.png").arg(grabs++)));
    }
    bool ShowsFace(const QImage& shot, int view, const QImage& face)
    {
        return colourDistance(shot.pixel(kSnapshotButton[view]), face.pixel(54, 33)) <= 24;
    }
    bool ViewMoves(int view)
    {
        const QImage a = Grab().copy(kView[view]);
        return waitFor([&] { return Grab().copy(kView[view]) != a; }, 15000);
    }
    // A live view never stands still for 300 ms; a frozen one may show a moment late.
    bool ViewStill(int view)
    {
        QImage a = Grab().copy(kView[view]);
        return waitFor(
            [&] {
                waitFor([] { return false; }, 300);
                const QImage b = Grab().copy(kView[view]);
                const bool still = b == a;
                a = b;
                return still;
            },
            15000);
    }

    // A guest: the snapshot button, the countdown, a drag out of the view; the picture saved
    // as `name` and shown in the wall's row `row` after its flight.
    void SignIn(int view, const QString& name, int row)
    {
        SCOPED_TRACE(name);
        const QRect rowArea(kWall.left(), kWall.top() + row * 346 + 5, kWall.width(), 336);
        const int before = PicturePixels(Grab(), background, rowArea);
        const QPoint button = kSnapshotButton[view];
        ASSERT_TRUE(xdotool(
            {"mousemove", QString::number(button.x()), QString::number(button.y()), "click", "1"}));
        ASSERT_TRUE(waitFor([&] { return ShowsFace(Grab(), view, reSnapshotFace); }, 15000))
            << "the countdown did not freeze the view";
        EXPECT_TRUE(ViewStill(view));
        EXPECT_EQ(SyntheticCamera::wholeFrameMark(Grab().copy(kView[view])), view + 1)
            << "the frozen view holds the whole frame";

        const QPoint from = kView[view].center();
        const int sign = view == 0 ? 1 : -1;
        QStringList drag = {"mousemove", QString::number(from.x()), QString::number(from.y()),
                            "mousedown", "1"};
        for (int dx = 40; dx <= 240; dx += 40)
            drag << "mousemove" << QString::number(from.x() + sign * dx)
                 << QString::number(from.y()) << "sleep"
                 << "0.05";
        drag << "mouseup"
             << "1";
        ASSERT_TRUE(xdotool(drag));

        const QString saved = suite.filePath(QStringLiteral("Snapshots/2026-03-07/") + name);
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(saved); }, 10000)) << "not saved";
        const QImage picture(saved);
        EXPECT_EQ(picture.size(), kView[view].size());
        EXPECT_EQ(SyntheticCamera::wholeFrameMark(picture), view + 1)
            << "the saved picture holds the whole frame";
        // The flight, the rest and the shrink end with the view live again and its plain face.
        ASSERT_TRUE(waitFor([&] { return ShowsFace(Grab(), view, snapshotFace); }, 15000));
        EXPECT_TRUE(ViewMoves(view));
        // The wall scrolls the picture in from its right edge.
        QImage shot;
        EXPECT_TRUE(waitFor(
            [&] {
                shot = Grab();
                return PicturePixels(shot, background, rowArea) > before + 2000;
            },
            30000))
            << "the picture did not reach the wall";
    }
};

} // namespace

TEST_F(QuorvikScreen, TwoGuestsSignInThroughTheirCamerasIntoTheWall)
{
    QImage shot;
    ASSERT_TRUE(waitFor(
        [&] {
            shot = Grab();
            return !shot.isNull() && shot.size() == QSize(1920, 1080) &&
                   SyntheticCamera::wholeFrameMark(shot.copy(kView[0])) == 1 &&
                   SyntheticCamera::wholeFrameMark(shot.copy(kView[1])) == 2;
        },
        30000))
        << "both live views with their cameras' whole frames did not appear";
    shot.save(suite.filePath(QStringLiteral("quorvik.png")));
    for (int v : {0, 1}) {
        EXPECT_TRUE(ShowsFace(shot, v, snapshotFace)) << v;
        EXPECT_TRUE(ViewMoves(v)) << v;
    }
    EXPECT_LT(PicturePixels(shot, background, kWall), 100) << "an empty wall";

    SignIn(0, QStringLiteral("14-05-07.jpg"), 0);
    SignIn(1, QStringLiteral("14-05-07_2.jpg"), 1);

    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(program.waitForFinished(10000)) << "Esc did not end the program";
    EXPECT_FALSE(QFileInfo::exists(suite.filePath(QStringLiteral("boxes.log"))))
        << testsupport::readFile(suite.filePath(QStringLiteral("boxes.log"))).toStdString();
}

// The end of the session closes the window as its Esc key does: a normal end.
TEST_F(QuorvikScreen, SigtermClosesTheWindowNormally)
{
    ASSERT_TRUE(
        waitFor([&] { return testsupport::catchesSignal(program.processId(), SIGTERM); }, 15000));
    program.terminate();
    ASSERT_TRUE(waitFor([&] { return program.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
