// The road from a save at the station to the 3D wall on the extended screen, on a real X
// display: the station starts the wall on today's pictures, and a saved picture appears on it.
#include "CTessalyApp.h"
#include "DisplayLauncher.h"
#include "EndPrograms.h"
#include "Ipc.h"
#include "Process.h"
#include "ScreenGrab.h"
#include "SigningTestFixture.h"

#include <QElapsedTimer>

namespace {

// Pixels of the right half (the extended screen) close to one of the synthetic camera's bars.
int barPixels(const QImage& shot)
{
    static const QRgb bars[] = {qRgb(16, 230, 16), qRgb(16, 230, 230), qRgb(230, 16, 230),
                                qRgb(230, 230, 16)};
    int count = 0;
    for (int y = 0; y < shot.height(); y += 4) {
        for (int x = shot.width() / 2; x < shot.width(); x += 4) {
            for (QRgb bar : bars)
                count += testsupport::colourDistance(shot.pixel(x, y), bar) < 50;
        }
    }
    return count;
}

struct StationToWall : SigningFixture {
    // Ends the wall this test started (from its own suite folder).
    void stopWall()
    {
        halvex::DisplayLauncher::instance().stop();
        testsupport::endProgramsFrom(suite.path(), {QStringLiteral("Sorvane")});
    }
    void TearDown() override
    {
        stopWall();
        SigningFixture::TearDown();
    }
};

} // namespace

TEST_F(StationToWall, ASavedPictureAppearsOnTheWall)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Sorvane"),
                            suite.filePath(QStringLiteral("Sorvane"))));
    // The station sees an extended screen; the wall, started with two half-width screens side
    // by side, takes the right half of the one Xvfb screen.
    platform::seams().monitors =
        platform::makeForcedMonitors(QStringLiteral("1920x1080,1920x1080"));
    testsupport::ScopedEnv forced("SUITE_SCREENS", "960x1080,960x1080");
    const QByteArray platformBefore = qgetenv("QT_QPA_PLATFORM");
    qunsetenv("QT_QPA_PLATFORM"); // the wall is started on the display
    config("[version]\ndisplaytype=1\n[config]\nautoshow3d=1\n");

    app->m_autoShow3DFolder = 1;
    CTessalyApp::StartDisplayProgram(app.get());
    const bool started = testsupport::waitFor(
        [] { return platform::ipc::findWindow(QStringLiteral("Sorvane")); }, 30000);
    qputenv("QT_QPA_PLATFORM", platformBefore);
    ASSERT_TRUE(started) << "the wall did not start";
    testsupport::waitFor([] { return false; }, 1500);
    EXPECT_EQ(barPixels(testsupport::grabDisplay(disk.filePath(QStringLiteral("before.png")))), 0)
        << "no picture on the wall yet";

    auto dlg = open();
    dlg->show();
    // The photo holds a camera picture, whose bars the wall will show.
    ASSERT_TRUE(testsupport::waitFor([&] { return !dlg->m_camera->screenFrame().isNull(); }));
    at(9, 0, 5);
    dlg->OnPhotoButton();
    ASSERT_TRUE(testsupport::waitFor([&] { return dlg->m_photoFrozen; }));
    at(9, 0, 7);
    ASSERT_TRUE(dlg->SaveSignedPhoto());
    int seen = 0;
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            seen = barPixels(testsupport::grabDisplay(disk.filePath(QStringLiteral("after.png"))));
            return seen > 20;
        },
        10000))
        << "the saved picture did not appear on the wall";

    // The station's live picture is not needed below; on a busy machine it slows the wall's start.
    dlg.reset();
    // A running wall is raised; a closed one is started again when asked.
    EXPECT_EQ(app->ActivateDisplayProgram(), 1);
    stopWall();
    ASSERT_TRUE(testsupport::waitFor(
        [] { return !platform::isProcessRunning(QStringLiteral("Sorvane")); }));
    EXPECT_EQ(app->ActivateDisplayProgram(), 0);
    qunsetenv("QT_QPA_PLATFORM");
    CTessalyApp::StartDisplayProgram(app.get());
    const bool again = testsupport::waitFor(
        [] { return platform::ipc::findWindow(QStringLiteral("Sorvane")); }, 30000);
    qputenv("QT_QPA_PLATFORM", platformBefore);
    EXPECT_TRUE(again);
}
