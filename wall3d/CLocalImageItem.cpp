/*
 * Decodes one picture file for the wall, either scaled to a thumbnail or whole, and hands it on as
 * a Qt image or as an engine image made with the render context's video driver. Both sizes pass
 * through decodeFitted, and a successful decode also stores the picture's aspect ratio, which
 * reads 0 until then.
 */
#include "CLocalImageItem.h"

#include "CRenderContext.h"
#include "Paths.h"
#include "PictureFile.h"
#include "WallLayout.h"

#include <irrlicht.h>

namespace vemo::wall {

CLocalImageItem::CLocalImageItem(QString path, QString folder)
    : m_path(std::move(path)), m_folder(std::move(folder))
{}

QString CLocalImageItem::filePath() const
{
    if (m_folder.isEmpty() || platform::isAbsolutePath(m_path))
        return m_path;
    return m_folder + QLatin1Char('/') + m_path;
}

// Gives the path as it was passed in, without the folder, so items of two folders can return the
// same text; filePath is the one to open.
irr::core::stringc CLocalImageItem::getPath()
{
    return irr::core::stringc(m_path.toUtf8().constData());
}

QImage CLocalImageItem::decodeFitted(const QString& file, QSize box, float* aspectRatio)
{
    // Filled by the callback below, so the ratio comes from the picture's own size and not from
    // the rounded scaled one: 4000 x 3000 gives 0.75.
    QSize full;
    pictures::DecodeOptions options;
    options.sizeFor = [&](QSize picture) {
        full = picture;
        return box.isEmpty() ? QSize() : fitToBox(picture, box);
    };
    const QImage image = pictures::decode(file, options);
    if (!image.isNull() && aspectRatio && full.width() > 0)
        *aspectRatio = float(full.height()) / float(full.width());
    return image;
}

QImage CLocalImageItem::decodeThumbnail(QSize photo)
{
    float ratio = 0;
    QImage thumb = decodeFitted(filePath(), thumbnailBox(photo), &ratio);
    if (!thumb.isNull())
        m_aspectRatio.store(ratio);
    return thumb;
}

irr::video::IImage* CLocalImageItem::loadImage()
{
    float ratio = 0;
    const QImage image = decodeFitted(filePath(), QSize(), &ratio);
    if (image.isNull())
        return nullptr;
    m_aspectRatio.store(ratio);
    return CRenderContext::toEngineImage(CRenderContext::getInstance().getVideoDriver(), image);
}

irr::video::IImage* CLocalImageItem::makeThumbnail()
{
    const QImage thumb = decodeThumbnail(CRenderContext::getInstance().photoSize());
    return CRenderContext::toEngineImage(CRenderContext::getInstance().getVideoDriver(), thumb);
}

} // namespace vemo::wall
