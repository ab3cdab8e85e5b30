#include "PictureFile.h"

#include <QFile>
#include <QImageReader>
#include <QTransform>

#include <turbojpeg.h>

#include <memory>

namespace pictures {

namespace {

QSize upright(QSize size, QImageIOHandler::Transformations t)
{
    return t & QImageIOHandler::TransformationRotate90 ? size.transposed() : size;
}

QImage applyTransformation(const QImage& image, QImageIOHandler::Transformations t)
{
    if (t == QImageIOHandler::TransformationNone)
        return image;
    QImage result = image;
    if (t & QImageIOHandler::TransformationMirror)
        result = result.mirrored(true, false);
    if (t & QImageIOHandler::TransformationFlip)
        result = result.mirrored(false, true);
    if (t & QImageIOHandler::TransformationRotate90)
        result = result.transformed(QTransform().rotate(90));
    return result;
}

bool withinAllocationLimit(QSize size)
{
    const qint64 limitMb = QImageReader::allocationLimit();
    return limitMb <= 0 || qint64(size.width()) * size.height() * 4 <= limitMb * 1024 * 1024;
}

QSize wantedSize(QSize full, const DecodeOptions& options)
{
    const QSize asked = options.sizeFor ? options.sizeFor(full) : QSize();
    return asked.isEmpty() ? full : asked;
}

// Null when libjpeg-turbo cannot read the data (the image reader then tries).
QImage decodeJpeg(const QByteArray& data, QImageIOHandler::Transformations t,
                  const DecodeOptions& options)
{
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    if (!tj)
        return {};
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const auto length = static_cast<unsigned long>(data.size());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj.get(), bytes, length, &width, &height, &subsampling, &colourspace) !=
            0 ||
        colourspace == TJCS_CMYK || colourspace == TJCS_YCCK || width <= 0 || height <= 0)
        return {};
    const QSize full(width, height);
    const QSize wanted = upright(wantedSize(upright(full, t), options), t);
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    QSize decoded = full;
    for (int i = 0; i < count; ++i) {
        const QSize scaled(TJSCALED(width, factors[i]), TJSCALED(height, factors[i]));
        if (scaled.width() >= wanted.width() && scaled.height() >= wanted.height() &&
            qint64(scaled.width()) * scaled.height() < qint64(decoded.width()) * decoded.height())
            decoded = scaled;
    }
    if (!withinAllocationLimit(decoded))
        return {};
    QImage image(decoded, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const int format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
    if (tjDecompress2(tj.get(), bytes, length, image.bits(), decoded.width(),
                      int(image.bytesPerLine()), decoded.height(), format, 0) != 0 &&
        tjGetErrorCode(tj.get()) == TJERR_FATAL)
        return {};
    if (decoded != wanted)
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return applyTransformation(image, t);
}

} // namespace

QImage decode(const QString& path, const DecodeOptions& options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImageIOHandler::Transformations t = QImageIOHandler::TransformationNone;
    if (file.peek(3) == QByteArray("\xff\xd8\xff", 3)) {
        if (options.upright) {
            QImageReader probe(path);
            t = probe.transformation();
        }
        const QImage jpeg = decodeJpeg(file.readAll(), t, options);
        if (!jpeg.isNull())
            return jpeg;
        file.seek(0);
    }
    QImageReader reader(&file);
    reader.setAutoTransform(options.upright);
    const QSize full = reader.size();
    if (full.isValid()) {
        t = options.upright ? reader.transformation() : QImageIOHandler::TransformationNone;
        const QSize wanted = wantedSize(upright(full, t), options);
        if (wanted != upright(full, t)) {
            if (!withinAllocationLimit(wanted))
                return {};
            reader.setScaledSize(upright(wanted, t));
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (!full.isValid()) {
        const QSize wanted = wantedSize(image.size(), options);
        if (wanted != image.size())
            image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    return image;
}

} // namespace pictures
