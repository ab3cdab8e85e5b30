#include "PictureGuard.h"
#include "ForgedPictures.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace picture = platform::picture;
using testsupport::colourDistance;
using testsupport::writeFile;
using namespace testsupport::forged;

namespace {

// A JPEG whose frame header claims width x height.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray bytes = encoded(QImage(16, 16, QImage::Format_RGB32), "JPG");
    const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    qToBigEndian(quint16(height), bytes.data() + sof + 5);
    qToBigEndian(quint16(width), bytes.data() + sof + 7);
    return bytes;
}

long peakMegabytes()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

} // namespace

TEST(PictureGuard, ForgedPicturesAreRefusedBeforeDecoding)
{
    QImage small(40, 30, QImage::Format_ARGB32);
    small.fill(Qt::red);
    const QByteArray idat = emptyData();
    const QByteArray iend = chunk("IEND", {});
    const struct {
        const char* what;
        QByteArray bytes;
        bool admitted;
    } cases[] = {
        {"plain PNG", encoded(small, "PNG"), true},
        {"plain JPEG", encoded(small, "JPG"), true},
        {"JPEG at the pixel cap", jpegClaiming(8192, 8192), true},
        {"text chunk longer than the file", textBombPng(), false},
        {"chunk length beyond 2^31",
         kPngSignature + header(16, 16) + chunk("tEXt", "a", 0x80000010u), false},
        {"data chunk running past the end",
         kPngSignature + header(16, 16) + chunk("IDAT", "x", 100) + iend, false},
        {"PNG of 20000 x 20000", kPngSignature + header(20000, 20000) + idat + iend, false},
        {"JPEG of 30000 x 30000", jpegClaiming(30000, 30000), false},
        {"JPEG one row over the cap", jpegClaiming(8192, 8193), false},
    };
    QTemporaryDir dir;
    const long before = peakMegabytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("p"));
        ASSERT_TRUE(writeFile(path, c.bytes));
        picture::Reader reader(path);
        EXPECT_EQ(reader.admit(), c.admitted);
        // The same bytes from memory.
        picture::Reader fromBytes(c.bytes);
        EXPECT_EQ(fromBytes.admit(), c.admitted);
        if (!c.admitted) {
            EXPECT_TRUE(picture::read(path).isNull());
            EXPECT_TRUE(picture::fromData(c.bytes).isNull());
        }
    }
    EXPECT_LT(peakMegabytes() - before, 100);

    const QString path = dir.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(writeFile(path, encoded(small, "PNG")));
    const QImage read = picture::read(path);
    EXPECT_EQ(read.size(), small.size());
    EXPECT_EQ(read.pixel(5, 5), small.pixel(5, 5));
}

// Chunks and segments that hold no pixels but cost a decoder memory or time: the decoder never
// gets them, whatever their kind and number.
TEST(PictureGuard, DataBesideThePixelsCostsTheDecoderNothing)
{
    // Each inflates to 7.9 MB, just below what the decoder takes from one chunk.
    const QByteArray bomb = deflated(QByteArray(7'900'000, 'a'));
    const QByteArray zText = chunk("zTXt", QByteArray("Comment\0\0", 9) + bomb);
    const QByteArray iText = chunk("iTXt", QByteArray("Comment\0\1\0\0\0", 12) + bomb);
    const QRgb colour = 0xFF3366CCu;
    QByteArray manyDataChunks = kPngSignature + header(1, 1);
    manyDataChunks += repeated(chunk("IDAT", {}), 100'000);
    manyDataChunks += chunk("IDAT", deflated(QByteArray("\0\x33\x66\xCC\xFF", 5)));
    manyDataChunks += chunk("IEND", {});
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(colour);
    const struct {
        const char* what;
        QByteArray bytes;
        bool admitted;
    } cases[] = {
        {"zTXt chunks", png(1, 1, repeated(zText, 10)), true},
        {"zTXt chunks after the image data", png(1, 1, {}, repeated(zText, 10)), true},
        {"compressed iTXt chunks", png(1, 1, repeated(iText, 10)), true},
        {"a colour profile", png(1, 1, chunk("iCCP", QByteArray("icc\0\0", 5) + bomb)), true},
        {"100,000 tEXt chunks", png(1, 1, repeated(chunk("tEXt", QByteArray("k\0v", 3)), 100'000)),
         true},
        {"100,000 unknown chunks", png(1, 1, repeated(chunk("prVt", "x"), 100'000)), true},
        {"100,000 gamma chunks", png(1, 1, repeated(chunk("gAMA", be32(45455)), 100'000)), true},
        {"image data in 100,000 chunks", manyDataChunks, true},
        {"image data inflating past its one row",
         kPngSignature + header(1, 1) + chunk("IDAT", deflated(QByteArray(8'000'000, '\0'))) +
             chunk("IEND", {}),
         false},
        {"JPEG comments",
         withSegments(encoded(blue, "JPG"), repeated(segment(0xFE, QByteArray(65000, 'c')), 20)),
         true},
        {"comments between the scans of a progressive JPEG",
         betweenScans(progressiveJpeg(blue), repeated(segment(0xFE, QByteArray(65000, 'c')), 20)),
         true},
        {"a PNG inside an icon", icon(png(1, 1, repeated(zText, 10))), false},
    };
    QTemporaryDir dir;
    QElapsedTimer clock;
    clock.start();
    const long before = peakMegabytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Named as the storage tree names every picture, whatever it holds.
        const QString path = dir.filePath(QStringLiteral("12-0-1.jpg"));
        ASSERT_TRUE(writeFile(path, c.bytes));
        picture::Reader reader(path);
        reader.setAutoTransform(true);
        const bool admitted = reader.admit();
        EXPECT_EQ(admitted, c.admitted);
        if (!admitted || !c.admitted)
            continue;
        // What the decoder reads is the bare picture.
        EXPECT_LT(reader.device()->size(), 4096);
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString();
        EXPECT_TRUE(image.textKeys().isEmpty());
        EXPECT_LE(colourDistance(image.pixel(0, 0), colour), 8);
    }
    // Generous bounds: unguarded, the first case alone takes some 400 MB and ten seconds.
    EXPECT_LT(peakMegabytes() - before, 150);
    EXPECT_LT(clock.elapsed(), 15000);
}

// What draws the pixels reaches the decoder: transparency, interlacing and the orientation tag.
TEST(PictureGuard, PicturesKeepWhatDrawsThem)
{
    QImage rgba(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < rgba.height(); ++y)
        for (int x = 0; x < rgba.width(); ++x)
            rgba.setPixel(x, y, qRgba(x * 6, y * 8, 90, (x + y) * 3));
    rgba.setText(QStringLiteral("Description"), QString(3000, u'说'));
    QImage indexed(16, 16, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(255, 0, 0, 0), qRgba(0, 0, 255, 255)});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            indexed.setPixel(x, y, (x + y) % 2);
    indexed.setText(QStringLiteral("Comment"), QStringLiteral("palette"));
    const QByteArray note = chunk("zTXt", QByteArray("k\0\0", 3) + deflated("note"));
    const int interlacedWidth = 300;
    const int interlacedHeight = 200;
    QImage turned(32, 16, QImage::Format_RGB32);
    turned.fill(Qt::white);
    turned.setPixel(0, 0, qRgb(0, 0, 0));
    const QByteArray turnedJpeg = withSegments(
        encoded(turned, "JPG"),
        segment(0xE1, exifOrientation(6)) + segment(0xFE, "made by hand") +
            segment(0xE2, QByteArray("ICC_PROFILE\0\1\1", 14) + QByteArray(3000, 'p')));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    {
        SCOPED_TRACE("RGBA with text");
        ASSERT_TRUE(writeFile(path, encoded(rgba, "PNG")));
        const QImage read = picture::read(path).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(read, rgba.convertToFormat(QImage::Format_ARGB32));
        EXPECT_TRUE(read.textKeys().isEmpty());
    }
    {
        SCOPED_TRACE("palette with transparency");
        ASSERT_TRUE(writeFile(path, encoded(indexed, "PNG")));
        const QImage read = picture::read(path).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(read, indexed.convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(qAlpha(read.pixel(0, 0)), 0);
    }
    {
        SCOPED_TRACE("interlaced");
        ASSERT_TRUE(writeFile(path, interlacedPng(interlacedWidth, interlacedHeight, note)));
        const QImage read = picture::read(path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(read.size(), QSize(interlacedWidth, interlacedHeight));
        for (const QPoint p : {QPoint(0, 0), QPoint(5, 3), QPoint(299, 199), QPoint(123, 77)})
            EXPECT_EQ(read.pixel(p), interlacedColour(p.x(), p.y())) << p.x() << "," << p.y();
    }
    {
        SCOPED_TRACE("JPEG turned by its Exif tag, with a comment and a profile");
        const QImage read = picture::fromData(turnedJpeg);
        ASSERT_EQ(read.size(), QSize(16, 32));
        // Turned a quarter clockwise: the black corner moves to the top right.
        EXPECT_LT(qGray(read.pixel(15, 0)), 60);
        EXPECT_GT(qGray(read.pixel(0, 0)), 200);
    }
    {
        SCOPED_TRACE("progressive JPEG with metadata between its scans");
        const QByteArray plain = progressiveJpeg(rgba.convertToFormat(QImage::Format_RGB32));
        const QImage read = picture::fromData(
            betweenScans(plain, segment(0xFE, "note") + segment(0xE2, QByteArray(500, 'p'))));
        ASSERT_FALSE(read.isNull());
        EXPECT_EQ(read, QImage::fromData(plain));
    }
}

TEST(PictureGuard, TheDecoderReadsTheBytesLookedAt)
{
    // Grain, so the data runs well past what a decoder reads ahead.
    QImage first(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            first.setPixel(x, y, qRgb(200 + (x * 7 + y * 13) % 56, 230, 230));
    QImage second(640, 480, QImage::Format_RGB32);
    second.fill(Qt::black);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.jpg"));
    ASSERT_TRUE(writeFile(path, encoded(first, "JPG")));

    picture::Reader reader(path);
    reader.setScaledSize(QSize(320, 240));
    ASSERT_TRUE(reader.admit());
    // Rewritten after the look: what is decoded is still what was admitted.
    ASSERT_TRUE(writeFile(path, encoded(second, "JPG")));
    const QImage read = reader.read();
    ASSERT_EQ(read.size(), QSize(320, 240));
    for (const QPoint p : {QPoint(0, 0), QPoint(160, 120), QPoint(319, 239)})
        EXPECT_GT(qGray(read.pixel(p)), 180) << p.x() << "," << p.y();

    // A file turned by its Exif tag is turned when read from its path as well.
    QImage turned(32, 16, QImage::Format_RGB32);
    turned.fill(Qt::white);
    turned.setPixel(0, 0, qRgb(0, 0, 0));
    ASSERT_TRUE(writeFile(path, withSegments(encoded(turned, "JPG"),
                                             segment(0xE1, exifOrientation(6)))));
    const QImage upright = picture::read(path);
    ASSERT_EQ(upright.size(), QSize(16, 32));
    EXPECT_LT(qGray(upright.pixel(15, 0)), 60);
}
