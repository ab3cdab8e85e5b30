/*
 * Keeps the engine device pointer and the photo size for the whole process, and converts pictures
 * between Qt and the engine. The device getters go through the atomic pointer and give null while
 * no device is set. The conversions are static and use none of that shared state, so the driver or
 * image they work on is passed in.
 */
#include "CRenderContext.h"

#include <irrlicht.h>

#include <cstring>

using namespace irr;

CRenderContext& CRenderContext::getInstance()
{
    static CRenderContext context;
    return context;
}

video::IVideoDriver* CRenderContext::getVideoDriver() const
{
    // The pointer is loaded once, so the null test and the call use the same value even if
    // setDevice() runs in between.
    IrrlichtDevice* d = getDevice();
    return d ? d->getVideoDriver() : nullptr;
}

io::IFileSystem* CRenderContext::getFileSystem() const
{
    IrrlichtDevice* d = getDevice();
    return d ? d->getFileSystem() : nullptr;
}

QSize CRenderContext::photoSize() const
{
    return QSize(m_photoWidth.load(), m_photoHeight.load());
}

void CRenderContext::setPhotoSize(QSize size)
{
    m_photoWidth.store(size.width());
    m_photoHeight.store(size.height());
}

video::IImage* CRenderContext::makeBorderImage(video::IVideoDriver* driver, video::IImage* picture,
                                               int border, video::SColor colour)
{
    // A negative border is refused here, before it is mixed into the unsigned size sum below,
    // where it would wrap. A picture of 800 x 600 with a border of 4 gives 808 x 608.
    if (!driver || !picture || border < 0)
        return nullptr;
    const core::dimension2d<u32> size = picture->getDimension();
    video::IImage* result =
        driver->createImage(video::ECF_A8R8G8B8, core::dimension2d<u32>(size.Width + 2 * border,
                                                                        size.Height + 2 * border));
    if (!result)
        return nullptr;
    // Without a border the copy covers every pixel, so the fill is skipped.
    if (border > 0)
        result->fill(colour);
    picture->copyTo(result, core::position2d<s32>(border, border));
    return result;
}

video::IImage* CRenderContext::toEngineImage(video::IVideoDriver* driver, const QImage& picture)
{
    if (!driver || picture.isNull())
        return nullptr;
    // ARGB32 in memory is B, G, R, A bytes: the engine's A8R8G8B8 on a little-endian machine.
    // RGB32 pixels carry an opaque alpha byte and are taken as they are.
    const QImage argb = picture.format() == QImage::Format_RGB32
                            ? picture
                            : picture.convertToFormat(QImage::Format_ARGB32);
    const core::dimension2d<u32> size(argb.width(), argb.height());
    video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, size);
    if (!image)
        return nullptr;
    auto* dst = static_cast<u8*>(image->lock());
    const u32 pitch = image->getPitch();
    // Rows are copied one at a time because the engine's pitch may be larger than width * 4.
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(dst + y * pitch, argb.constScanLine(y), size_t(argb.width()) * 4);
    image->unlock();
    return image;
}

QImage CRenderContext::fromEngineImage(video::IImage* image)
{
    QImage picture;
    fromEngineImage(image, picture);
    return picture;
}

void CRenderContext::fromEngineImage(video::IImage* image, QImage& into)
{
    if (!image) {
        into = QImage();
        return;
    }
    const core::dimension2d<u32> size = image->getDimension();
    const QSize wanted(int(size.Width), int(size.Height));
    // A shared image is replaced as well: scanLine() would otherwise first copy the old pixels,
    // only for them to be overwritten.
    if (into.size() != wanted || into.format() != QImage::Format_RGB32 || !into.isDetached())
        into = QImage(wanted, QImage::Format_RGB32);
    const auto* src = static_cast<const u8*>(image->lock());
    const u32 pitch = image->getPitch();
    const video::ECOLOR_FORMAT format = image->getColorFormat();
    for (int y = 0; y < into.height(); ++y) {
        auto* dst = reinterpret_cast<QRgb*>(into.scanLine(y));
        const u8* row = src + size_t(y) * pitch;
        for (int x = 0; x < into.width(); ++x) {
            // The two common formats are read straight from the row; others go through getPixel(),
            // which converts each pixel. Setting the top byte makes the result opaque: 0x00102030
            // becomes 0xFF102030.
            if (format == video::ECF_R8G8B8)
                dst[x] = qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            else if (format == video::ECF_A8R8G8B8)
                dst[x] = reinterpret_cast<const u32*>(row)[x] | 0xFF000000u;
            else
                dst[x] = image->getPixel(u32(x), u32(y)).color | 0xFF000000u;
        }
    }
    image->unlock();
}
