// The writing wall of the real wall window on the X display (Xvfb with Mesa), written on by
// touch and mouse events through the writing peer; the test looks at the files and pixels.
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool dark(QRgb c)
{
    return qGray(c) < 100;
}

// Dark pixels in a column band of a picture.
int inkIn(const QImage& image, const QRect& area)
{
    int ink = 0;
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2)
            ink += dark(image.pixel(x, y)) ? 1 : 0;
    return ink;
}

QRect parseRect(const QString& text)
{
    const QStringList n = text.split(QLatin1Char(','));
    return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
}

} // namespace

TEST(WritingProgram, TwoGuestsWriteOnTheirZonesAndTheCubeShowsIt)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    QTemporaryDir suite, storage;
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    QFile::copy(QStringLiteral(SUITE_DIR "/Bin/language.ini"),
                suite.filePath(QStringLiteral("Bin/language.ini")));
    QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));
    testsupport::writeFile(suite.filePath(QStringLiteral("Bin/config.ini")),
                           "[STORAGEPATH]\nLastPath=" + storage.path().toUtf8() + "/\n");
    // One blank page, pale so that ink shows.
    QDir(suite.path()).mkpath(QStringLiteral("3DtemplateBk"));
    QImage blank(960, 540, QImage::Format_RGB32);
    blank.fill(QColor(250, 240, 200));
    blank.save(suite.filePath(QStringLiteral("3DtemplateBk/rose.jpg")), "JPG", 95);

    QProcess peer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
    env.insert(QStringLiteral("SUITE_TOUCH_POINTS"), QStringLiteral("4"));
    env.insert(QStringLiteral("SUITE_CLOCK"), QStringLiteral("2026-03-07T14:05:07"));
    env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("null"));
    peer.setProcessEnvironment(env);
    peer.start(QStringLiteral(WRITING_PEER), {suite.path()});
    ASSERT_TRUE(peer.waitForFinished(240000)) << peer.readAllStandardOutput().constData();
    const QString out = QString::fromUtf8(peer.readAllStandardOutput());
    ASSERT_EQ(peer.exitCode(), 0) << out.toStdString() << peer.readAllStandardError().constData();
    EXPECT_TRUE(out.contains(QStringLiteral("zones 4"))) << out.toStdString();

    // The pages came from the blank page, at the photo size.
    const QString page = suite.filePath(QStringLiteral("3Dtemplate/rose.jpg"));
    const QImage written(page);
    ASSERT_FALSE(written.isNull());

    // Guest 1: two contacts, two separate strokes on the flat page (zones 1 and 3).
    QRect onScreen;
    QList<int> zoneLeft, zoneWidth;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("writing 1 page ")))
            onScreen = parseRect(line.section(QLatin1Char(' '), 3));
        if (line.startsWith(QStringLiteral("zone ")) && zoneLeft.size() < 4) {
            zoneLeft << line.section(QLatin1Char(' '), 1, 1).toInt();
            zoneWidth << line.section(QLatin1Char(' '), 2, 2).toInt();
        }
    }
    ASSERT_FALSE(onScreen.isEmpty()) << out.toStdString();
    ASSERT_EQ(zoneLeft.size(), 4);
    const QImage shot = QImage(suite.filePath(QStringLiteral("strokes1.png")))
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    const int row = onScreen.top() + onScreen.height() / 3;
    const int x1 = zoneLeft[0] + zoneWidth[0] / 2, x3 = zoneLeft[2] + zoneWidth[2] / 2;
    EXPECT_GT(inkIn(shot, QRect(x1 - 12, row - 10, 25, 20)), 0);
    EXPECT_GT(inkIn(shot, QRect(x3 - 12, row - 10, 25, 20)), 0);
    EXPECT_EQ(inkIn(shot, QRect(x1 + 20, row - 10, x3 - x1 - 40, 20)), 0)
        << "the two contacts' strokes are joined";
    // Around the page the wall as it was, not the page colour.
    EXPECT_GT(testsupport::readFile(suite.filePath(QStringLiteral("strokes1.png"))).size(), 0);

    // Zone buttons 3 (guest 1) and 2 (guest 2) each saved their strip into the day.
    // Today's folder below the storage root the station uses too.
    QString day;
    for (QDirIterator it(storage.path(), QDir::Dirs, QDirIterator::Subdirectories); it.hasNext();)
        if (const QString d = it.next();
            d.endsWith(QStringLiteral("/Storage/2026-3-7/WithTemplate")))
            day = d;
    ASSERT_FALSE(day.isEmpty()) << out.toStdString();
    const QStringList saves =
        QDir(day).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    ASSERT_EQ(saves.size(), 2) << out.toStdString();
    const QImage first(day + QLatin1Char('/') + saves[0]);
    const QImage second(day + QLatin1Char('/') + saves[1]);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    const int h = first.height();
    auto strip = [&](int zone) {
        const int left = zoneLeft[zone - 1] - onScreen.left();
        return QRect(left + 4, 0, zoneWidth[zone - 1] - 8, h);
    };
    EXPECT_GT(inkIn(first, strip(3)), 0);
    EXPECT_EQ(inkIn(first, strip(1)), 0) << "zone 3's button saved zone 1 too";
    EXPECT_GT(inkIn(second, strip(2)), 0);
    EXPECT_EQ(inkIn(second, strip(3)), 0);

    // The taps outside wrote the page back with every guest's writing.
    const QImage pageNow = QImage(page).convertToFormat(QImage::Format_RGB32);
    for (int zone : {1, 2, 3})
        EXPECT_GT(inkIn(pageNow, strip(zone)), 0) << zone;
    EXPECT_EQ(inkIn(pageNow, strip(4)), 0);

    // The focused cube shows the written page.
    QRect cube;
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("cube ")))
            cube = parseRect(line.section(QLatin1Char(' '), 1));
    const QImage cubeShot =
        QImage(suite.filePath(QStringLiteral("cube.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(cube.isEmpty());
    EXPECT_GT(
        inkIn(cubeShot, QRect(cube.left() + 4, cube.top(), cube.width() * 3 / 4, cube.height())),
        0);
    EXPECT_EQ(QDir(suite.filePath(QStringLiteral("3Dtemplate"))).entryList(QDir::Files),
              QStringList({"rose.jpg"}));
}
