// The print wall on a real X display (Xvfb): 23 pictures on a 4 x 3 grid, the newest twelve
// on the first page in their slots, a picture sent over IPC taking the first slot, and the
// ways the wall may and may not be closed.
#include "Ipc.h"

#include "ScreenGrab.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QColor colourOf(int i)
{
    return QColor::fromHsv((i * 47) % 360, 230, 60 + (i % 3) * 80);
}

// Centre of slot `pos` of the shipped 4 x 3 grid (cells 480 x 326 from y 100).
QPoint slotCentre(int pos)
{
    return QPoint((pos % 4) * 480 + 240, 100 + (pos / 4) * 326 + 163);
}

// A suite folder of its own holding a copy of the print wall, run on the X display.
class PrintWallScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        for (const char* f : {"Dunmere", "Bin/language.ini"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/") + QLatin1String(f),
                                    suite.filePath(QLatin1String(f))));
    }
    void start(QProcess& wall)
    {
        QProcessEnvironment env = testsupport::onDisplay();
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
        wall.setProcessEnvironment(env);
        wall.start(suite.filePath(QStringLiteral("Dunmere")), {});
    }

    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
};

} // namespace

TEST_F(PrintWallScreen, TwentyThreePicturesFillTheFirstPageNewestFirst)
{
    QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));
    ASSERT_TRUE(
        testsupport::writeFile(suite.filePath(QStringLiteral("Bin/config.ini")),
                               "[STORAGEPATH]\nLastPath=Data/签到照片/\n[config]\nsaveonefolder=1\n"
                               "[Dunmere]\nleft=0\ntop=100\nright=1920\nbottom=1080\ncol_num=4\n"
                               "row_num=3\ncol_space=10\nrow_space=10\npercentZoom=80\n"));
    const QString folder = suite.filePath(QStringLiteral("Data/签到照片/Storage/WithTemplate"));
    QDir().mkpath(folder);
    for (int i = 0; i < 23; ++i) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(colourOf(i));
        ASSERT_TRUE(
            image.save(folder + QStringLiteral("/12-0-%1.jpg").arg(i, 2, 10, QLatin1Char('0'))));
    }

    QProcess wall;
    start(wall);
    ASSERT_TRUE(wall.waitForStarted());

    // Listed in name order, each put at the front: slot k shows picture 22 - k. The page may
    // be drawn a few thumbnails at a time.
    QImage shot;
    auto slotShows = [&](int pos) {
        return testsupport::colourDistance(shot.pixel(slotCentre(pos)), colourOf(22 - pos).rgb()) <=
               24;
    };
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            shot = testsupport::grabDisplay(suite.filePath(QStringLiteral("wall.png")));
            if (shot.isNull())
                return false;
            for (int pos = 0; pos < 12; ++pos) {
                if (!slotShows(pos))
                    return false;
            }
            return true;
        },
        15000))
        << "the first page was not drawn whole";
    ASSERT_FALSE(shot.isNull()) << "the print wall did not appear";
    shot.save(suite.filePath(QStringLiteral("wall.png")));
    for (int pos = 0; pos < 12; ++pos)
        EXPECT_LE(
            testsupport::colourDistance(shot.pixel(slotCentre(pos)), colourOf(22 - pos).rgb()), 24)
            << "slot " << pos;
    // Between two thumbnails of a row (column space) the background shows.
    EXPECT_GT(testsupport::colourDistance(shot.pixel(480, 263), colourOf(22).rgb()), 24);

    QImage sent(400, 300, QImage::Format_RGB32);
    sent.fill(QColor(20, 240, 20));
    const QString sentPath = suite.filePath(QStringLiteral("Sent.JPG"));
    ASSERT_TRUE(sent.save(sentPath));
    EXPECT_EQ(platform::ipc::sendCopyData(QStringLiteral("Dunmere"), 0, sentPath.toUtf8()), 0);
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            shot = testsupport::grabDisplay(suite.filePath(QStringLiteral("wall2.png")));
            return !shot.isNull() &&
                   testsupport::colourDistance(shot.pixel(slotCentre(0)),
                                               QColor(20, 240, 20).rgb()) <= 24 &&
                   testsupport::colourDistance(shot.pixel(slotCentre(1)), colourOf(22).rgb()) <= 24;
        },
        10000))
        << "the sent picture did not take the first slot, ahead of the newest before it";

    // The window system's close request leaves the wall up; Enter closes it.
    QProcess close;
    close.start(QStringLiteral(CLOSE_WINDOW), {QString::number(wall.processId())});
    ASSERT_TRUE(close.waitForFinished(10000));
    EXPECT_EQ(close.exitCode(), 0) << "the wall has a window to ask";
    EXPECT_FALSE(wall.waitForFinished(1500));
    EXPECT_TRUE(platform::ipc::findWindow(QStringLiteral("Dunmere")));
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(wall.waitForFinished(10000)) << "Enter closes the wall";
    if (wall.state() != QProcess::NotRunning) {
        wall.terminate();
        wall.waitForFinished(5000);
    }
    EXPECT_EQ(wall.readAllStandardError(), QByteArray()) << "warnings on stderr";
}

// The end of the session closes the print wall as its close button does: a normal end.
TEST_F(PrintWallScreen, SigtermClosesTheWallNormally)
{
    QProcess wall;
    start(wall);
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            return platform::ipc::findWindow(QStringLiteral("Dunmere")) &&
                   testsupport::catchesSignal(wall.processId(), SIGTERM);
        },
        15000));
    wall.terminate();
    ASSERT_TRUE(testsupport::waitFor([&] { return wall.state() == QProcess::NotRunning; }, 15000));
    EXPECT_EQ(wall.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(wall.exitCode(), 0);
    EXPECT_FALSE(platform::ipc::findWindow(QStringLiteral("Dunmere")));
}
