#include "PictureGuard.h"

#include "FileStatus.h"
#include "picture/DecodeBudget.h"
#include "picture/Inspection.h"
#include "picture/PngDecoder.h"

#include <QFile>

#include <algorithm>
#include <utility>

namespace platform::picture {
namespace {

// `image` at `size`, scaled in its own memory: the smooth scaler would otherwise copy a
// picture with unpremultiplied alpha whole first.
QImage fitted(QImage image, QSize size)
{
    if (image.format() == QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    else if (image.format() != QImage::Format_RGB32 &&
             image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
    QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled;
}

void toThirtyTwoBits(QImage& image)
{
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

qint64 pixelsOf(QSize size)
{
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

} // namespace

void setDecodeLimits()
{
    QImageReader::setAllocationLimit(kAllocationLimitMb);
}

Reader::Reader(const QString& path) : m_name(path) {}

Reader::Reader(const QByteArray& bytes)
{
    decodeFrom(bytes);
}

Reader::~Reader()
{
    // The reader lets go of the buffer before the buffer goes.
    setDevice(nullptr);
}

QString Reader::describe() const
{
    return m_name.isEmpty() ? QStringLiteral("picture") : m_name;
}

bool Reader::refuse(const QString& why) const
{
    qWarning("picture refused: %s: %s", qUtf8Printable(describe()), qUtf8Printable(why));
    return false;
}

void Reader::decodeFrom(const QByteArray& bytes)
{
    setDevice(nullptr);
    m_buffer.close();
    m_bytes = bytes;
    m_buffer.setData(m_bytes);
    m_buffer.open(QIODevice::ReadOnly);
    setDevice(&m_buffer);
}

// Read through the one handle opened, never mapped (a file shortened under a mapping kills the
// reader) and never opened again by name (the name may lead elsewhere by then).
bool Reader::readFile(QByteArray& bytes)
{
    QFile file(m_name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const std::optional<FileStamp> before = fileStamp(int(file.handle()));
    if (!before || !before->regularFile || before->size <= 0)
        return false;
    if (before->size > kMaxFileBytes)
        return refuse(QStringLiteral("a file of %1 bytes, more than %2")
                          .arg(before->size)
                          .arg(kMaxFileBytes));
    bytes.resize(qsizetype(before->size));
    qint64 got = 0;
    while (got < before->size) {
        const qint64 n = file.read(bytes.data() + got, before->size - got);
        if (n <= 0)
            break;
        got += n;
    }
    char more = 0;
    const bool grew = got == before->size && file.read(&more, 1) > 0;
    const std::optional<FileStamp> after = fileStamp(int(file.handle()));
    if (got != before->size || grew || !after || *after != *before) {
        bytes.clear();
        return refuse(QStringLiteral("the file changed while it was read"));
    }
    return true;
}

bool Reader::admit()
{
    if (m_name.isEmpty()) {
        if (m_bytes.isEmpty())
            return false;
    } else {
        QByteArray bytes;
        if (!readFile(bytes))
            return false;
        decodeFrom(bytes);
    }
    const Inspection inspection =
        inspect(reinterpret_cast<const uchar*>(m_bytes.constData()), m_bytes.size());
    if (!inspection.problem.isEmpty())
        return refuse(inspection.problem);
    if (!inspection.cleaned.isEmpty())
        decodeFrom(inspection.cleaned);
    setFormat(inspection.format);
    setAutoDetectImageFormat(false);
    const QSize pixels = size();
    if (pixels.isValid() && pixelsOf(pixels) > kMaxPixels)
        return refuse(tooManyPixels(pixels.width(), pixels.height()));
    m_plan = inspection.plan;
    m_pixels = pixels;
    return true;
}

qint64 Reader::costAt(QSize full, QSize scaled) const
{
    const qint64 pixels = pixelsOf(full);
    const qint64 out = scaled.isEmpty() ? pixels : pixelsOf(scaled);
    const qint64 resized = scaled.isEmpty() ? 0 : 4 * out;
    switch (m_plan.format) {
    case 'j': {
        // The decoder's own scales, as Qt picks them for the size asked.
        int denominator = 1;
        if (!scaled.isEmpty()) {
            const int ratio =
                std::min(full.width() / scaled.width(), full.height() / scaled.height());
            denominator = ratio < 2 ? 1 : ratio < 4 ? 2 : ratio < 8 ? 4 : 8;
        }
        const qint64 decoded = qint64((full.width() + denominator - 1) / denominator) *
                               ((full.height() + denominator - 1) / denominator);
        return m_plan.heldBytes + decoded * m_plan.decodedBits / 8 +
               (decoded != out ? 4 * out : 0) + (m_plan.decodedBits != 32 ? 4 * out : 0);
    }
    case 'p':
        return 4 * pixels + resized;
    case 'b':
        return pixels * m_plan.decodedBits / 8 + (m_plan.decodedBits != 32 ? 4 * pixels : 0) +
               resized;
    case 'g':
        // The decoder keeps the screen; scaling changes a copy of it.
        return 4 * pixels + m_plan.extraFullBytes + (scaled.isEmpty() ? 0 : 4 * pixels) + resized;
    default:
        return 0;
    }
}

qint64 Reader::decodeBytes() const
{
    if (!m_plan.format)
        return 0;
    const QSize scaled = scaledSize();
    return costAt(m_pixels, scaled == m_pixels ? QSize() : scaled) + m_bytes.size();
}

QImage Reader::read()
{
    QImage image;
    read(&image);
    return image;
}

bool Reader::read(QImage* result)
{
    if (!m_plan.format || !result)
        return false;
    // As admitted: a GIF's reader tells no size after its last frame.
    const QSize full = m_pixels;
    if (!full.isValid())
        return refuse(QStringLiteral("a picture that does not tell its size"));
    const QSize asked = scaledSize();
    QSize scaled = asked == full ? QSize() : asked;
    const qint64 limit = 4 * pixelsOf(full) + kDecodeSlackBytes;
    qint64 cost = costAt(full, scaled);
    // A whole JPEG too dear comes at a smaller scale of the decoder's own.
    for (int denominator = 2;
         cost > limit && m_plan.format == 'j' && asked.isEmpty() && denominator <= 8;
         denominator *= 2) {
        scaled = QSize((full.width() + denominator - 1) / denominator,
                       (full.height() + denominator - 1) / denominator);
        cost = costAt(full, scaled);
    }
    if (cost > limit)
        return refuse(QStringLiteral("decoding %1x%2 pixels would take %3 MB")
                          .arg(full.width())
                          .arg(full.height())
                          .arg(cost >> 20));
    const BudgetShare share(cost + m_bytes.size());
    QImage image;
    if (m_plan.ownPng) {
        image = decodePng(m_bytes);
        m_plan.ownPng = false;
        m_plan.format = 0; // one picture
    } else {
        // Only the JPEG decoder scales as it decodes; the others' pictures are scaled below.
        QImageReader::setScaledSize(m_plan.format == 'j' ? scaled : QSize());
        const bool ok = QImageReader::read(&image);
        QImageReader::setScaledSize(asked);
        if (!ok)
            return false;
    }
    if (image.isNull())
        return false;
    if (!scaled.isEmpty() && image.size() != scaled &&
        !(transformation() & QImageIOHandler::TransformationRotate90 &&
          image.size() == scaled.transposed()))
        image = fitted(std::move(image), scaled);
    toThirtyTwoBits(image);
    *result = std::move(image);
    return true;
}

QImage read(const QString& path)
{
    Reader reader(path);
    reader.setAutoTransform(true);
    return reader.admit() ? reader.read() : QImage();
}

QImage fromData(const QByteArray& bytes)
{
    Reader reader(bytes);
    reader.setAutoTransform(true);
    return reader.admit() ? reader.read() : QImage();
}

} // namespace platform::picture
