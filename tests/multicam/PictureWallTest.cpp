// The picture wall: where a new sign-in goes, how the wall scrolls and what it draws.
#include "PictureWall.h"

#include "TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

using multicam::RectLTRB;

namespace {

// A wall of 4 columns and 3 rows of 40 x 30 cells at (100, 0) in a 400 x 100 band.
multicam::WallGeometry SmallWall()
{
    // Room for 4 x 3 = 12 pictures, so the tests below use 5, 11, 12 and 13 to stand on either
    // side of a full wall. The band reaches 10 pixels past the wall on both sides, and the base
    // cell starts at x 260, where the wall ends.
    multicam::WallGeometry g;
    g.valid = true;
    g.band = RectLTRB(90, 0, 270, 90);
    g.wall = RectLTRB(100, 0, 260, 90);
    g.rows = 3;
    g.cellWidth = 40;
    g.cellHeight = 30;
    g.columns = 4;
    g.baseCell = QRect(260, 0, 40, 30);
    return g;
}

QColor ColourOf(int i)
{
    // The round trip through rgb() turns the HSV colour into an 8-bit RGB one. QColor's comparison
    // also looks at the colour model, so an HSV value would not equal a colour read back from a
    // pixel.
    return QColor(QColor::fromHsv((i * 37) % 360, 220, 230).rgb());
}

struct PictureWallTest : ::testing::Test {
    QTemporaryDir dir;
    QStringList Pictures(int count, int from = 0)
    {
        QStringList paths;
        for (int i = from; i < from + count; ++i) {
            // 36 x 20 is a 40 x 30 cell less its insets of 2 and 5 pixels on each side, and PNG
            // keeps the colours exact for the pixel checks.
            QImage image(36, 20, QImage::Format_RGB32);
            image.fill(ColourOf(i));
            const QString path = dir.filePath(QStringLiteral("p%1.png").arg(i, 2, 10, QChar('0')));
            EXPECT_TRUE(image.save(path));
            paths << path;
        }
        return paths;
    }
};

} // namespace

TEST_F(PictureWallTest, ANewPictureIsAppendedUntilTheWallIsFullThenInserted)
{
    // Where a full wall has been drawn, the expected index is the first index plus 3 for each
    // column scrolled in, wrapped by the list's length: 3 + 1 * 3 = 6, 12 + 0 * 3 = 12, and 9 + 2
    // * 3 = 15, less 13, gives 2.
    struct Row {
        const char* name;
        int listed;
        int scrollBy; // pixels the scroll cell moved left before the wall was drawn
        int first;
        int expectedIndex;
    } rows[] = {
        {"11 of 12: appended", 11, 40, 3, 11},
        {"12 of 12, never drawn: inserted at the start", 12, -1, 0, 0},
        {"12 of 12: inserted where the next column comes in", 12, 40, 3, 6},
        {"13 of 12, cell just right of the wall wrapping round", 13, 0, 12, 12},
        {"13 of 12, wrapped insertion index", 13, 80, 9, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PictureWall wall(SmallWall());
        const QStringList listed = Pictures(r.listed);
        wall.Load(listed);
        wall.SetFirstIndex(r.first);
        if (r.scrollBy >= 0) {
            wall.SetScrollCell(SmallWall().baseCell.translated(-r.scrollBy, 0));
            QImage back(400, 100, QImage::Format_RGB32);
            wall.Draw(back, back);
        }
        // No file is written under this name; the test looks at the list alone.
        const QString added = dir.filePath(QStringLiteral("new.png"));
        wall.Add(added);
        ASSERT_EQ(wall.Pictures().size(), r.listed + 1);
        EXPECT_EQ(wall.Pictures().indexOf(added), r.expectedIndex);
    }
}

TEST_F(PictureWallTest, AFullWallAdvancesAColumnPerTurnAndWrapsTheFirstIndex)
{
    PictureWall wall(SmallWall());
    wall.Load(Pictures(13));
    wall.SetFirstIndex(12);
    QImage back(400, 100, QImage::Format_RGB32);
    const QImage background = back;
    // A turn is a cell width times the columns + 1: 200 steps of one pixel.
    for (int i = 0; i < 199; ++i)
        ASSERT_TRUE(wall.Scroll(back, background));
    EXPECT_EQ(wall.FirstIndex(), 12);
    EXPECT_EQ(wall.ScrollCell(), SmallWall().baseCell.translated(-199, 0));
    wall.Scroll(back, background);
    // The index moves on by one column and the cell moves back by one column in the same step: 260
    // - 200 + 40 = 100, the wall's left edge. The pictures therefore stay where they were on the
    // screen.
    EXPECT_EQ(wall.FirstIndex(), 2) << "12 + 3 rows - 13";
    EXPECT_EQ(wall.ScrollCell(), SmallWall().baseCell.translated(-160, 0));
}

TEST_F(PictureWallTest, AWallThatIsNotFullScrollsInFromTheRightAgain)
{
    PictureWall wall(SmallWall());
    QImage back(400, 100, QImage::Format_RGB32);
    back.fill(Qt::gray);
    const QImage background = back;
    EXPECT_FALSE(wall.Scroll(back, background)) << "an empty wall does nothing";
    EXPECT_EQ(wall.ScrollCell(), SmallWall().baseCell);

    wall.Load(Pictures(5));
    for (int i = 0; i < 200; ++i)
        wall.Scroll(back, background);
    EXPECT_EQ(wall.ScrollCell(), SmallWall().baseCell);
    EXPECT_EQ(wall.FirstIndex(), 0);
}

TEST_F(PictureWallTest, DrawsEachPictureInItsCellInsideTheWallOnly)
{
    PictureWall wall(SmallWall());
    wall.Load(Pictures(5) << dir.filePath(QStringLiteral("missing.jpg")));
    wall.SetFirstIndex(1);
    // Gray background and black target tell apart what Draw restored from what it left untouched.
    QImage background(400, 100, QImage::Format_RGB32);
    background.fill(Qt::gray);
    QImage back(400, 100, QImage::Format_RGB32);
    back.fill(Qt::black);
    // Column 0 from x 90, partly left of the wall (which starts at 100); column 1 from 130.
    wall.SetScrollCell(SmallWall().baseCell.translated(-170, 0));
    wall.Draw(back, background);
    const auto at = [&](int x, int y) { return QColor(back.pixel(x, y)); };
    // Entry k + first index in column k / 3, row k % 3, each cell inset by 2 and 5 pixels.
    EXPECT_EQ(at(120, 15), ColourOf(1));
    EXPECT_EQ(at(120, 45), ColourOf(2));
    EXPECT_EQ(at(120, 75), ColourOf(3));
    EXPECT_EQ(at(160, 15), ColourOf(4));
    // Column 0 spans x 90 to 129 and its picture x 92 to 127, so 129 lies in the gap before column
    // 1.
    EXPECT_EQ(at(129, 15), QColor(Qt::gray)) << "the cells' inset";
    EXPECT_EQ(at(95, 15), QColor(Qt::gray)) << "clipped to the wall";
    EXPECT_EQ(at(160, 45), QColor(Qt::gray)) << "the picture that does not load draws nothing";
    EXPECT_EQ(at(160, 75), ColourOf(0)) << "the list wraps round";
    EXPECT_EQ(at(265, 15), QColor(Qt::gray)) << "the band right of the wall";
    EXPECT_EQ(at(300, 15), QColor(Qt::black)) << "nothing outside the band";
}
