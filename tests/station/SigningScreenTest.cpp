// The signing window on a real X display (Xvfb): the camera picture shows through the
// frame's hole and the frame covers it elsewhere.
#include "ScreenGrab.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

TEST(SigningScreen, CameraInTheHoleFrameOpaqueAround)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    QDir(suite.path()).mkpath(QStringLiteral("template"));
    QDir(suite.path()).mkpath(QStringLiteral("Data/签到照片"));
    for (const char* f : {"Tessaly", "Bin/language.ini", "template/1.png"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/") + QLatin1String(f),
                                suite.filePath(QLatin1String(f))));
    QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));

    QProcessEnvironment env = testsupport::onDisplay();
    env.insert(QStringLiteral("SUITE_CAMERA"), QStringLiteral("synthetic"));
    env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
    QProcess station;
    station.setProcessEnvironment(env);
    station.start(suite.filePath(QStringLiteral("Tessaly")), {});
    ASSERT_TRUE(station.waitForStarted());

    // The frame picture as the window stretches it over the picture area.
    const QImage frame = QImage(suite.filePath(QStringLiteral("template/1.png")))
                             .convertToFormat(QImage::Format_ARGB32)
                             .scaled(1604, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPoint holeCentre(802, 540);
    const QPoint border(130, 540); // opaque frame, left of the hole
    ASSERT_EQ(qAlpha(frame.pixel(holeCentre)), 0);
    ASSERT_EQ(qAlpha(frame.pixel(border)), 255);

    QImage first;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            first = testsupport::grabDisplay(suite.filePath(QStringLiteral("a.png")));
            return !first.isNull() &&
                   testsupport::colourDistance(first.pixel(border), frame.pixel(border)) <= 24;
        },
        15000))
        << "the signing window did not appear";
    // The camera starts after the window shows: grabs 400 ms apart until the hole moves.
    QImage second;
    int changed = 0;
    testsupport::waitFor(
        [&] {
            if (!second.isNull())
                first = second;
            testsupport::waitFor([] { return false; }, 400);
            second = testsupport::grabDisplay(suite.filePath(QStringLiteral("b.png")));
            if (second.isNull())
                return false;
            changed = 0;
            for (int x = 400; x < 1200; x += 8)
                changed +=
                    testsupport::colourDistance(first.pixel(x, 700), second.pixel(x, 700)) > 40;
            return changed > 10;
        },
        15000);
    ASSERT_FALSE(second.isNull());

    // Frame pixels stay the template's; the hole shows the moving camera picture.
    for (const QPoint& p : {border, QPoint(60, 60), QPoint(1500, 1040)}) {
        if (qAlpha(frame.pixel(p)) == 255) {
            EXPECT_LE(testsupport::colourDistance(second.pixel(p), frame.pixel(p)), 24)
                << p.x() << "," << p.y();
        }
    }
    EXPECT_GT(changed, 10) << "the picture in the hole does not move";
    const QRgb centre = second.pixel(holeCentre);
    EXPECT_FALSE(qRed(centre) > 240 && qGreen(centre) > 240 && qBlue(centre) > 240)
        << "hole shows blank";

    station.terminate();
    station.waitForFinished(15000);
    EXPECT_EQ(station.readAllStandardError(), QByteArray()) << "warnings on stderr";
}
