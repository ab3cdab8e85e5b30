// The wall on a real X display (Xvfb with Mesa): coloured pictures appear as coloured cubes,
// a pressed picture is shown at the photo size, and a video thumbnail deleted with the
// password stays deleted.
#include "ScreenGrab.h"
#include "TestSupport.h"
#include "VideoClips.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Compares channel by channel and ignores alpha; a difference of exactly 40 still matches. Any two
// of the test's five colours differ by at least 190 in some channel, so no pixel can match two of
// them.
bool near(QRgb a, QColor b)
{
    return std::abs(qRed(a) - b.red()) <= 40 && std::abs(qGreen(a) - b.green()) <= 40 &&
           std::abs(qBlue(a) - b.blue()) <= 40;
}

// Pixels of a colour and their bounding box, sampled every 2 pixels.
QRect areaOf(const QImage& image, QColor colour, int* count)
{
    // Starts null, and uniting a null rectangle with another gives the other. When nothing
    // matches, the result therefore has width and height 0.
    QRect box;
    *count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (near(image.pixel(x, y), colour)) {
                // Counts samples, not pixels: each one stands for a 2x2 cell, so a solid 40x40
                // block gives about 400.
                ++*count;
                box |= QRect(x, y, 2, 2);
            }
    return box;
}

} // namespace

TEST(WallScreen, ColouredPicturesBecomeCubesAndAPressShowsThePhotoSize)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QTemporaryDir pictures;
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    // The order matters: picture i.png gets colour i, and the focus check below relies on index 1
    // being green.
    const QColor colours[] = {QColor(230, 30, 30), QColor(30, 220, 30), QColor(30, 30, 230),
                              QColor(230, 230, 30), QColor(220, 30, 220)};
    for (int i = 0; i < 5; ++i) {
        QImage image(1200, 800, QImage::Format_RGB32);
        image.fill(colours[i]);
        ASSERT_TRUE(image.save(pictures.filePath(QStringLiteral("%1.png").arg(i))));
    }

    QProcessEnvironment env = testsupport::onDisplay();
    env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
    // Declared after the temporary folders, so when a failed ASSERT returns early the process is
    // destroyed, and thereby ended, before its folders are removed.
    QProcess peer;
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(WALL_PEER), {suite.path(), pictures.path()});
    ASSERT_TRUE(peer.waitForStarted());
    // Collects everything the peer has printed. Reading drains the process's buffer, so a message
    // that arrives during an earlier wait is still found by a later one.
    QString said;
    // The wait also stops when the peer exits, so a crash doesn't use up the whole timeout. The
    // final check then tells the message from a mere exit.
    auto heard = [&](const char* what) {
        return testsupport::waitFor(
                   [&] {
                       peer.waitForReadyRead(50);
                       said += QString::fromUtf8(peer.readAll());
                       return said.contains(QLatin1String(what)) ||
                              peer.state() == QProcess::NotRunning;
                   },
                   20000) &&
               said.contains(QLatin1String(what));
    };
    ASSERT_TRUE(heard("shown 5")) << said.toStdString();
    // Looks only at output already collected, so the peer has to report the photo size before or
    // together with "shown 5".
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("photo (\\d+)x(\\d+)")).match(said);
    ASSERT_TRUE(m.hasMatch());
    const QSize photo(m.captured(1).toInt(), m.captured(2).toInt());

    // Every picture shows as a block of its colour.
    QImage shot;
    // Reset for each grab, so all five colours must be present in the same screenshot. Kept
    // outside the lambda so that the expectation can report the last count.
    int seen = 0;
    testsupport::waitFor(
        [&] {
            shot = testsupport::grabDisplay(suite.filePath(QStringLiteral("wall.png")));
            seen = 0;
            for (const QColor& c : colours) {
                int count = 0;
                areaOf(shot, c, &count);
                seen += count > 400 ? 1 : 0;
            }
            return seen == 5;
        },
        20000);
    EXPECT_EQ(seen, 5) << "coloured cubes on the wall";

    ASSERT_TRUE(heard("pressed")) << said.toStdString();
    // The pressed (green) picture grows to the photo size.
    QRect box;
    const bool fitted = testsupport::waitFor(
        [&] {
            shot = testsupport::grabDisplay(suite.filePath(QStringLiteral("focus.png")));
            int count = 0;
            box = areaOf(shot, colours[1], &count);
            // One matching side is enough, within a twelfth of the photo's. For a 1200x800 photo,
            // that is a width within 100 or a height within 66. A null box fails both.
            return std::abs(box.width() - photo.width()) <= photo.width() / 12 ||
                   std::abs(box.height() - photo.height()) <= photo.height() / 12;
        },
        15000);
    EXPECT_TRUE(fitted) << "focus shown at " << box.width() << "x" << box.height() << ", photo "
                        << photo.width() << "x" << photo.height();
    // The test ends the peer itself and waits for it to go before the temporary folders are
    // deleted.
    peer.kill();
    peer.waitForFinished(5000);
}

// A video thumbnail deleted with the toolbar's delete and the password stays deleted: the wall
// is built again without making thumbnails, so the clip stays off it until the next load.
TEST(WallScreen, ADeletedVideoThumbnailStaysDeleted)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite, films, state;
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    ASSERT_TRUE(videoclips::makeClip(films.filePath(QStringLiteral("Clip.AVI")),
                                     videoclips::Kind::AviMpeg4, 30));
    // A plain picture beside the clip gives the rebuilt wall something to show, so a wall without
    // the clip can be told from an empty one.
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(films.filePath(QStringLiteral("p0.png"))));

    QProcessEnvironment env = testsupport::onDisplay();
    env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
    env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("none"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    QProcess peer;
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(WALL_PEER), {suite.path(), films.path(), QStringLiteral("delete")});
    // This run ends by itself, so its output is read once, after the exit.
    ASSERT_TRUE(peer.waitForFinished(120000));
    const QString said = QString::fromUtf8(peer.readAllStandardOutput());
    ASSERT_EQ(peer.exitCode(), 0) << said.toStdString() << peer.readAllStandardError().constData();
    // Compares whole lines: "on the wall Clip.AVI p0.png" would not pass for "on the wall p0.png".
    const QStringList lines = said.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("deleted Clip.AVI.bmp"))) << said.toStdString();
    // Only the thumbnail goes; the clip itself must remain in the folder.
    EXPECT_TRUE(lines.contains(QStringLiteral("files Clip.AVI p0.png"))) << said.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("on the wall p0.png"))) << said.toStdString();
}
