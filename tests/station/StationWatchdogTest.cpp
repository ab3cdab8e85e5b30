// The idle watchdog in the running station ([config] ScreenProtect=1): two guests sign in by
// real input events, and a minute after the last of them the display program is started.
#include "EndPrograms.h"
#include "StationRun.h"

#include <QElapsedTimer>

using testsupport::StationLayout;
using testsupport::StationRun;
using testsupport::waitFor;

TEST(StationWatchdog, AMinuteAfterTheLastGuestTheDisplayProgramStarts)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    StationRun run("[config]\nScreenProtect=1\n");
    // A stand-in 3D wall in the station's folder; it logs what it gets to received.log.
    ASSERT_TRUE(QFile::copy(QStringLiteral(PLATFORM_PEER), run.path(QStringLiteral("Sorvane"))));
    const auto received = [&] {
        return QString::fromUtf8(testsupport::readFile(run.path(QStringLiteral("received.log"))));
    };
    const StationLayout layout = run.probeLayout();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(waitFor([&] { return run.windowShown(layout); }, 15000));

    QElapsedTimer sinceLastGuest;
    for (int guest = 0; guest < 2; ++guest) {
        SCOPED_TRACE(testing::Message() << "guest " << guest + 1);
        ASSERT_TRUE(run.takePhoto(layout));
        StationRun::nextSecond();
        const QPoint mid = layout.holes.at(size_t(guest) % layout.holes.size()).center();
        StationRun::stroke(mid - QPoint(150, 0), mid + QPoint(150, 0));
        ASSERT_TRUE(run.save(layout));
        sinceLastGuest.start();
    }
    EXPECT_EQ(run.saved(storage::kWithTemplate).size(), 2);
    EXPECT_EQ(received(), QString()) << "the guests kept the watchdog waiting";

    // Nothing happens while the minute runs; then the wall starts on today's pictures.
    ASSERT_TRUE(waitFor([&] { return received().contains(QStringLiteral("started")); }, 150000))
        << "no display program after " << sinceLastGuest.elapsed() << " ms";
    EXPECT_GE(sinceLastGuest.elapsed(), 55000);
    EXPECT_TRUE(waitFor([&] { return received().contains(QStringLiteral("WithTemplate")); }));
    EXPECT_EQ(run.boxes(), QStringList());
    run.stop();
    testsupport::endProgramsFrom(QFileInfo(run.path(QStringLiteral("Tessaly"))).absolutePath(),
                                 {QStringLiteral("Sorvane")});
}
