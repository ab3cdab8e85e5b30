/*
 * Checks two geometry functions on pictures and sizes made up here, plus one shipped template.
 * FindTemplateHole turns the transparent area of a frame into a rectangle for the camera, adjusted
 * by a margin, the camera's proportions and the picture's borders. MatrixPlacement lays signatures
 * into a grid of cells and shrinks them to fit.
 */
#include "TemplateHole.h"
#include "TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// An opaque frame with fully transparent holes.
QImage frame(QSize size, std::initializer_list<QRect> holes)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(qRgba(200, 150, 80, 255));
    for (const QRect& h : holes) {
        // QRect's bottom() and right() are the last pixels inside, hence the <=.
        for (int y = h.top(); y <= h.bottom(); ++y)
            for (int x = h.left(); x <= h.right(); ++x)
                img.setPixel(x, y, 0);
    }
    return img;
}

} // namespace

// The first case: the hole from 100,50 to 739,529 grows by 10 on each side to 90,40 and 749,539,
// which is 659 x 499 as the difference of the edges. At 4:3 a height of 499 needs a width of 665,
// and half of the missing 6 moves the left side to 87.
TEST(TemplateHole, FittedToTheCameraFrame)
{
    const QSize cam(640, 480);
    const QSize full(1920, 1080);
    struct Case {
        const char* what;
        QImage picture;
        int maxAlpha;
        QSize camera;
        std::optional<QRect> expected;
    } cases[] = {
        {"hole of the camera's size, widened to its proportions",
         frame(full, {QRect(100, 50, 640, 480)}), 0, cam, QRect(87, 40, 665, 499)},
        {"small hole becomes the camera size at its corner",
         frame(full, {QRect(300, 200, 100, 80)}), 0, cam, QRect(290, 190, 640, 480)},
        {"small hole near the edge is pushed inside", frame(full, {QRect(1800, 1000, 50, 40)}), 0,
         cam, QRect(1280, 600, 640, 480)},
        {"opaque template: camera size at the origin", frame(full, {}), 0, cam,
         QRect(0, 0, 640, 480)},
        {"hole at the left edge keeps its left side", frame(full, {QRect(5, 100, 1000, 500)}), 0,
         cam, QRect(5, 0, 1009, 756)},
        {"negative setting takes every pixel", frame(full, {}), -1, cam, QRect(0, 0, 1919, 1080)},
        {"tall hole widens, clamped to the picture",
         frame(QSize(800, 600), {QRect(100, 0, 200, 600)}), 0, cam, QRect(2, 0, 798, 599)},
        {"no alpha channel: no hole",
         frame(full, {QRect(100, 50, 640, 480)}).convertToFormat(QImage::Format_RGB32), 0, cam,
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto hole = FindTemplateHole(c.picture, c.maxAlpha, c.camera);
        EXPECT_EQ(hole.has_value(), c.expected.has_value()) << c.what;
        if (hole && c.expected) {
            EXPECT_EQ(*hole, *c.expected) << c.what;
        }
    }
}

TEST(TemplateHole, AlphaThresholdAndTheShippedTemplate)
{
    QImage img = frame(QSize(1000, 800), {});
    for (int y = 100; y < 600; ++y)
        for (int x = 100; x < 800; ++x)
            img.setPixel(x, y, qRgba(0, 0, 0, 40)); // half-transparent glass
    EXPECT_EQ(FindTemplateHole(img, 0, QSize(640, 480)).value_or(QRect()), QRect(0, 0, 640, 480));
    // The limit is inclusive, so alpha 40 counts here. The area grows to 90,90 and 809,609, which
    // is 719 x 519; 4:3 makes the height 539, and the top rises by 10 to 80.
    EXPECT_EQ(FindTemplateHole(img, 40, QSize(640, 480)).value_or(QRect()),
              QRect(90, 80, 719, 539));
    const QImage shipped(QStringLiteral(SUITE_DIR "/template/1.png"));
    ASSERT_FALSE(shipped.isNull());
    const auto hole = FindTemplateHole(shipped, 0, QSize(640, 480));
    ASSERT_TRUE(hole);
    // The shipped frame's hole (260,120 1400x840), with its margin, at 4:3.
    EXPECT_TRUE(hole->contains(QRect(260, 120, 1400, 840).adjusted(1, 1, -1, -1)))
        << hole->x() << "," << hole->y();
}

TEST(SignatureMatrix, CellsFillRowsThenStop)
{
    // Two rows of three cells, 200 x 100 each, start at 100,50. A 400 x 100 picture is halved to
    // 200 x 50 at the top left of its cell; the last two of the eight get no place.
    const MatrixSettings m{100, 50, 200, 100, 2, 3};
    const std::vector<QSize> pictures(8, QSize(400, 100));
    const auto cells = MatrixPlacement(m, pictures);
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[0], QRect(100, 50, 200, 50));
    EXPECT_EQ(cells[2], QRect(500, 50, 200, 50));
    EXPECT_EQ(cells[3], QRect(100, 150, 200, 50)); // the fourth starts the second row
    EXPECT_EQ(MatrixPlacement(m, {QSize(50, 100)})[0], QRect(100, 50, 50, 100));
    // Bad settings or unreadable pictures take no cell and divide nothing by zero.
    for (const MatrixSettings& bad :
         {MatrixSettings{0, 0, 200, 100, 0, 3}, MatrixSettings{0, 0, 200, 100, 2, 0},
          MatrixSettings{0, 0, 0, 100, 2, 3}, MatrixSettings{0, 0, 200, -5, 2, 3}})
        EXPECT_TRUE(MatrixPlacement(bad, pictures).empty());
    EXPECT_EQ(MatrixPlacement(m, {QSize(), QSize(0, 5), QSize(10, 10)}).size(), 1u);
}
