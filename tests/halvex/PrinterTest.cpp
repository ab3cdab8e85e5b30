// Where a picture goes on a printed page, and which margins the fill colour takes.
#include "CAutoSizePrinter.h"

#include "TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

TEST(PrintPage, PictureRectangleFitOrStretch)
{
    struct Case {
        const char* name;
        QSize picture, page;
        bool stretch;
        QRect expected;
    };
    // A fitted picture is scaled to the tighter side and centred, with fractions dropped.
    // 1500x1000 on a page 1000 wide becomes 1000x666, and (1414 - 666) / 2 gives the top of 374.
    // In the odd case 301 - 200 leaves 101, so the left margin is 50. An empty picture size yields
    // the whole page.
    const std::vector<Case> cases = {
        {"landscape on portrait", QSize(1500, 1000), QSize(1000, 1414), false,
         QRect(0, 374, 1000, 666)},
        {"portrait on landscape", QSize(1000, 1500), QSize(1414, 1000), false,
         QRect(374, 0, 666, 1000)},
        {"same proportions", QSize(500, 700), QSize(1000, 1400), false, QRect(0, 0, 1000, 1400)},
        {"odd margin truncated", QSize(100, 100), QSize(301, 200), false, QRect(50, 0, 200, 200)},
        {"stretch", QSize(1500, 1000), QSize(1000, 1414), true, QRect(0, 0, 1000, 1414)},
        {"no picture", QSize(), QSize(1000, 1414), false, QRect(0, 0, 1000, 1414)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CAutoSizePrinter::PrintRect(c.picture, c.page, c.stretch), c.expected) << c.name;
}

TEST(PrintPage, FillColourTakesOnlyTheSideMarginsOfAFittedPicture)
{
    struct Case {
        const char* name;
        QSize picture;
        bool stretch;
        // An invalid colour, QColor(), means no fill, so the side margins keep the white of the
        // page.
        QColor fill;
        QRgb side, top; // pixels left of the picture and above it
    };
    const QSize page(400, 300);
    const QRgb white = qRgb(255, 255, 255);
    const QRgb green = qRgb(0, 160, 0);
    const std::vector<Case> cases = {
        {"narrow picture, fill", QSize(100, 150), false, QColor(0, 160, 0), green, qRgb(0, 0, 255)},
        {"narrow picture, no fill", QSize(100, 150), false, QColor(), white, qRgb(0, 0, 255)},
        {"wide picture, fill", QSize(400, 100), false, QColor(0, 160, 0), qRgb(0, 0, 255), white},
        {"stretched, fill", QSize(100, 150), true, QColor(0, 160, 0), qRgb(0, 0, 255),
         qRgb(0, 0, 255)},
    };
    for (const Case& c : cases) {
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QImage out(page, QImage::Format_RGB32);
        out.fill(Qt::white);
        {
            // The inner block ends the painter before the image's pixels are read.
            QPainter p(&out);
            CAutoSizePrinter::DrawPicture(p, picture, page, c.stretch, c.fill);
        }
        // The points are chosen for the 400x300 page. The 100x150 picture grows to 200x300 at x =
        // 100, so (5, 150) is margin and (200, 5) is picture. The 400x100 picture lies at y = 100,
        // which swaps the two roles.
        EXPECT_EQ(out.pixel(5, 150), c.side) << c.name;
        EXPECT_EQ(out.pixel(200, 5), c.top) << c.name;
        EXPECT_EQ(out.pixel(200, 150), qRgb(0, 0, 255)) << c.name;
    }
}
