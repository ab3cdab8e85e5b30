#pragma once

#include <QImage>
#include <QSize>

#include <IrrlichtDevice.h>

#include <atomic>

// The process's one engine device and the sizes the wall is laid out with. The device is
// set by the render thread that created it; its driver is used on that thread only.
class CRenderContext {
public:
    static CRenderContext& getInstance();

    irr::IrrlichtDevice* getDevice() const { return m_device.load(); }
    void setDevice(irr::IrrlichtDevice* device) { m_device.store(device); }
    irr::video::IVideoDriver* getVideoDriver() const;
    irr::io::IFileSystem* getFileSystem() const;

    // Photo size of the display (GetAdjustPhotoSize at start-up).
    QSize photoSize() const;
    void setPhotoSize(QSize size);

    // A new A8R8G8B8 copy of the picture with a border around it (caller drops it).
    static irr::video::IImage* makeBorderImage(irr::video::IVideoDriver* driver,
                                               irr::video::IImage* picture, int border,
                                               irr::video::SColor colour);
    // A new engine image holding the picture (caller drops it). Render thread.
    static irr::video::IImage* toEngineImage(irr::video::IVideoDriver* driver,
                                             const QImage& picture);
    // An engine image (a screenshot, say) as an opaque picture.
    static QImage fromEngineImage(irr::video::IImage* image);
    // The same into `into`, whose memory is reused when it fits and nobody else holds it.
    static void fromEngineImage(irr::video::IImage* image, QImage& into);

private:
    CRenderContext() = default;
    std::atomic<irr::IrrlichtDevice*> m_device{nullptr};
    std::atomic<int> m_photoWidth{0};
    std::atomic<int> m_photoHeight{0};
};
