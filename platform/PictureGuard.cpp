#include "PictureGuard.h"

#include "FileStatus.h"
#include "picture/DecodeBudget.h"
#include "picture/FormatCheck.h"
#include "picture/PngDecoder.h"
#include "picture/SpanDevice.h"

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

Reader::Reader(const QString& path) : m_name(path), m_share(std::make_unique<BudgetShare>()) {}

Reader::Reader(const QByteArray& bytes) : m_share(std::make_unique<BudgetShare>())
{
    decodeFrom(bytes);
}

Reader::~Reader()
{
    // The reader lets go of the device before the device goes.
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

void Reader::decodeFrom(const QByteArray& bytes, std::vector<Span> spans)
{
    setDevice(nullptr);
    m_spans.reset();
    m_buffer.close();
    m_bytes = bytes;
    if (!spans.empty()) {
        m_spans = std::make_unique<SpanDevice>(m_bytes, std::move(spans));
        m_spans->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setDevice(m_spans.get());
        return;
    }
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
    // The file's bytes are the read's before they are read, twice over while a cleaned copy
    // of them may be made.
    m_share->resize(2 * before->size);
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
        m_share->resize(0);
        return refuse(QStringLiteral("the file changed while it was read"));
    }
    return true;
}

bool Reader::admit()
{
    if (m_name.isEmpty()) {
        if (m_bytes.isEmpty())
            return false;
        m_share->resize(2 * m_bytes.size());
    } else {
        QByteArray bytes;
        if (!readFile(bytes))
            return false;
        decodeFrom(bytes);
    }
    FormatCheck inspection =
        inspect(reinterpret_cast<const uchar*>(m_bytes.constData()), m_bytes.size());
    if (!inspection.problem.isEmpty()) {
        m_share->resize(0);
        return refuse(inspection.problem);
    }
    if (!inspection.cleaned.isEmpty())
        decodeFrom(inspection.cleaned);
    else if (inspection.spans.size() > 1)
        decodeFrom(m_bytes, std::move(inspection.spans));
    m_share->resize(m_bytes.size());
    setFormat(inspection.format);
    setAutoDetectImageFormat(false);
    QSize pixels = inspection.pixels;
    if (!pixels.isValid())
        pixels = QImageReader::size();
    if (pixels.isValid() && pixelsOf(pixels) > kMaxPixels) {
        m_share->resize(0);
        return refuse(tooManyPixels(pixels.width(), pixels.height()));
    }
    m_plan = inspection.plan;
    m_pixels = pixels;
    return true;
}

QSize Reader::size() const
{
    return m_pixels.isValid() ? m_pixels : QImageReader::size();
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
    qint64 cost = costAt(full, scaled);
    // The file's bytes and the decode together must fit the shared budget. A JPEG's decoder
    // holds its coefficients at every scale, so its output alone is chosen by what it takes: a
    // whole JPEG that does not fit comes at a smaller scale of the decoder's own.
    const qint64 room = kSharedDecodeBytes - m_bytes.size();
    const qint64 limit =
        m_plan.format == 'j' ? room : std::min(room, 4 * pixelsOf(full) + kDecodeSlackBytes);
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
    // The share that holds the file's bytes grows by the decode's, and goes back to them after.
    m_share->resize(m_bytes.size() + cost);
    QImage image;
    bool ok = true;
    if (m_plan.ownPng) {
        image = decodePng(m_bytes);
        m_plan.ownPng = false;
        m_plan.format = 0; // one picture
    } else {
        // Only the JPEG decoder scales as it decodes; the others' pictures are scaled below.
        QImageReader::setScaledSize(m_plan.format == 'j' ? scaled : QSize());
        ok = QImageReader::read(&image);
        QImageReader::setScaledSize(asked);
    }
    if (ok && !image.isNull()) {
        if (!scaled.isEmpty() && image.size() != scaled &&
            !(transformation() & QImageIOHandler::TransformationRotate90 &&
              image.size() == scaled.transposed()))
            image = fitted(std::move(image), scaled);
        toThirtyTwoBits(image);
    }
    m_share->resize(m_bytes.size());
    if (!ok || image.isNull())
        return false;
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
