/*
 * Encodes one small test picture as JPEG and PNG, decodes the bytes again with Qt and compares the
 * result with the picture that went in. The source passes through five pixel formats; JPEG is
 * compared within a tolerance, PNG pixel for pixel. Null pictures are checked to give empty
 * output.
 */
#include "ImageEncoders.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

namespace {

// Four colour blocks with a half-transparent band, in the given format.
QImage blocks(QImage::Format format)
{
    // Painted with alpha first, so the final conversion drops, premultiplies or greys it as the
    // target format demands.
    QImage img(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = x < 32 ? (y < 24 ? qRgb(220, 30, 30) : qRgb(30, 200, 40))
                                  : (y < 24 ? qRgb(20, 40, 210) : qRgb(240, 240, 240));
            img.setPixel(x, y, y >= 40 ? qRgba(qRed(c), qGreen(c), qBlue(c), 128) : c);
        }
    }
    return img.convertToFormat(format);
}

QImage decode(const QByteArray& bytes, QByteArray* format = nullptr)
{
    // QImageReader opens the closed buffer itself for reading.
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

} // namespace

TEST(ImageEncoders, EveryInputFormatKeepsItsColoursAndAlpha)
{
    for (QImage::Format format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
          QImage::Format_RGB888, QImage::Format_Grayscale8}) {
        SCOPED_TRACE(int(format));
        const QImage src = blocks(format);
        // The reference is what the format could hold: for Grayscale8 the blocks are already grey,
        // for RGB32 the band is opaque.
        const QImage straight = src.convertToFormat(QImage::Format_ARGB32);

        QByteArray kind;
        const QImage jpeg = decode(imageenc::jpeg(src, 90), &kind);
        ASSERT_EQ(kind, "jpeg");
        ASSERT_EQ(jpeg.size(), src.size());
        EXPECT_EQ(qRound(jpeg.dotsPerMeterX() * 0.0254),
                  qRound(src.dotsPerMeterX() * 0.0254)); // dpi
        // One point inside each block, with y at most 30, clear of the translucent band that
        // starts at row 40 and that JPEG cannot store.
        for (const QPoint p : {QPoint(10, 10), QPoint(50, 10), QPoint(10, 30), QPoint(50, 30)}) {
            const QRgb want = straight.pixel(p);
            const QRgb got = jpeg.pixel(p);
            EXPECT_NEAR(qRed(got), qRed(want), 12) << p.x() << ',' << p.y();
            EXPECT_NEAR(qGreen(got), qGreen(want), 12) << p.x() << ',' << p.y();
            EXPECT_NEAR(qBlue(got), qBlue(want), 12) << p.x() << ',' << p.y();
        }

        const QImage png =
            decode(imageenc::png(src, 1), &kind).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(kind, "png");
        EXPECT_EQ(png, straight); // lossless, half-transparent pixels included
    }
}

TEST(ImageEncoders, NothingToEncodeGivesNothing)
{
    EXPECT_TRUE(imageenc::jpeg(QImage(), 90).isEmpty());
    EXPECT_TRUE(imageenc::png(QImage(), 1).isEmpty());
}
