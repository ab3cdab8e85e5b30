#include "PictureGuard.h"
#include "ForgedPictures.h"
#include "HonestPictures.h"
#include "Memory.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

namespace picture = platform::picture;
using testsupport::colourDistance;
using testsupport::writeFile;
using namespace testsupport::forged;
using testsupport::honest::JpegKind;
using testsupport::honest::libjpegEncoded;
using testsupport::honest::topDownBmp;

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

qint64 statusBytes(const char* key)
{
    const QByteArray status = testsupport::readFile(QStringLiteral("/proc/self/status"));
    const qsizetype at = status.indexOf(key);
    if (at < 0)
        return 0;
    return status.mid(at + qsizetype(std::strlen(key)), 24).trimmed().split(' ').value(0).toLong() *
           1024;
}

// The processor time the process has taken, all its threads together: unlike the time on the
// clock, what a busy machine does beside it does not count.
qint64 processorNs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (qint64(u.ru_utime.tv_sec) + u.ru_stime.tv_sec) * 1'000'000'000 +
           (qint64(u.ru_utime.tv_usec) + u.ru_stime.tv_usec) * 1000;
}

// The process's highest resident memory starts again from what it holds now.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// A photo-like picture: gradients and grain, so a JPEG's scans carry data.
QImage grainy(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 255 / size.width() + (x * 7 + y * 13) % 23) % 256,
                           (y * 255 / size.height() + (x * y) % 17) % 256, (x ^ y) % 256);
    }
    return image;
}

// A picture of soft gradients and large tiles: files of honest sizes, encoded quickly.
QImage tiles(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(int(qint64(x) * 255 / size.width()),
                           int(qint64(y) * 255 / size.height()), (x / 97 + y / 61) % 2 ? 200 : 60);
    }
    return image;
}

// `jpeg` cut after its first scan, ended as a file is.
QByteArray firstScanOnly(const QByteArray& jpeg)
{
    const qsizetype second = jpeg.indexOf("\xFF\xDA", jpeg.indexOf("\xFF\xDA") + 2);
    const qsizetype cut = jpeg.lastIndexOf("\xFF\xC4", second); // its tables, if any
    return jpeg.left(cut > jpeg.indexOf("\xFF\xDA") ? cut : second) + QByteArray("\xFF\xD9", 2);
}

// A PNG of width x height of stored (not compressed) RGBA rows: a file as large as its pixels.
QByteArray storedPng(int width, int height)
{
    QByteArray rows;
    rows.reserve(qsizetype(height) * (1 + 4 * width));
    QByteArray row(1 + 4 * width, '\x80');
    row[0] = 0;
    for (int y = 0; y < height; ++y)
        rows += row;
    QByteArray data(compressBound(uLong(rows.size())), '\0');
    uLongf length = uLongf(data.size());
    compress2(reinterpret_cast<Bytef*>(data.data()), &length,
              reinterpret_cast<const Bytef*>(rows.constData()), uLong(rows.size()), 0);
    data.resize(qsizetype(length));
    return kPngSignature + header(quint32(width), quint32(height)) + chunk("IDAT", data) +
           chunk("IEND", {});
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
    ASSERT_TRUE(
        writeFile(path, withSegments(encoded(turned, "JPG"), segment(0xE1, exifOrientation(6)))));
    const QImage upright = picture::read(path);
    ASSERT_EQ(upright.size(), QSize(16, 32));
    EXPECT_LT(qGray(upright.pixel(15, 0)), 60);
}

// Files of few bytes made to cost a decoder minutes or gigabytes, and honest pictures whose
// decoding costs more than their 32-bit pixels: each is refused or read, within the memory the
// guard counts for it (the budget's share, the file's bytes included), and within ten times the
// processor time a pixel of an honest picture read in the same run takes (a forged file costs
// a decoder hundreds of times that). The figures themselves are in the picture guard bench.
TEST(PictureGuard, EveryPictureCostsTimeAndMemoryByItsPixels)
{
    platform::returnFreedPicturesToSystem(); // a freed picture's pages leave, as in the programs
    picture::setDecodeLimits();
    // Flat, so that each scan more is a few hundred bytes.
    QImage flat(2048, 2048, QImage::Format_RGB32);
    flat.fill(QColor(90, 140, 200));
    const QByteArray progressive = progressiveJpeg(flat);
    QImage most(8192, 8192, QImage::Format_RGB32);
    most.fill(QColor(90, 140, 200));
    const QByteArray oneScan = firstScanOnly(libjpegEncoded(most, JpegKind::Colour420, 90));
    most = QImage();
    // One whole frame, then small changes to it, as screen recorders write.
    QByteArray deltas = gifOf(1920, 1080, 1920, 1080);
    deltas.chop(1);
    QByteArray delta = gifOf(1920, 1080, 64, 64, 599);
    delta = delta.mid(13 + 12, delta.size() - 13 - 12 - 1);
    deltas += delta + '\x3B';
    const QSize thumbnail(256, 128);
    const struct {
        const char* what;
        QByteArray bytes;
        QSize pixels;  // what the picture has
        QSize scaled;  // read at this size; whole when empty
        bool admitted; // and decoded
    } cases[] = {
        {"GIF of 16x16 with a frame of 16384x16384",
         gifOf(16, 16, 16384, 16384),
         {16, 16},
         {},
         false},
        {"GIF of 16x16 whose frame codes 1 G pixels",
         gifOf(16, 16, 16, 16, 1, 1'000'000'000),
         {16, 16},
         {},
         false},
        {"GIF of 1100 whole frames of a 1000x1000 screen",
         gifOf(1000, 1000, 1000, 1000, 1100),
         {1000, 1000},
         {},
         false},
        {"GIF animation of 20 frames", gifOf(640, 480, 640, 480, 20), {640, 480}, {}, true},
        {"GIF of a 1920x1080 frame and 599 small changes", deltas, {1920, 1080}, {}, true},
        {"progressive JPEG of 2048x2048", progressive, {2048, 2048}, {}, true},
        {"the same with 1,000 more refinement scans",
         withScans(progressive, 1000, false),
         {2048, 2048},
         {},
         false},
        {"the same with 1,000 empty scans",
         withScans(progressive, 1000, true),
         {2048, 2048},
         {},
         false},
        {"16-bit RGBA PNG of 4096x2048 as a thumbnail",
         pngOf(4096, 2048, 16, 6),
         {4096, 2048},
         thumbnail,
         true},
        {"16-bit RGBA PNG of 4096x2048 whole", pngOf(4096, 2048, 16, 6), {4096, 2048}, {}, true},
        {"palette PNG of 8192x8192 as a thumbnail",
         pngOf(8192, 8192, 8, 3),
         {8192, 8192},
         thumbnail,
         true},
        {"RLE BMP of 8192x8192 as a thumbnail", rleBmp(8192, 8192), {8192, 8192}, thumbnail, false},
        {"RLE BMP of 2048x2048 as a thumbnail", rleBmp(2048, 2048), {2048, 2048}, thumbnail, true},
        {"progressive JPEG claiming 8192x8192",
         claiming(progressiveJpeg(grainy({64, 64})), 8192, 8192),
         {8192, 8192},
         {},
         true},
        {"progressive JPEG of 8192x8192 cut after its first scan", oneScan, {8192, 8192}, {}, true},
        {"the same as a thumbnail", oneScan, {8192, 8192}, thumbnail, true},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture"));
    // The reference: Qt's reader alone on the honest progressive picture, its fastest of three.
    ASSERT_TRUE(writeFile(path, progressive));
    qint64 referenceNs = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 3; ++i) {
        const qint64 start = processorNs();
        QImageReader reader(path);
        ASSERT_FALSE(reader.read().isNull());
        referenceNs = std::min(referenceNs, processorNs() - start);
    }
    const double nsPerPixel = double(referenceNs) / (2048.0 * 2048.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(path, c.bytes));
        platform::releaseFreedMemory();
        ASSERT_TRUE(resetPeak());
        picture::resetDecodePeak();
        const qint64 before = statusBytes("VmRSS:");
        const qint64 start = processorNs();
        QImage image;
        {
            picture::Reader reader(path);
            reader.setScaledSize(c.scaled);
            if (reader.admit())
                image = reader.read();
        }
        const qint64 ns = processorNs() - start;
        const qint64 peak = statusBytes("VmHWM:") - before;
        const qint64 pixels = qint64(c.pixels.width()) * c.pixels.height();
        EXPECT_EQ(!image.isNull(), c.admitted);
        if (!image.isNull()) {
            EXPECT_TRUE(image.format() == QImage::Format_RGB32 ||
                        image.format() == QImage::Format_ARGB32);
            EXPECT_EQ(image.size(), c.scaled.isEmpty() ? c.pixels : c.scaled);
        }
        image = QImage();
        const double bound = 10 * nsPerPixel * double(std::max<qint64>(pixels, 2048 * 2048));
        EXPECT_LE(double(ns), bound) << ns / 1'000'000 << " ms, bound " << bound / 1e6 << " ms";
        const qint64 counted = picture::decodeBytesPeak();
        EXPECT_LE(peak, counted + 32 * 1024 * 1024)
            << peak / 1024 / 1024 << " MB, counted " << counted / 1024 / 1024 << " MB";
        EXPECT_LE(counted, picture::kSharedDecodeBytes);
        EXPECT_EQ(picture::decodeBytesInUse(), 0);
    }
}

// Honest pictures of every kind cameras, phones and editors write are read whole, as Qt's own
// reader draws them.
TEST(PictureGuard, HonestPicturesAreReadWholeAsQtReadsThem)
{
    platform::returnFreedPicturesToSystem();
    picture::setDecodeLimits();
    const QSize twelve(4000, 3000);
    const QSize fortyEight(8000, 6000);
    const struct {
        const char* what;
        QSize size;
        std::function<QByteArray(const QImage&)> encode;
    } cases[] = {
        {"progressive 4:2:0 JPEG, 12 MP", twelve,
         [](const QImage& i) { return libjpegEncoded(i, JpegKind::Colour420); }},
        {"progressive 4:4:4 JPEG, 12 MP", twelve,
         [](const QImage& i) { return libjpegEncoded(i, JpegKind::Colour444); }},
        {"progressive CMYK JPEG, 12 MP", twelve,
         [](const QImage& i) { return libjpegEncoded(i, JpegKind::Cmyk); }},
        {"progressive grey JPEG, 12 MP", twelve,
         [](const QImage& i) { return libjpegEncoded(i, JpegKind::Grey); }},
        {"progressive 4:2:0 JPEG, 48 MP", fortyEight,
         [](const QImage& i) { return libjpegEncoded(i, JpegKind::Colour420); }},
        {"progressive 4:4:4 JPEG, 48 MP", fortyEight,
         [](const QImage& i) { return libjpegEncoded(i, JpegKind::Colour444); }},
        {"progressive CMYK JPEG, 48 MP", fortyEight,
         [](const QImage& i) { return libjpegEncoded(i, JpegKind::Cmyk, 90); }},
        {"progressive grey JPEG of 30 scans, 48 MP", fortyEight,
         [](const QImage& i) { return libjpegEncoded(i, JpegKind::Grey, 95, true, 30); }},
        {"baseline 4:2:0 JPEG, 48 MP", fortyEight,
         [](const QImage& i) { return libjpegEncoded(i, JpegKind::Colour420, 95, false); }},
        {"top-down 24-bit BMP", {1920, 1080}, [](const QImage& i) { return topDownBmp(i, 24); }},
        {"top-down 8-bit BMP", {1366, 768}, [](const QImage& i) { return topDownBmp(i, 8); }},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("honest"));
    QImage source;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (source.size() != c.size)
            source = tiles(c.size);
        ASSERT_TRUE(writeFile(path, c.encode(source)));
        QImage ours;
        {
            picture::Reader reader(path);
            EXPECT_TRUE(reader.admit());
            EXPECT_EQ(reader.size(), c.size);
            ours = reader.read();
        }
        EXPECT_EQ(ours.size(), c.size);
        if (ours.size() != c.size)
            continue;
        QImageReader qt(path);
        const QImage theirs = qt.read().convertToFormat(ours.format());
        ASSERT_EQ(theirs.size(), c.size);
        EXPECT_TRUE(ours == theirs);
        EXPECT_EQ(picture::decodeBytesInUse(), 0);
    }
}

// A file's bytes hold their share of the budget from before they are read until the reader
// goes; the decode's share comes on top of them.
TEST(PictureGuard, AFilesBytesAreInTheBudget)
{
    const QByteArray stored = storedPng(2048, 2048); // 16 MB, as large as its pixels
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stored.png"));
    ASSERT_TRUE(writeFile(path, stored));
    picture::resetDecodePeak();
    {
        picture::Reader reader(path);
        ASSERT_TRUE(reader.admit());
        EXPECT_EQ(picture::decodeBytesInUse(), reader.device() ? stored.size() : -1);
        ASSERT_FALSE(reader.read().isNull());
        EXPECT_GE(picture::decodeBytesPeak(), stored.size() + 4 * 2048 * 2048);
        EXPECT_EQ(picture::decodeBytesInUse(), stored.size());
    }
    EXPECT_EQ(picture::decodeBytesInUse(), 0);
}

// A 16-bit, grey or palette PNG decoded to 8 bits a channel looks as Qt's own decoder draws it.
TEST(PictureGuard, PngsOfOtherDepthsKeepTheirColours)
{
    for (const auto& [depth, type] :
         {std::pair{16, 6}, {16, 2}, {16, 0}, {8, 0}, {8, 3}, {2, 3}, {1, 0}, {16, 4}, {8, 4}}) {
        SCOPED_TRACE(testing::Message() << depth << "-bit, colour type " << type);
        const QByteArray bytes = pngOf(37, 5, depth, type);
        const QImage ours = picture::fromData(bytes);
        const QImage qt = QImage::fromData(bytes);
        const QImage qts = qt.convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(ours.isNull());
        ASSERT_EQ(ours.size(), qts.size());
        EXPECT_EQ(ours.hasAlphaChannel(), qt.hasAlphaChannel());
        int worst = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                worst = std::max(worst, colourDistance(ours.pixel(x, y), qts.pixel(x, y)));
        EXPECT_LE(worst, 3);
    }
}

// Reads of a file its owner shortens and lengthens all the while: each is refused (with a
// warning) or gives the whole picture; the reader lives.
TEST(PictureGuard, AFileChangedWhileReadIsRefused)
{
    // Grain the encoder cannot shrink: larger than the files once mapped, and measured by
    // inflating all of it.
    const QImage grain = noise({2048, 1536}, 1);
    const QByteArray bytes = encoded(grain, "PNG");
    ASSERT_GT(bytes.size(), 8 * 1024 * 1024);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("changing.png"));
    ASSERT_TRUE(writeFile(path, bytes));

    static std::atomic<int> changed;
    changed = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            if (message.contains(QLatin1String("changed while it was read")))
                ++changed;
        });
    std::atomic<bool> done{false};
    std::thread owner([&] {
        while (!done) {
            writeFile(path, bytes);
            QFile::resize(path, 4096);
            QFile::resize(path, bytes.size());
        }
    });
    QElapsedTimer clock;
    clock.start();
    int reads = 0, whole = 0;
    while ((reads < 20 || changed == 0) && clock.elapsed() < 20000) {
        const QImage image = picture::read(path);
        ++reads;
        if (!image.isNull()) {
            EXPECT_EQ(image.size(), grain.size());
            ++whole;
        }
    }
    done = true;
    owner.join();
    qInstallMessageHandler(previous);
    EXPECT_GT(changed.load(), 0) << reads << " reads, " << whole << " whole";
}

// Sixteen large pictures read at once take no more than the shared budget together: the reads
// beyond it wait for their share.
TEST(PictureGuard, ReadsAtOnceShareOneBudget)
{
    platform::returnFreedPicturesToSystem();
    const QByteArray deep = pngOf(8192, 4096, 16, 6); // 128 MB at 32 bits a pixel
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.png"));
    ASSERT_TRUE(writeFile(path, deep));
    platform::releaseFreedMemory();
    ASSERT_TRUE(resetPeak());
    picture::resetDecodePeak();
    const qint64 before = statusBytes("VmRSS:");
    std::atomic<int> read{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 16; ++i)
        readers.emplace_back([&] {
            const QImage image = picture::read(path);
            read += image.size() == QSize(8192, 4096);
        });
    for (std::thread& t : readers)
        t.join();
    const qint64 peak = statusBytes("VmHWM:") - before;
    EXPECT_EQ(read.load(), 16);
    EXPECT_GT(picture::decodeBytesPeak(), 128 * 1024 * 1024);
    EXPECT_LE(picture::decodeBytesPeak(), picture::kSharedDecodeBytes);
    // The budget, and the pictures just made that their threads still hand back.
    EXPECT_LE(peak, picture::kSharedDecodeBytes + 256 * 1024 * 1024) << peak / 1024 / 1024 << " MB";
}
