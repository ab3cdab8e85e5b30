#include "WallTextures.h"

#include "CRenderContext.h"

#include <GL/gl.h>

using namespace irr;

namespace vemo::wall {

namespace {

// Takes a texture out of the driver's list, keeping it alive with our own reference.
video::ITexture* adopt(video::IVideoDriver* driver, video::ITexture* texture)
{
    if (!texture)
        return nullptr;
    texture->grab();
    driver->removeTexture(texture);
    return texture;
}

} // namespace

WallTextures::WallTextures(video::IVideoDriver* driver)
    : m_driver(driver), m_direct(driver && driver->getDriverType() == video::EDT_OPENGL)
{}

WallTextures::~WallTextures()
{
    for (const auto& entry : m_sizes)
        entry.first->drop();
}

io::path WallTextures::nextName()
{
    // The engine refuses a texture without a name.
    return io::path("wall#") + io::path(++m_serial);
}

video::ITexture* WallTextures::make(const QImage& picture)
{
    if (!m_driver || picture.isNull())
        return nullptr;
    // RGB32 pixels carry an opaque alpha byte: both go to the driver as they are.
    const QImage argb =
        picture.format() == QImage::Format_ARGB32 || picture.format() == QImage::Format_RGB32
            ? picture
            : picture.convertToFormat(QImage::Format_ARGB32);
    m_driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
    m_driver->setTextureCreationFlag(video::ETCF_ALWAYS_32_BIT, true);
    video::ITexture* texture = m_direct ? makeDirect(argb) : nullptr;
    if (!texture)
        texture = makeThroughEngine(argb);
    if (texture)
        m_sizes[texture] = argb.size();
    return texture;
}

video::ITexture* WallTextures::makeDirect(const QImage& argb)
{
    video::IImage* standIn = m_driver->createImage(video::ECF_A8R8G8B8, {1, 1});
    if (!standIn)
        return nullptr;
    standIn->fill(video::SColor(255, 0, 0, 0));
    video::ITexture* texture = adopt(m_driver, m_driver->addTexture(nextName(), standIn));
    standIn->drop();
    if (!texture)
        return nullptr;
    while (glGetError() != GL_NO_ERROR) {
    }
    // The engine leaves a texture it has just made bound to the active unit; anything else
    // bound there means this engine works otherwise, and the wall takes the engine's way.
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    if (width == 1 && height == 1) {
        // 0xAARRGGBB words in the machine's byte order.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, argb.width(), argb.height(), 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, argb.constBits());
        if (glGetError() == GL_NO_ERROR)
            return texture;
    }
    texture->drop();
    m_direct = false;
    return nullptr;
}

video::ITexture* WallTextures::makeThroughEngine(const QImage& argb)
{
    video::IImage* image = CRenderContext::toEngineImage(m_driver, argb);
    if (!image)
        return nullptr;
    video::ITexture* texture = adopt(m_driver, m_driver->addTexture(nextName(), image));
    image->drop();
    return texture;
}

void WallTextures::release(video::ITexture* texture)
{
    const auto it = m_sizes.find(texture);
    if (it == m_sizes.end())
        return;
    m_sizes.erase(it);
    texture->drop();
}

QSize WallTextures::sizeOf(video::ITexture* texture) const
{
    const auto it = m_sizes.find(texture);
    return it == m_sizes.end() ? QSize() : it->second;
}

qint64 WallTextures::bytes() const
{
    qint64 total = 0;
    for (const auto& entry : m_sizes)
        total += qint64(entry.second.width()) * entry.second.height() * 4;
    return total;
}

} // namespace vemo::wall
