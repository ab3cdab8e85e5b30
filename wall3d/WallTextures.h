#pragma once

#include <QImage>
#include <QSize>

#include <irrlicht.h>

#include <map>

namespace vemo::wall {

// The wall's picture textures, owned here and not kept in the driver's texture list (the
// engine re-sorts that list on every add and searches it on every removal, which grows with
// the square of the wall). With the OpenGL driver the pixels are handed to OpenGL directly,
// so the driver's storage is the picture's only copy: the engine's texture object keeps a
// 1 x 1 stand-in where it would keep a second copy of every picture. Other drivers get an
// ordinary engine texture. Render thread only (the thread of the engine's driver).
class WallTextures {
public:
    explicit WallTextures(irr::video::IVideoDriver* driver);
    // Releases every texture still held.
    ~WallTextures();
    WallTextures(const WallTextures&) = delete;
    WallTextures& operator=(const WallTextures&) = delete;

    // A 32-bit texture of the picture, without mip maps; null when none can be made. The
    // picture is not needed afterwards.
    irr::video::ITexture* make(const QImage& picture);
    // Frees a texture made here (no node may show it any more).
    void release(irr::video::ITexture* texture);

    // The picture size a texture was made from (empty for a texture not made here).
    QSize sizeOf(irr::video::ITexture* texture) const;
    // Textures held and their pixel bytes.
    size_t count() const { return m_sizes.size(); }
    qint64 bytes() const;

private:
    irr::video::ITexture* makeDirect(const QImage& argb);
    irr::video::ITexture* makeThroughEngine(const QImage& argb);
    irr::io::path nextName();

    irr::video::IVideoDriver* m_driver;
    bool m_direct;
    unsigned m_serial = 0;
    std::map<irr::video::ITexture*, QSize> m_sizes;
};

} // namespace vemo::wall
