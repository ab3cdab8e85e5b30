#pragma once

#include <QImage>
#include <QSize>

#include <IImage.h>
#include <IReferenceCounted.h>
#include <irrString.h>

namespace vemo::wall {

// One picture of the wall. Reference counted (count 1 when made).
class IImageItem : public irr::IReferenceCounted {
public:
    ~IImageItem() override = default;
    virtual bool isAvailable() = 0;
    virtual bool isValid() = 0;
    // Height / width of the picture last decoded.
    virtual float getAspectRatio() = 0;
    // The wall thumbnail as an engine image (caller drops it), or null. Render thread.
    virtual irr::video::IImage* makeThumbnail() = 0;
    // The whole picture as an engine image (caller drops it), or null. Render thread.
    virtual irr::video::IImage* loadImage() = 0;
    // The node name: the path as it was given (a bare name for pictures of a folder).
    virtual irr::core::stringc getPath() = 0;
    // The thumbnail decoded and scaled without the engine; any thread.
    virtual QImage decodeThumbnail(QSize photo) = 0;
};

} // namespace vemo::wall
