// The print wall: its picture feed, thumbnails, clicks and the window's IPC listener.
#include "PrintWall.h"
#include "CDunmereDlg.h"
#include "Language.h"
#include "Paths.h"
#include "Seams.h"

#include "ForgedPictures.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Left, top, right and bottom, then columns and rows, then the two spacings. Cells are 480 x 326,
// so a 4:3 first picture makes thumbnails of 408 x 306.
const PrintWallLayout::Settings kGrid{0, 100, 1920, 1080, 4, 3, 10, 10};
const QSize kClient(1920, 1080);

// Creates the parent folders first, since QImage::save() does not, and returns the path so that a
// test can create and name a picture in one step.
QString picture(const QString& path, QSize size, QColor colour)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return path;
}

// The image is thrown away; what counts is what painting does to the wall, which asks for
// thumbnails and notes how many it drew. The painter is declared after the buffer so that it is
// destroyed first, as a QPainter must not outlive its device.
void paint(PrintWall& wall)
{
    QImage buffer(wall.Client(), QImage::Format_RGB32);
    QPainter painter(&buffer);
    wall.PaintWall(painter);
}

// Paints, and waits for the thumbnails the paint asked for.
void paintAndWait(PrintWall& wall)
{
    // Painting has to come first: it is what requests the thumbnails, so waiting beforehand would
    // find nothing to wait for.
    paint(wall);
    wall.Thumbnails().waitIdle();
}

} // namespace

TEST(PrintWallFeed, OnlyExistingPicturesJoinTheFrontAsSent)
{
    QTemporaryDir dir;
    const QString upper =
        picture(dir.filePath(QStringLiteral("Day/IMG-A.JPG")), QSize(40, 30), Qt::red);
    const QString plain = picture(dir.filePath(QStringLiteral("b.png")), QSize(40, 30), Qt::blue);
    struct Case {
        const char* name;
        QByteArray message;
        bool added;
        QString front;
    };
    // The rows run in order on one wall, so a refused message has to leave the front as the row
    // before left it. The lower-cased row relies on a file system that tells case apart. The NUL
    // row passes its length of 5, because a plain literal would end at the NUL, and shows that the
    // path is cut there. A repeated path is listed and counted a second time.
    const std::vector<Case> cases = {
        {"upper case kept", upper.toUtf8(), true, upper},
        {"missing file", dir.filePath(QStringLiteral("gone.jpg")).toUtf8(), false, upper},
        {"3D wall message", "add#" + plain.toUtf8(), false, upper},
        {"a folder", dir.filePath(QStringLiteral("Day")).toUtf8(), false, upper},
        {"lower-cased path of an upper-case name", upper.toLower().toUtf8(), false, upper},
        {"trailing NUL", plain.toUtf8() + QByteArray("\0junk", 5), true, plain},
        {"same path again", plain.toUtf8(), true, plain},
        {"empty", QByteArray(), false, plain},
    };
    PrintWall wall(kGrid, kClient);
    int listed = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(wall.OnCopyData(c.message), c.added) << c.name;
        // A bool adds 1 or 0, so listed is the total expected so far. The list and the paging
        // count must both match it, or pages would point at entries that do not exist.
        listed += c.added;
        ASSERT_EQ(wall.Pictures().size(), listed) << c.name;
        EXPECT_EQ(wall.Pictures().front(), c.front) << c.name;
        EXPECT_EQ(wall.Paging().Counted(), listed) << c.name;
    }
}

TEST(PrintWallFeed, TheFirstPictureSetsEveryThumbnailsSize)
{
    QTemporaryDir dir;
    const QString wide =
        picture(dir.filePath(QStringLiteral("day/1.jpg")), QSize(800, 600), Qt::red);
    const QString tall =
        picture(dir.filePath(QStringLiteral("tall.png")), QSize(300, 400), Qt::green);
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    ASSERT_TRUE(testsupport::writeFile(broken, "not a picture"));
    const QString forged = dir.filePath(QStringLiteral("forged.png"));
    ASSERT_TRUE(testsupport::writeFile(forged, testsupport::forged::textBombPng()));

    PrintWall wall(kGrid, kClient);
    // The day folder holds one picture, so it is certain which one comes first and fixes the size.
    // The other files lie outside it and are sent later.
    wall.LoadPictureList(dir.filePath(QStringLiteral("day")));
    ASSERT_EQ(wall.Pictures(), QStringList{wide});
    paintAndWait(wall);
    EXPECT_EQ(wall.Thumbnail(wide).size(), QSize(408, 306));
    ASSERT_TRUE(wall.OnCopyData(tall.toUtf8()));
    ASSERT_TRUE(wall.OnCopyData(broken.toUtf8()));
    ASSERT_TRUE(wall.OnCopyData(forged.toUtf8()));
    paintAndWait(wall);
    const QImage squeezed = wall.Thumbnail(tall);
    // The 300 x 400 picture is squeezed into 408 x 306 with its proportions given up, because
    // every slot has the size set by the first picture. PNG is lossless, so the colour can be
    // compared exactly.
    ASSERT_EQ(squeezed.size(), QSize(408, 306));
    EXPECT_EQ(squeezed.pixel(204, 153), QColor(Qt::green).rgb());
    // Files that cannot be drawn still get a black image of the full size, not a null one, so
    // their slots stay in step with the paging count.
    for (const QString& path : {broken, forged}) {
        EXPECT_EQ(wall.Thumbnail(path).size(), QSize(408, 306)); // counted, drawn empty
        EXPECT_EQ(wall.Thumbnail(path).pixel(10, 10), QColor(Qt::black).rgb());
    }
}

TEST(PrintWallFeed, AnUnreadableFirstPictureStillGivesAGrid)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("0.jpg"));
    ASSERT_TRUE(testsupport::writeFile(broken, "xx"));
    // With all settings at zero the grid falls back to the area below the top bar, 1920 x 980, as
    // a single cell. Spacing is zero too, so the unreadable picture's inset box is the whole cell
    // and the margins are 0.
    PrintWall wall({0, 0, 0, 0, 0, 0, 0, 0}, kClient); // every [Dunmere] key missing
    ASSERT_TRUE(wall.OnCopyData(broken.toUtf8()));
    EXPECT_EQ(wall.Layout().Margins(), QPoint(0, 0));
    paintAndWait(wall);
    EXPECT_EQ(wall.Thumbnail(broken).size(), QSize(1920, 980));
    EXPECT_EQ(wall.Shown(), QStringList{broken});
}

TEST(PrintWallThumbnails, MadeWhenAPageShowsThemAndKeptForAFewPages)
{
    QTemporaryDir dir;
    // At four a page, 41 pictures make ten full pages and one picture over, so ten clicks on next
    // lead from page 0 to page 40. The hue ends at 40 * 8 = 320, below the limit of 359.
    for (int i = 0; i < 41; ++i)
        picture(dir.filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))),
                QSize(160, 120), QColor::fromHsv(i * 8, 200, 200));
    PrintWall wall({0, 100, 1920, 1080, 2, 2, 10, 10}, kClient); // four a page
    wall.LoadSkins(QStringLiteral(SUITE_DIR "/images/Dunmere"));
    wall.LoadPictureList(dir.path());
    EXPECT_EQ(wall.Paging().Counted(), 41);
    EXPECT_EQ(wall.Thumbnails().count(), 0) << "nothing is decoded before a page shows it";

    paint(wall);
    EXPECT_LT(wall.DrawnOnLastPaint(), 4) << "the first paint does not wait for thumbnails";
    wall.Thumbnails().waitIdle();
    paint(wall);
    EXPECT_EQ(wall.DrawnOnLastPaint(), 4);
    // The page the next button leads to is ready too; the rest is not.
    for (int index : wall.Paging().PageEntries(wall.Paging().Next(0), 41))
        EXPECT_FALSE(wall.Thumbnail(wall.Pictures()[index]).isNull()) << index;
    // Entry 20 lies several pages on. The page after the first starts at 4 and fills up with
    // entries 1 to 3, so little more than the first page has been decoded by now.
    EXPECT_TRUE(wall.Thumbnail(wall.Pictures()[20]).isNull());

    const int b = QImage(QStringLiteral(SUITE_DIR "/images/Dunmere/last.bmp")).width();
    // The buttons start at x = 480, each as wide as the picture last.bmp and 100 pixels apart.
    // This point is 5 pixels inside the second one; reading the width from the file keeps the test
    // right if the picture changes.
    const QPoint next(480 + b + 100 + 5, 25);
    int most = 0;
    for (int page = 0; page < 10; ++page) {
        ASSERT_EQ(wall.OnLButtonDown(next).action, PrintWall::Click::Repaint);
        // The first paint requests what the new page lacks and waits for it, and the second one
        // draws it. Page 40 has a single entry of its own and still draws four, the others coming
        // from the page before.
        paintAndWait(wall);
        paint(wall);
        EXPECT_EQ(wall.DrawnOnLastPaint(), 4) << page;
        most = std::max(most, wall.Thumbnails().count());
    }
    EXPECT_LE(most, PrintWall::kPagesKept * 4) << "a bounded number of thumbnails is kept";
    // Each shows its own picture.
    const QString& front = wall.Shown().front();
    const QImage expected(front);
    // The thumbnail is a scaled copy of a JPEG, so the colours are compared with some tolerance.
    // The picture is one flat colour, which makes it harmless that the same pixel lies at
    // different places in the two images.
    EXPECT_LE(std::abs(qRed(wall.Thumbnail(front).pixel(10, 10)) - qRed(expected.pixel(10, 10))),
              8);
}

TEST(PrintWallClicks, ButtonsPageAndThumbnailsOpenThePreview)
{
    QTemporaryDir dir;
    for (int i = 0; i < 23; ++i)
        picture(dir.filePath(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'))),
                QSize(80, 60), QColor::fromHsv(i * 15, 200, 200));
    PrintWall wall({0, 100, 1920, 1080, 5, 2, 10, 10}, kClient);
    wall.LoadSkins(QStringLiteral(SUITE_DIR "/images/Dunmere"));
    wall.LoadPictureList(dir.path());
    paint(wall);
    ASSERT_EQ(wall.Shown().size(), 10);

    const int b = QImage(QStringLiteral(SUITE_DIR "/images/Dunmere/last.bmp")).width();
    // A missing button picture would load with width 0 and put the clicks below in the wrong
    // places.
    ASSERT_GT(b, 0);
    const QPoint last(480 + 5, 25), next(480 + b + 100 + 5, 25), back(480 + 2 * b + 200 + 5, 25);
    struct Step {
        QPoint at;
        PrintWall::Click action;
        int pageStart;
    };
    // At either end a paging button still answers Repaint while the page stays put: last on page 0
    // and next on page 20. A click beside the buttons does nothing, and Close leaves the page as
    // it was.
    const std::vector<Step> steps = {
        {last, PrintWall::Click::Repaint, 0},  {next, PrintWall::Click::Repaint, 10},
        {next, PrintWall::Click::Repaint, 20}, {next, PrintWall::Click::Repaint, 20},
        {last, PrintWall::Click::Repaint, 10}, {QPoint(5, 50), PrintWall::Click::None, 10},
        {back, PrintWall::Click::Close, 10},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(wall.OnLButtonDown(s.at).action, s.action) << s.at.x();
        EXPECT_EQ(wall.PageStart(), s.pageStart) << s.at.x();
        paint(wall);
    }
    // Page 10 shows entries 10..12, then 3..9.
    ASSERT_EQ(wall.Shown().size(), 10);
    EXPECT_EQ(wall.Shown()[0], wall.Pictures()[10]);
    EXPECT_EQ(wall.Shown()[3], wall.Pictures()[3]);

    // On page 10 the first three slots show the page's own entries, so slot 4 shows 14 - 10 = 4
    // and the click must name that picture, not entry 14.
    const QPoint slot4 = wall.Layout().SlotRect(4).center();
    const PrintWall::ClickResult click = wall.OnLButtonDown(slot4);
    EXPECT_EQ(click.action, PrintWall::Click::Preview);
    EXPECT_EQ(click.path, wall.Pictures()[4]);
    // The list still holds the path after the file is gone. The same click now opens nothing, so
    // existence is checked at the click and not just when the picture joins.
    ASSERT_TRUE(QFile::remove(click.path));
    EXPECT_EQ(wall.OnLButtonDown(slot4).action, PrintWall::Click::None);
}

// The window lists the day folder the settings name and takes pictures sent by another
// process.
TEST(DunmereWindow, ListsTheDayFolderAndTakesPicturesOverIpc)
{
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    platform::setSuiteDir(suite.path());
    LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
    platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1280x720"));
    // The fixed date decides which day folder is listed. Month and day carry no leading zeros in
    // its name: 7 March is 2026-3-7.
    platform::seams().clock =
        platform::makeFixedClock(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 7)));
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    ASSERT_TRUE(testsupport::writeFile(
        suite.filePath(QStringLiteral("Bin/config.ini")),
        "[STORAGEPATH]\nLastPath=Data/签到照片/\n[config]\nsaveonefolder=0\n"
        "[Halvex]\nSendNoTemplate=1\n[Dunmere]\ntop=100\nright=1280\nbottom=720\n"
        "col_num=3\nrow_num=2\n"));
    const QString day = suite.filePath(QStringLiteral("Data/签到照片/Storage/2026-3-7/"));
    const QString listed = picture(day + "NoTemplate/14-0-1.jpg", QSize(64, 48), Qt::red);
    // This picture and the next must stay out of the list: one is in the other template folder of
    // the same day, the other in the right kind of folder a day earlier.
    picture(day + "WithTemplate/14-0-1.jpg", QSize(64, 48), Qt::blue);
    picture(suite.filePath(QStringLiteral("Data/签到照片/Storage/2026-3-6/NoTemplate/9-0-0.jpg")),
            QSize(64, 48), Qt::blue);

    // Constructed after the settings, the clock and the pictures are in place, because the list is
    // checked straight away with no reload in between.
    CDunmereDlg window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Dunmere"));
    EXPECT_EQ(window.geometry(), QRect(0, 0, 1280, 720));
    ASSERT_TRUE(window.IsListening());
    EXPECT_EQ(window.Wall().Pictures(), QStringList{listed});

    const QString sent =
        picture(suite.filePath(QStringLiteral("Sent Photo.PNG")), QSize(64, 48), Qt::green);
    auto send = [](const QString& text) {
        QProcess peer;
        peer.start(QStringLiteral(PLATFORM_PEER),
                   {QStringLiteral("send"), QStringLiteral("Dunmere"), QStringLiteral("0"), text});
        // The window listens in this very process, so its events have to keep running while the
        // peer waits for an answer. A plain waitForFinished() would block them.
        EXPECT_TRUE(
            testsupport::waitFor([&] { return peer.state() == QProcess::NotRunning; }, 10000));
        return QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(send(QStringLiteral("add#") + sent), QStringLiteral("0"));
    EXPECT_EQ(send(suite.filePath(QStringLiteral("missing.jpg"))), QStringLiteral("0"));
    EXPECT_EQ(send(sent), QStringLiteral("0")); // the answer is 0 whatever came of it
    // The prefixed message and the missing file left no trace, and the valid picture went ahead of
    // the one listed at the start.
    EXPECT_EQ(window.Wall().Pictures(), QStringList({sent, listed}));
}

// On an extended screen the window is put back on it once more, half a second after opening.
TEST(DunmereWindow, ReturnsToTheExtendedScreenAfterOpening)
{
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    platform::setSuiteDir(suite.path());
    platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080,1280x720"));
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));

    CDunmereDlg window;
    // The second monitor lies to the right of the first, so its area begins at x = 1920.
    const QRect extended(1920, 0, 1280, 720);
    EXPECT_EQ(window.geometry(), extended);
    window.setGeometry(0, 0, 1280, 720); // where a window manager may first put it
    // The limit is far longer than the half second needed, so a slow machine does not fail the
    // test; the wait ends as soon as the geometry matches.
    EXPECT_TRUE(testsupport::waitFor([&] { return window.geometry() == extended; }, 15000))
        << window.geometry().x();
}
