/*
 * Opens a file through a Reader that must admit it before its size or pixels are used. With
 * upright set, callers think in upright sizes while the reader scales in stored ones, so decode
 * converts between the two. sizeOf falls back on decode when the reader reports no size.
 */
#include "PictureFile.h"
#include "PictureGuard.h"

#include <QImageReader>

namespace pictures {

namespace {

QSize upright(QSize size, QImageIOHandler::Transformations t)
{
    // The Rotate90 bit is also set in the 270-degree and the mirrored quarter turns, so one test
    // covers them.
    return t & QImageIOHandler::TransformationRotate90 ? size.transposed() : size;
}

QSize wantedSize(QSize full, const DecodeOptions& options)
{
    const QSize asked = options.sizeFor ? options.sizeFor(full) : QSize();
    return asked.isEmpty() ? full : asked;
}

} // namespace

QImage decode(const QString& path, const DecodeOptions& options)
{
    platform::picture::Reader reader(path);
    reader.setAutoTransform(options.upright);
    if (!reader.admit())
        return {};
    const QSize stored = reader.size();
    if (stored.isValid()) {
        // The reader scales while it decodes (a JPEG at its nearest DCT scale first), before it
        // turns the picture upright.
        const QImageIOHandler::Transformations t =
            options.upright ? reader.transformation() : QImageIOHandler::TransformationNone;
        // A stored 4000 by 3000 picture with a quarter turn is offered to sizeFor as 3000 by 4000;
        // an answer of 300 by 400 goes to the reader as 400 by 300.
        const QSize wanted = wantedSize(upright(stored, t), options);
        if (wanted != upright(stored, t))
            reader.setScaledSize(upright(wanted, t));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (!stored.isValid()) {
        // The decoded image is already turned if that was asked, so its size needs no transposing.
        const QSize wanted = wantedSize(image.size(), options);
        if (wanted != image.size())
            image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    return image;
}

QSize sizeOf(const QString& path, bool upright)
{
    platform::picture::Reader reader(path);
    if (!reader.admit())
        return {};
    QSize size = reader.size();
    if (!size.isValid()) {
        // A format that tells its size only when decoded.
        DecodeOptions options;
        options.upright = upright;
        return decode(path, options).size();
    }
    if (upright && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

} // namespace pictures
