/*
 * Exercises CBitmapEx in drawing, copying, window capture, BMP saving and file loading, comparing
 * the results with pixels and bytes worked out by hand. The helpers quad, canvas and bitmapOf
 * supply a small source picture and a grey target, so a wrong edge, row order or colour order
 * shows up in a few samples. The saving tests decode headers through le32 and le16, while the BMP
 * loading tests go the other way and assemble files from the Bmp struct, altering single fields of
 * a valid picture. Failure cases mostly start from a bitmap that already holds a picture, because
 * dropping or keeping that picture is part of the expected result.
 */
#include "CBitmapEx.h"

#include "RecordingMessageBoxes.h"
#include "Seams.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The alpha byte is 0xFF in each constant because QImage::pixel returns full alpha for RGB32
// pictures, which lets the tests compare whole QRgb values without masking.
constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr QRgb kWhite = 0xFFFFFFFF, kBlack = 0xFF000000, kGrey = 0xFF808080;

// 2 x 2: red, green / blue, white (or the given four).
QImage quad(QRgb a = kRed, QRgb b = kGreen, QRgb c = kBlue, QRgb d = kWhite)
{
    // RGB32 is the format the tests expect CBitmapEx to hold, so quad() can be compared with
    // bitmap.image() directly.
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, a);
    image.setPixel(1, 0, b);
    image.setPixel(0, 1, c);
    image.setPixel(1, 1, d);
    return image;
}

// The default grey does not occur in quad(), so a pixel that is still grey after a draw was not
// painted.
QImage canvas(int w, int h, QRgb fill = kGrey)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(fill);
    return image;
}

CBitmapEx bitmapOf(const QImage& image)
{
    CBitmapEx bitmap;
    bitmap.setImage(image);
    return bitmap;
}

// Reads four bytes with the lowest first, so 36 00 00 00 in hex gives 54. The caller must know
// that at + 3 lies inside the array; nothing is checked here.
std::uint32_t le32(const QByteArray& b, int at)
{
    std::uint32_t v = 0;
    // Starts at the highest byte and shifts it up as the lower ones follow. The cast to uint8_t
    // matters where char is signed: a byte such as 0xF0 would otherwise widen to a negative number
    // and overwrite the upper bits in the OR.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | std::uint8_t(b[at + i]);
    return v;
}

// Same byte order as le32 for two-byte header fields: 18 00 in hex gives 24. Both bytes must lie
// inside the array.
std::uint16_t le16(const QByteArray& b, int at)
{
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

// ---- drawing ----

TEST(BitmapExDraw, StretchesTheWholePictureOpaquely)
{
    CBitmapEx bitmap = bitmapOf(quad());
    QImage target = canvas(6, 6);
    {
        // The inner scope destroys the painter, which ends painting before the target is read.
        QPainter p(&target);
        bitmap.Draw(&p, QRect(1, 1, 4, 4));
    }
    // Each source pixel becomes a 2 x 2 block because 4 / 2 = 2. With the rectangle starting at
    // (1, 1), source pixel (1, 0) covers columns 3 to 4 and rows 1 to 2. The grey frame of one
    // pixel catches a draw that is off by one, and the sharp blocks rule out smoothing.
    const QRgb expected[6][6] = {
        {kGrey, kGrey, kGrey, kGrey, kGrey, kGrey},   {kGrey, kRed, kRed, kGreen, kGreen, kGrey},
        {kGrey, kRed, kRed, kGreen, kGreen, kGrey},   {kGrey, kBlue, kBlue, kWhite, kWhite, kGrey},
        {kGrey, kBlue, kBlue, kWhite, kWhite, kGrey}, {kGrey, kGrey, kGrey, kGrey, kGrey, kGrey},
    };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(target.pixel(x, y), expected[y][x]) << x << "," << y;
    // Draw also stores its rectangle for HitTest. It covers 1 to 4 on both axes, so (5, 5) is the
    // first point past the corner.
    EXPECT_TRUE(bitmap.HitTest(QPoint(1, 1)));
    EXPECT_FALSE(bitmap.HitTest(QPoint(5, 5)));
}

// One keyed draw: the quarters in expected run top left, top right, bottom left, bottom right, the
// same order in which quad takes its colours.
struct KeyCase {
    const char* name;
    QColor key;
    QRgb expected[4]; // the four quarters of the target after the draw
};

TEST(BitmapExDraw, KeyColourLetsTheTargetShowThrough)
{
    // White acts as "no key", so the white quarter is painted instead of showing grey. In the
    // alpha row the key is blue with alpha 10 while the picture's blue is opaque; they still
    // match, and the third quarter stays grey.
    const std::vector<KeyCase> cases = {
        {"white key: opaque", QColor(Qt::white), {kRed, kBlack, kBlue, kWhite}},
        {"black key", QColor(Qt::black), {kRed, kGrey, kBlue, kWhite}},
        {"red key", QColor(Qt::red), {kGrey, kBlack, kBlue, kWhite}},
        {"key with alpha compares colour only",
         QColor(0, 0, 255, 10),
         {kRed, kBlack, kGrey, kWhite}},
        {"key absent from the picture", QColor(1, 2, 3), {kRed, kBlack, kBlue, kWhite}},
    };
    for (const KeyCase& c : cases) {
        // A new bitmap for each case keeps the rectangle recorded by one draw from satisfying the
        // hit test of the next.
        CBitmapEx bitmap = bitmapOf(quad(kRed, kBlack, kBlue, kWhite));
        QImage target = canvas(8, 8);
        {
            QPainter p(&target);
            bitmap.Draw(&p, QRect(0, 0, 8, 8), c.key);
        }
        // The quarters span 0 to 3 and 4 to 7, so these points lie inside them and away from the
        // seams. Their order must stay the same as that of KeyCase::expected.
        const QPoint centres[4] = {{1, 1}, {6, 1}, {1, 6}, {6, 6}};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(target.pixel(centres[i]), c.expected[i]) << c.name << " quarter " << i;
        // The held picture is never changed by a keyed draw.
        EXPECT_EQ(bitmap.image(), quad(kRed, kBlack, kBlue, kWhite)) << c.name;
        // The keyed overload of Draw records its rectangle too, unlike DrawTransparent; (7, 7) is
        // its last pixel.
        EXPECT_TRUE(bitmap.HitTest(QPoint(7, 7))) << c.name;
    }
}

TEST(BitmapExDraw, DrawTransparentAloneKeysWithoutRecordingTheRectangle)
{
    CBitmapEx bitmap = bitmapOf(quad());
    QImage target = canvas(4, 4);
    {
        QPainter p(&target);
        // The green source pixel would cover columns 2 to 3 of rows 0 to 1. If the white-keyed
        // call after this one painted anything, it would fill that gap and (3, 0) would no longer
        // be grey.
        bitmap.DrawTransparent(&p, QRect(0, 0, 4, 4), QColor(Qt::green));
        bitmap.DrawTransparent(&p, QRect(0, 0, 4, 4), QColor(Qt::white)); // no-op
    }
    EXPECT_EQ(target.pixel(0, 0), kRed);
    EXPECT_EQ(target.pixel(3, 0), kGrey);
    EXPECT_EQ(target.pixel(3, 3), kWhite);
    // DrawTransparent stores no rectangle, so even a point that was just painted is no hit.
    EXPECT_FALSE(bitmap.HitTest(QPoint(0, 0)));
}

TEST(BitmapExDraw, NothingHappensWithoutPainterOrPicture)
{
    CBitmapEx bitmap = bitmapOf(quad());
    QImage target = canvas(40, 40);
    QPainter p(&target);
    // Records the rectangle 10 to 14 as a known state. The calls below aim at 20 to 24, and a hit
    // at (21, 21) would reveal that one of them had recorded its rectangle without drawing.
    bitmap.Draw(&p, QRect(10, 10, 5, 5));
    ASSERT_TRUE(bitmap.HitTest(QPoint(10, 10)));

    // This painter was never begun on a device, so it exists but is not active; it must be treated
    // like a null one.
    QPainter inactive;
    bitmap.Draw(nullptr, QRect(20, 20, 5, 5));
    bitmap.Draw(&inactive, QRect(20, 20, 5, 5));
    bitmap.DrawAt(20, nullptr);
    bitmap.Draw(nullptr, QRect(20, 20, 5, 5), QColor(Qt::black));
    EXPECT_TRUE(bitmap.HitTest(QPoint(10, 10)));
    EXPECT_FALSE(bitmap.HitTest(QPoint(21, 21)));

    // Removing the picture keeps the last recorded rectangle, so (14, 14) still hits, and draws
    // without a picture do not move it.
    bitmap.setImage(QImage());
    bitmap.Draw(&p, QRect(20, 20, 5, 5));
    bitmap.DrawAt(20, &p);
    EXPECT_TRUE(bitmap.HitTest(QPoint(14, 14)));
    EXPECT_FALSE(bitmap.HitTest(QPoint(21, 21)));
    p.end();
    EXPECT_EQ(target.pixel(21, 21), kGrey);

    // A bitmap that was never drawn has no area at all. The points lie around the origin, where a
    // default rectangle of one pixel would give a false hit.
    CBitmapEx empty;
    for (const QPoint pt : {QPoint(0, 0), QPoint(-1, -1), QPoint(1, 1)})
        EXPECT_FALSE(empty.HitTest(pt));
}

TEST(BitmapExDraw, DrawAtIsUnscaledWithItsTopAtTwenty)
{
    // At x = 7 the 3 x 2 picture covers columns 7 to 9 and rows 20 to 21, so its red pixel at (2,
    // 1) must land on (9, 21).
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(kBlue);
    picture.setPixel(2, 1, kRed);
    CBitmapEx bitmap = bitmapOf(picture);
    // The second target is only 22 rows high and ends exactly with the picture. Equal results on
    // both show that the top does not depend on the height of the target.
    for (const QSize size : {QSize(30, 30), QSize(30, 22)}) {
        QImage target = canvas(size.width(), size.height());
        {
            QPainter p(&target);
            bitmap.DrawAt(7, &p);
        }
        EXPECT_EQ(target.pixel(7, 20), kBlue);
        EXPECT_EQ(target.pixel(9, 21), kRed);
        EXPECT_EQ(target.pixel(6, 20), kGrey);
        EXPECT_EQ(target.pixel(10, 20), kGrey);
        EXPECT_EQ(target.pixel(7, 19), kGrey);
    }
    // DrawAt records a rectangle made from its position and the size of the picture, which makes
    // column 10 and row 22 the first ones outside.
    EXPECT_TRUE(bitmap.HitTest(QPoint(7, 20)));
    EXPECT_TRUE(bitmap.HitTest(QPoint(9, 21)));
    EXPECT_FALSE(bitmap.HitTest(QPoint(10, 21)));
    EXPECT_FALSE(bitmap.HitTest(QPoint(9, 22)));
}

TEST(BitmapExDraw, HitTestExcludesRightAndBottom)
{
    CBitmapEx bitmap = bitmapOf(quad());
    QImage target = canvas(100, 100);
    QPainter p(&target);
    bitmap.Draw(&p, QRect(10, 20, 30, 40)); // right 40, bottom 60
    // The last inside point is (10 + 30 - 1, 20 + 40 - 1) = (39, 59). The outside points each step
    // over one edge, apart from (40, 60), which steps over two.
    const struct {
        QPoint point;
        bool inside;
    } cases[] = {
        {{10, 20}, true},  {{39, 59}, true},  {{39, 20}, true},  {{10, 59}, true},
        {{40, 20}, false}, {{10, 60}, false}, {{40, 60}, false}, {{9, 20}, false},
        {{10, 19}, false}, {{25, 40}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bitmap.HitTest(c.point), c.inside) << c.point.x() << "," << c.point.y();
}

// ---- copies ----

TEST(BitmapExCopy, CopyToGivesTheDestinationItsOwnPicture)
{
    CBitmapEx source = bitmapOf(quad());
    // The destination starts at another size, so a height of 2 afterwards proves that its old
    // picture was replaced and not drawn over.
    CBitmapEx destination = bitmapOf(QImage(7, 9, QImage::Format_RGB32));
    source.CopyTo(&destination);
    EXPECT_EQ(destination.image(), quad());
    EXPECT_EQ(destination.GetHeight(), 2);
    // Changes the source through the reference that image() returns. The destination must keep
    // red, as a copy with shared pixels would turn black as well.
    source.image().setPixel(0, 0, kBlack);
    EXPECT_EQ(destination.image().pixel(0, 0), kRed);

    // Copying onto itself must keep the picture, and a null destination must simply return.
    source.CopyTo(&source);
    EXPECT_EQ(source.image().pixel(0, 0), kBlack);
    source.CopyTo(nullptr);

    // An empty source leaves the destination alone instead of clearing it, so the picture from the
    // first copy is still there.
    CBitmapEx empty;
    empty.CopyTo(&destination);
    EXPECT_EQ(destination.image(), quad());
    EXPECT_EQ(empty.GetHeight(), 0);
}

TEST(BitmapExCopy, SetImageKeepsColourAndDropsAlpha)
{
    QImage withAlpha(1, 1, QImage::Format_ARGB32);
    // A fully transparent pixel shows that setImage discards alpha without multiplying it in.
    // LoadFromFile treats the same pixel differently and yields black.
    withAlpha.setPixel(0, 0, qRgba(200, 100, 50, 0));
    CBitmapEx bitmap = bitmapOf(withAlpha);
    EXPECT_EQ(bitmap.image().format(), QImage::Format_RGB32);
    EXPECT_EQ(bitmap.image().pixel(0, 0), qRgb(200, 100, 50));
}

// ---- captures of our own windows ----

class CaptureWindow : public ::testing::Test {
protected:
    // Builds three layers: a blue window of 100 x 80, a red child on 20 to 49 by 10 to 29 and a
    // green one on 60 to 79 by 40 to 59. The children are created before show() so that they
    // appear together with the window.
    void SetUp() override
    {
        m_window.resize(100, 80);
        paint(&m_window, kBlue);
        m_child = new QWidget(&m_window);
        m_child->setGeometry(20, 10, 30, 20);
        paint(m_child, kRed);
        m_overlay = new QWidget(&m_window);
        m_overlay->setGeometry(60, 40, 20, 20);
        paint(m_overlay, kGreen);
        m_window.show();
    }
    // The palette alone is not enough: a plain child widget leaves its background unpainted unless
    // autoFillBackground is set.
    static void paint(QWidget* w, QRgb colour)
    {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, QColor(colour));
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    }

    QWidget m_window;
    // Both children belong to m_window as their parent and are deleted with it, so the fixture
    // must not delete them.
    QWidget* m_child = nullptr;
    QWidget* m_overlay = nullptr;
};

TEST_F(CaptureWindow, CopiesTheRectangleWithTheChildLayers)
{
    CBitmapEx bitmap;
    // The explicit factors of 1 keep the expected pixels independent of the display scale. Adding
    // (10, 5) to a picture position gives the window position, so picture (10, 5) is window (20,
    // 10), the child's first pixel.
    ASSERT_TRUE(bitmap.CaptureScreen(QRect(10, 5, 60, 50), &m_window, 1.0f, 1.0f));
    const QImage& picture = bitmap.image();
    ASSERT_EQ(picture.size(), QSize(60, 50));
    EXPECT_EQ(picture.pixel(0, 0), kBlue);
    EXPECT_EQ(picture.pixel(9, 5), kBlue);
    EXPECT_EQ(picture.pixel(10, 5), kRed);  // child at (20, 10)
    EXPECT_EQ(picture.pixel(39, 24), kRed); // its last pixel (49, 29)
    EXPECT_EQ(picture.pixel(40, 25), kBlue);
    EXPECT_EQ(picture.pixel(50, 35), kGreen); // second layer at (60, 40)
    EXPECT_EQ(picture.pixel(59, 49), kGreen);

    CBitmapEx byRatio;
    ASSERT_TRUE(byRatio.CaptureScreen(QRect(10, 5, 60, 50), &m_window));
    // Without factors the capture may follow the ratio of the display, so the two pictures are
    // compared only where that ratio is 1.
    if (m_window.devicePixelRatioF() == 1.0) {
        EXPECT_EQ(byRatio.image(), picture);
    }
}

TEST_F(CaptureWindow, PartsOutsideTheWindowAreBlack)
{
    CBitmapEx bitmap;
    // The rectangle starts 10 columns left of the window and ends 10 rows below it. Window column
    // 0 is therefore picture column 10, and the last window row, 79, is picture row 9.
    ASSERT_TRUE(bitmap.CaptureScreen(QRect(-10, 70, 30, 20), &m_window, 1.0f, 1.0f));
    ASSERT_EQ(bitmap.image().size(), QSize(30, 20));
    EXPECT_EQ(bitmap.image().pixel(0, 0), kBlack);
    EXPECT_EQ(bitmap.image().pixel(10, 0), kBlue);
    EXPECT_EQ(bitmap.image().pixel(29, 9), kBlue);
    EXPECT_EQ(bitmap.image().pixel(10, 10), kBlack);

    // A rectangle wholly outside the window still counts as a successful capture and gives a black
    // picture.
    ASSERT_TRUE(bitmap.CaptureScreen(QRect(500, 500, 4, 4), &m_window, 1.0f, 1.0f));
    EXPECT_EQ(bitmap.image().pixel(3, 3), kBlack);
}

TEST_F(CaptureWindow, EmptyRectangleOrNoWindowFailsAndDropsThePicture)
{
    // The third rectangle is built from two corners with the right one left of the left one,
    // giving a width of 5 - 10 + 1 = -4. The last row has a good rectangle but passes no window.
    const struct {
        QRect rect;
        bool window;
    } cases[] = {{QRect(10, 10, 0, 5), true},
                 {QRect(10, 10, 5, 0), true},
                 {QRect(QPoint(10, 10), QPoint(5, 20)), true},
                 {QRect(0, 0, 5, 5), false}};
    for (const auto& c : cases) {
        // Starting with a picture makes the null check meaningful: a failed capture must not leave
        // the old picture to be mistaken for a new one.
        CBitmapEx bitmap = bitmapOf(quad());
        EXPECT_FALSE(bitmap.CaptureScreen(c.rect, c.window ? &m_window : nullptr));
        EXPECT_TRUE(bitmap.image().isNull());
    }
}

TEST_F(CaptureWindow, ScaledDisplayTakesTheScaledSourceAtTheRectanglesSize)
{
    CBitmapEx plain;
    ASSERT_TRUE(plain.CaptureScreen(QRect(10, 5, 60, 50), &m_window, 1.0f, 1.0f));
    // Horizontal and vertical factors are separate, and the last two rows differ between them so
    // that swapped factors can show. Whatever the factors are, the picture keeps the 60 x 50 size
    // of the rectangle.
    const struct {
        float h, v;
    } factors[] = {{2.0f, 2.0f}, {0.5f, 0.5f}, {1.5f, 1.0f}, {1.0f, 1.25f}};
    for (const auto& f : factors) {
        CBitmapEx bitmap;
        ASSERT_TRUE(bitmap.CaptureScreen(QRect(10, 5, 60, 50), &m_window, f.h, f.v));
        ASSERT_EQ(bitmap.image().size(), QSize(60, 50));
        // Away from the edges of each layer the scaled capture shows the same picture.
        for (const QPoint pt : {QPoint(2, 2), QPoint(24, 14), QPoint(54, 44), QPoint(45, 10)})
            EXPECT_EQ(bitmap.image().pixel(pt), plain.image().pixel(pt))
                << f.h << "x" << f.v << " at " << pt.x() << "," << pt.y();
    }
}

// ---- BMP writer ----

struct DepthCase {
    // The depth handed to SaveBitmap; the other three fields are what the written file must then
    // have.
    int display;
    int bits;
    int paletteEntries;
    // Length of a row of five pixels, rounded up to a multiple of four: 24 bits need 15 bytes and
    // take 16, while 4 bits need 3 and take 4.
    int rowBytes;
};

TEST(BitmapExSave, WritesHeadersPaletteAndPaddedRowsAtTheDisplayDepth)
{
    QTemporaryDir dir;
    QImage picture(5, 3, QImage::Format_RGB32);
    picture.fill(kWhite);
    picture.setPixel(0, 0, kBlack);
    picture.setPixel(4, 2, kRed);
    picture.setPixel(2, 1, kBlack);
    const CBitmapEx bitmap = bitmapOf(picture);

    // The file depth is one of 1, 4, 8, 24 or 32, and a depth in between moves up to the next one.
    // The exceptions are 0, which becomes 1, and 15 and 16, which become 24.
    const std::vector<DepthCase> cases = {
        {32, 32, 0, 20}, {24, 24, 0, 16}, {16, 24, 0, 16}, {15, 24, 0, 16}, {8, 8, 256, 8},
        {5, 8, 256, 8},  {4, 4, 16, 4},   {2, 4, 16, 4},   {1, 1, 2, 4},    {0, 1, 2, 4},
    };
    for (const DepthCase& c : cases) {
        const QString path = dir.filePath(QStringLiteral("d%1.bmp").arg(c.display));
        ASSERT_TRUE(bitmap.SaveBitmap(path, c.display)) << c.display;
        const QByteArray file = readFile(path);
        // A palette entry takes four bytes. At 8 bits the file has 54 + 1024 + 24 = 1102 bytes,
        // and its pixels start at 1078.
        const int paletteBytes = 4 * c.paletteEntries;
        const int imageBytes = c.rowBytes * 3;
        ASSERT_EQ(file.size(), 54 + paletteBytes + imageBytes) << c.display;
        EXPECT_EQ(file.left(2), QByteArray("BM"));
        EXPECT_EQ(le32(file, 2), std::uint32_t(file.size()));
        EXPECT_EQ(le32(file, 6), 0u);
        EXPECT_EQ(le32(file, 10), std::uint32_t(54 + paletteBytes));
        EXPECT_EQ(le32(file, 14), 40u);
        EXPECT_EQ(le32(file, 18), 5u);
        EXPECT_EQ(le32(file, 22), 3u); // positive: bottom-up
        EXPECT_EQ(le16(file, 26), 1);
        EXPECT_EQ(le16(file, 28), c.bits);
        EXPECT_EQ(le32(file, 30), 0u);
        EXPECT_EQ(le32(file, 34), std::uint32_t(imageBytes));
        // Covers the two resolution fields and the two colour counts. A count of zero stands for
        // the full palette of the depth, which agrees with the 256, 16 and 2 entries expected
        // above.
        for (int at = 38; at < 54; at += 4)
            EXPECT_EQ(le32(file, at), 0u) << c.display << " field at " << at;

        // Decoding with Qt's own BMP reader checks the pixels and the palette without relying on
        // CBitmapEx to read its own output.
        QImage back;
        ASSERT_TRUE(back.loadFromData(file, "BMP")) << c.display;
        ASSERT_EQ(back.size(), picture.size());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                QRgb want = picture.pixel(x, y);
                // With one bit there are just two colours to choose from. At 4 and 8 bits red must
                // come back exactly.
                if (c.bits == 1 && want == kRed)
                    want = kBlack; // red is dark
                EXPECT_EQ(back.pixel(x, y) | 0xFF000000u, want)
                    << c.display << " at " << x << "," << y;
            }
    }
}

TEST(BitmapExSave, TwentyFourBitRowsAreBottomUpBgrWithZeroPadding)
{
    QTemporaryDir dir;
    QImage picture(5, 2, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 3));
    picture.setPixel(0, 1, qRgb(10, 20, 30));
    const QString path = dir.filePath(QStringLiteral("p.bmp"));
    ASSERT_TRUE(bitmapOf(picture).SaveBitmap(path, 24));
    const QByteArray file = readFile(path);
    ASSERT_EQ(file.size(), 54 + 2 * 16);
    // Five pixels of three bytes make 15, so byte 15 is the one padding byte of the row. Rows are
    // stored bottom first, which puts the row at y = 1 here and the one at y = 0 at 54 + 16.
    const QByteArray firstRow = file.mid(54, 16);
    EXPECT_EQ(firstRow.left(3), QByteArray("\x1e\x14\x0a", 3)); // bottom row, blue first
    EXPECT_EQ(firstRow.mid(15, 1), QByteArray(1, '\0'));
    EXPECT_EQ(file.mid(54 + 16, 3), QByteArray("\x03\x02\x01", 3));
}

TEST(BitmapExSave, ThirtyTwoBitFileIsFourBytesAPixelAfterFiftyFour)
{
    QTemporaryDir dir;
    QImage picture(7, 3, QImage::Format_RGB32);
    picture.fill(kGreen);
    const QString path = dir.filePath(QStringLiteral("w.bmp"));
    ASSERT_TRUE(bitmapOf(picture).SaveBitmap(path, 32));
    const QByteArray file = readFile(path);
    // Seven pixels of four bytes give 28, already a multiple of four, so no padding is added and
    // the file has 54 + 84 = 138 bytes.
    EXPECT_EQ(file.size(), 54 + 4 * 7 * 3);
    EXPECT_EQ(le32(file, 10), 54u);
}

TEST(BitmapExSave, DeeperThanThirtyTwoBitsSaysUnknownAndWritesNothing)
{
    auto boxes = std::make_unique<platform::fake::RecordingMessageBoxes>();
    // The pointer is taken before ownership moves into the seams. It stays valid until the
    // previous service is put back at the end, which destroys the recorder.
    auto* recorded = boxes.get();
    auto previous = std::exchange(platform::seams().messageBoxes, std::move(boxes));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.bmp"));
    EXPECT_FALSE(bitmapOf(quad()).SaveBitmap(path, 48));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_EQ(recorded->shown.size(), 1);
    EXPECT_EQ(recorded->shown[0].text, QStringLiteral("unKnown"));
    EXPECT_EQ(recorded->shown[0].buttons, platform::MsgButtons::Ok);
    platform::seams().messageBoxes = std::move(previous);
}

TEST(BitmapExSave, EmptyObjectOrUncreatablePathFails)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.bmp"));
    EXPECT_FALSE(CBitmapEx().SaveBitmap(path, 32));
    EXPECT_FALSE(QFile::exists(path));
    // The first path names folders that do not exist, and the second is itself a folder.
    // SaveBitmap must neither create the folders nor leave a file behind, which the listing below
    // confirms.
    EXPECT_FALSE(bitmapOf(quad()).SaveBitmap(dir.filePath(QStringLiteral("no/such/x.bmp")), 32));
    EXPECT_FALSE(bitmapOf(quad()).SaveBitmap(dir.path(), 32));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

TEST(BitmapExSave, ReplacesAnOlderFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TempSaveImg.bmp"));
    // The old file is far longer than the new one. Overwriting only its beginning would leave 5000
    // bytes instead of 54 + 16 = 70.
    ASSERT_TRUE(writeFile(path, QByteArray(5000, 'x')));
    ASSERT_TRUE(bitmapOf(quad()).SaveBitmap(path, 32));
    EXPECT_EQ(readFile(path).size(), 54 + 16);
    // The listing also shows that no second file remains beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("TempSaveImg.bmp")});
}

TEST(BitmapExSave, DefaultDepthIsThePrimaryScreens)
{
    QTemporaryDir dir;
    // Saving without a depth must give the same bytes as passing the primary screen's depth, so
    // the test holds on any screen whose depth SaveBitmap accepts.
    const int depth = QGuiApplication::primaryScreen()->depth();
    ASSERT_TRUE(bitmapOf(quad()).SaveBitmap(dir.filePath(QStringLiteral("a.bmp"))));
    ASSERT_TRUE(bitmapOf(quad()).SaveBitmap(dir.filePath(QStringLiteral("b.bmp")), depth));
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("a.bmp"))),
              readFile(dir.filePath(QStringLiteral("b.bmp"))));
}

// ---- LoadFromFile ----

TEST(BitmapExLoad, PicturesWithAlphaArePremultipliedTruncating)
{
    QTemporaryDir dir;
    // Each channel becomes channel * alpha / 255 with the fraction cut off. For 254 at alpha 254
    // that is 64516 / 255 = 253.004, hence 253; alpha 255 changes nothing and alpha 0 gives black.
    const struct {
        QRgb in;
        QRgb out;
    } cases[] = {
        {qRgba(255, 0, 0, 128), qRgb(128, 0, 0)},
        {qRgba(101, 1, 255, 128), qRgb(50, 0, 128)}, // 50.7 and 0.5 truncate
        {qRgba(200, 100, 50, 0), qRgb(0, 0, 0)},
        {qRgba(10, 20, 30, 255), qRgb(10, 20, 30)},
        {qRgba(254, 254, 254, 254), qRgb(253, 253, 253)},
    };
    QImage picture(int(std::size(cases)), 1, QImage::Format_ARGB32);
    for (int i = 0; i < picture.width(); ++i)
        picture.setPixel(i, 0, cases[i].in);
    // PNG stores the channels without loss and not yet multiplied by alpha, so the loader receives
    // exactly the values in the table.
    const QString path = dir.filePath(QStringLiteral("alpha.png"));
    ASSERT_TRUE(picture.save(path));

    CBitmapEx bitmap;
    ASSERT_TRUE(bitmap.LoadFromFile(path));
    for (int i = 0; i < picture.width(); ++i)
        EXPECT_EQ(bitmap.image().pixel(i, 0), cases[i].out) << "pixel " << i;

    // PremultiplyAlpha changes the image it is given, hence the copy. It keeps the alpha channel,
    // unlike the loaded picture, so colour and alpha are checked separately.
    QImage direct = picture.copy();
    CBitmapEx::PremultiplyAlpha(direct);
    for (int i = 0; i < picture.width(); ++i) {
        EXPECT_EQ(direct.pixel(i, 0) & RGB_MASK, cases[i].out & RGB_MASK) << "pixel " << i;
        EXPECT_EQ(qAlpha(direct.pixel(i, 0)), qAlpha(cases[i].in)) << "pixel " << i;
    }
}

TEST(BitmapExLoad, OpaquePicturesLoadAsTheyAre)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("q.png"));
    ASSERT_TRUE(quad().save(png));
    CBitmapEx bitmap;
    ASSERT_TRUE(bitmap.LoadFromFile(png));
    EXPECT_EQ(bitmap.image(), quad());
    // The format is found from the content, whatever the name says.
    const QString misnamed = dir.filePath(QStringLiteral("q.dat"));
    ASSERT_TRUE(QFile::copy(png, misnamed));
    ASSERT_TRUE(bitmap.LoadFromFile(misnamed));
    EXPECT_EQ(bitmap.GetHeight(), 2);
}

TEST(BitmapExLoad, UndecodableFileFailsAndDropsThePicture)
{
    QTemporaryDir dir;
    const QString junk = dir.filePath(QStringLiteral("junk.png"));
    ASSERT_TRUE(writeFile(junk, QByteArray("not a picture")));
    // A file with unreadable content and a missing file are treated alike: false, and the old
    // picture is gone. LoadBmpFile differs here, as it returns true for unreadable content.
    for (const QString& path : {junk, dir.filePath(QStringLiteral("missing.png"))}) {
        CBitmapEx bitmap = bitmapOf(quad());
        EXPECT_FALSE(bitmap.LoadFromFile(path)) << path;
        EXPECT_TRUE(bitmap.image().isNull()) << path;
    }
}

// ---- LoadBmpFile ----

// A BMP assembled field by field, so tests can lie in any field.
struct Bmp {
    // Size written at the start of the info header, and also the choice of layout: 12 gives the
    // short form with two-byte sizes. Larger values than 40 are padded with zeros, while -1 writes
    // 0xFFFFFFFF after a normal 40-byte body.
    int headerBytes = 40;
    qint32 width = 2;
    // A negative height means that the rows are stored top first.
    qint32 height = 2;
    int planes = 1;
    int bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageBytes = 0;
    // Zero stands for the full palette of the depth, so 256 entries at 8 bits.
    std::uint32_t coloursUsed = 0;
    QByteArray palette;
    QByteArray pixels;
    int gap = 0;                   // bytes between palette and pixels
    std::int64_t pixelOffset = -1; // -1: computed

    QByteArray bytes() const
    {
        QByteArray header;
        // Appends the n lowest bytes of v, lowest first. Anything above them is dropped, which
        // lets negative fields pass through as their bit pattern.
        auto put = [&header](std::uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                header.append(char((v >> (8 * i)) & 0xFF));
        };
        put(std::uint32_t(headerBytes), 4);
        if (headerBytes == 12) {
            put(std::uint16_t(width), 2);
            put(std::uint16_t(height), 2);
            put(planes, 2);
            put(bits, 2);
        } else {
            put(std::uint32_t(width), 4);
            put(std::uint32_t(height), 4);
            put(planes, 2);
            put(bits, 2);
            put(compression, 4);
            put(imageBytes, 4);
            // Eight zero bytes fill the two resolution fields at once.
            put(0, 8);
            put(coloursUsed, 4);
            put(0, 4);
            while (header.size() < headerBytes)
                header.append('\0');
        }
        // The 14 is the file header: two letters and three fields of four bytes. A valid 24-bit
        // picture gets 14 + 40 = 54. The 64-bit type keeps a test value of 0xFFFFFFF0 positive, so
        // it is not taken for the -1 that asks for a computed offset.
        const std::int64_t offset =
            pixelOffset >= 0 ? pixelOffset : 14 + header.size() + palette.size() + gap;
        QByteArray file("BM");
        // The total is computed from the real parts even when another field lies, so such a file
        // differs from a valid one only in the chosen field.
        const std::uint64_t total = 14 + header.size() + palette.size() + gap + pixels.size();
        for (int i = 0; i < 4; ++i)
            file.append(char((total >> (8 * i)) & 0xFF));
        file.append(QByteArray(4, '\0'));
        for (int i = 0; i < 4; ++i)
            file.append(char((std::uint64_t(offset) >> (8 * i)) & 0xFF));
        return file + header + palette + QByteArray(gap, '\0') + pixels;
    }
};

// 2 x 2 at 24 bits, bottom row first: blue, green / red, white.
Bmp validBmp()
{
    Bmp bmp;
    // Each row has two pixels of blue, green, red plus two padding bytes, 8 in total. The explicit
    // length is needed because the data contains zero bytes, where a plain string would end.
    bmp.pixels = QByteArray("\xff\x00\x00\x00\xff\x00\x00\x00"
                            "\x00\x00\xff\xff\xff\xff\x00\x00",
                            16);
    return bmp;
}

// 2 x 2 at 8 bits with a two-colour palette: black and yellow.
Bmp palettedBmp()
{
    Bmp bmp;
    bmp.bits = 8;
    bmp.coloursUsed = 2;
    // Palette entries are blue, green, red and a spare byte, so 00 FF FF 00 is yellow. Each pixel
    // row has two indexes and two padding bytes.
    bmp.palette = QByteArray("\x00\x00\x00\x00\x00\xff\xff\x00", 8);
    bmp.pixels = QByteArray("\x00\x01\x00\x00\x00\x01\x00\x00", 8);
    return bmp;
}

class LoadBmp : public ::testing::Test {
protected:
    // Returns the path of the written file. With the default name each call replaces the previous
    // file, so a file must be loaded before the next one is put. The check is an EXPECT because a
    // function that returns a value cannot use ASSERT.
    QString put(const QByteArray& bytes, const QString& name = QStringLiteral("x.bmp"))
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(LoadBmp, ExtensionMustBeBmpInAnyCase)
{
    // The same valid bytes go under each name, so the extension alone decides the result.
    const QByteArray bytes = validBmp().bytes();
    const struct {
        const char* name;
        bool result;
    } cases[] = {
        {"a.bmp", true},   {"a.Bmp", true}, {"A.BMP", true},  {"b.c.bmp", true}, {"a.png", false},
        {"a.bmpx", false}, {"a.", false},   {"noext", false}, {"a.bm", false},
    };
    for (const auto& c : cases) {
        const QString path = put(bytes, QString::fromLatin1(c.name));
        CBitmapEx bitmap;
        EXPECT_EQ(bitmap.LoadBmpFile(path), c.result) << c.name;
        EXPECT_EQ(bitmap.image().isNull(), !c.result) << c.name;
    }
    // Only dot first, no dot: refused before the file is looked at.
    CBitmapEx bitmap;
    EXPECT_FALSE(bitmap.LoadBmpFile(QStringLiteral(".bmp")));
    EXPECT_FALSE(bitmap.LoadBmpFile(QStringLiteral("bmp")));
    EXPECT_FALSE(bitmap.LoadBmpFile(m_dir.filePath(QStringLiteral("missing.bmp"))));
}

TEST_F(LoadBmp, ReadsPixelsOfTheValidForms)
{
    Bmp topDown = validBmp();
    topDown.height = -2;
    Bmp gap = validBmp();
    // The gap moves the pixels to 54 + 37 = 91. A reader that starts right after the header
    // instead of following the offset would get zeros.
    gap.gap = 37;
    Bmp core = validBmp();
    core.headerBytes = 12;
    Bmp big = validBmp();
    big.headerBytes = 124;
    Bmp gappedPalette = palettedBmp();
    gappedPalette.gap = 3;
    Bmp rle = palettedBmp();
    rle.compression = 1;
    // 02 01 is two pixels of index 1 and 00 00 ends the row; 02 00 is two pixels of index 0 and 00
    // 01 ends the picture. Rows run from the bottom up, so yellow is below and black above.
    rle.pixels = QByteArray("\x02\x01\x00\x00\x02\x00\x00\x01", 8); // two rows, then end
    rle.imageBytes = 8;

    const QRgb yellow = qRgb(255, 255, 0);
    const struct {
        const char* name;
        Bmp bmp;
        QRgb topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {"bottom-up 24", validBmp(), kRed, kWhite, kBlue, kGreen},
        {"top-down 24", topDown, kBlue, kGreen, kRed, kWhite},
        {"gap before pixels", gap, kRed, kWhite, kBlue, kGreen},
        {"core header", core, kRed, kWhite, kBlue, kGreen},
        {"v5 header", big, kRed, kWhite, kBlue, kGreen},
        {"8-bit palette", palettedBmp(), kBlack, yellow, kBlack, yellow},
        {"8-bit palette and gap", gappedPalette, kBlack, yellow, kBlack, yellow},
        {"8-bit rle", rle, kBlack, kBlack, yellow, yellow},
    };
    for (const auto& c : cases) {
        CBitmapEx bitmap;
        ASSERT_TRUE(bitmap.LoadBmpFile(put(c.bmp.bytes()))) << c.name;
        ASSERT_EQ(bitmap.image().size(), QSize(2, 2)) << c.name;
        EXPECT_EQ(bitmap.image().format(), QImage::Format_RGB32) << c.name;
        EXPECT_EQ(bitmap.image().pixel(0, 0), c.topLeft) << c.name;
        EXPECT_EQ(bitmap.image().pixel(1, 0), c.topRight) << c.name;
        EXPECT_EQ(bitmap.image().pixel(0, 1), c.bottomLeft) << c.name;
        EXPECT_EQ(bitmap.image().pixel(1, 1), c.bottomRight) << c.name;
    }
}

TEST_F(LoadBmp, ReadsBackWhatSaveBitmapWrote)
{
    // The channels stay within 0 to 255, as 40 * 5 = 200 and 60 * 3 = 180. No two pixels are
    // equal, so swapped rows, columns or channels cannot go unnoticed.
    QImage picture(6, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            picture.setPixel(x, y, qRgb(40 * x, 60 * y, 255 - 40 * x));
    for (const int depth : {24, 32}) {
        const QString path = m_dir.filePath(QStringLiteral("s%1.bmp").arg(depth));
        ASSERT_TRUE(bitmapOf(picture).SaveBitmap(path, depth));
        CBitmapEx back;
        ASSERT_TRUE(back.LoadBmpFile(path));
        EXPECT_EQ(back.image(), picture) << depth;
    }
}

TEST_F(LoadBmp, HostileOrTruncatedFilesLeaveTheObjectEmpty)
{
    // Takes the Bmp by value, so each change applies to a new copy of a valid file.
    auto with = [](Bmp bmp, auto change) {
        change(bmp);
        return bmp.bytes();
    };
    const QByteArray valid = validBmp().bytes();
    const QByteArray paletted = palettedBmp().bytes();
    // Several rows sit just past a limit. An offset of 70 equals the file size of 54 + 16, three
    // rows need 24 bytes where 16 exist, and a colour count of 0 at 8 bits asks for 1024 palette
    // bytes where 8 exist.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"not BM", QByteArray("MB") + valid.mid(2)},
        {"only BM", QByteArray("BM")},
        {"file header only", valid.left(14)},
        {"cut in the info header", valid.left(30)},
        {"cut in the pixels", valid.left(valid.size() - 1)},
        {"cut in the palette", paletted.left(14 + 40 + 5)},
        {"pixel offset past the end", with(validBmp(), [](Bmp& b) { b.pixelOffset = 0xFFFFFFF0; })},
        {"pixel offset at the end", with(validBmp(), [](Bmp& b) { b.pixelOffset = 70; })},
        {"pixel offset inside the header", with(validBmp(), [](Bmp& b) { b.pixelOffset = 20; })},
        {"pixel offset inside the palette",
         with(palettedBmp(), [](Bmp& b) { b.pixelOffset = 14 + 40 + 4; })},
        {"huge header size", with(validBmp(), [](Bmp& b) { b.headerBytes = -1; })},
        {"unknown header size", with(validBmp(), [](Bmp& b) { b.headerBytes = 44; })},
        {"huge width and height",
         with(validBmp(), [](Bmp& b) { b.width = b.height = 0x7FFFFFFF; })},
        {"rows overflow", with(validBmp(),
                               [](Bmp& b) {
                                   // A row of this width takes about 6.4 billion bytes at 24 bits,
                                   // so a size computed in 32 bits would wrap to a small number
                                   // and seem to fit.
                                   b.width = 0x7FFFFFFF;
                                   b.height = 3;
                               })},
        {"most negative height", with(validBmp(), [](Bmp& b) { b.height = INT32_MIN; })},
        {"zero width", with(validBmp(), [](Bmp& b) { b.width = 0; })},
        {"negative width", with(validBmp(), [](Bmp& b) { b.width = -2; })},
        {"zero height", with(validBmp(), [](Bmp& b) { b.height = 0; })},
        {"one row too many", with(validBmp(), [](Bmp& b) { b.height = 3; })},
        {"huge colour count", with(palettedBmp(), [](Bmp& b) { b.coloursUsed = 0x40000000; })},
        {"colour count above 256", with(palettedBmp(), [](Bmp& b) { b.coloursUsed = 300; })},
        {"implied full palette missing", with(palettedBmp(), [](Bmp& b) { b.coloursUsed = 0; })},
        {"bit count 7", with(validBmp(), [](Bmp& b) { b.bits = 7; })},
        {"bit count 0", with(validBmp(), [](Bmp& b) { b.bits = 0; })},
        {"two planes", with(validBmp(), [](Bmp& b) { b.planes = 2; })},
        {"jpeg inside", with(validBmp(), [](Bmp& b) { b.compression = 4; })},
        {"rle8 at 24 bits", with(validBmp(), [](Bmp& b) { b.compression = 1; })},
        {"rle8 longer than the file", with(palettedBmp(),
                                           [](Bmp& b) {
                                               // The compressed length claims 100000 bytes, while 8
                                               // follow the palette.
                                               b.compression = 1;
                                               b.imageBytes = 100000;
                                           })},
        {"bitfields without masks", with(validBmp(),
                                         [](Bmp& b) {
                                             // Four pixels of 32 bits fit the 16 bytes present, so
                                             // the size is right. What is missing are the colour
                                             // masks that compression 3 needs after a 40-byte
                                             // header.
                                             b.bits = 32;
                                             b.compression = 3;
                                         })},
        {"core header cut", with(validBmp(), [](Bmp& b) { b.headerBytes = 12; }).left(20)},
        {"core header at 32 bits", with(validBmp(),
                                        [](Bmp& b) {
                                            // The pixel data would be long enough here as well; it
                                            // is the combination of the short header with 32 bits
                                            // that must be refused.
                                            b.headerBytes = 12;
                                            b.bits = 32;
                                        })},
    };
    for (const auto& c : cases) {
        CBitmapEx bitmap = bitmapOf(quad());
        // True does not mean that a picture was read. LoadBmpFile returns false for a wrong
        // extension or a missing file, and for unreadable content it returns true with an empty
        // image, so callers have to look at the image too.
        EXPECT_TRUE(bitmap.LoadBmpFile(put(c.bytes))) << c.name;
        EXPECT_TRUE(bitmap.image().isNull()) << c.name;
    }
}

} // namespace
