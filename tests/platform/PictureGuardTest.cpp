#include "PictureGuard.h"
#include "ForgedPictures.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace picture = platform::picture;
using testsupport::writeFile;
using namespace testsupport::forged;

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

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
        QImageReader reader(path);
        EXPECT_EQ(picture::admit(reader), c.admitted);
        // The same bytes through a device.
        QBuffer buffer;
        buffer.setData(c.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader fromDevice(&buffer);
        EXPECT_EQ(picture::admit(fromDevice), c.admitted);
        if (!c.admitted) {
            EXPECT_TRUE(picture::read(path).isNull());
        }
    }
    EXPECT_LT(peakMegabytes() - before, 100);

    const QString path = dir.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(writeFile(path, encoded(small, "PNG")));
    const QImage read = picture::read(path);
    EXPECT_EQ(read.size(), small.size());
    EXPECT_EQ(read.pixel(5, 5), small.pixel(5, 5));
}
