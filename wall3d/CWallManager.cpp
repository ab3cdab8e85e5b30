#include "CWallManager.h"

#include "CLocalImageItem.h"
#include "CLocalImageSpider.h"
#include "CRenderContext.h"
#include "WallLayout.h"

#include <algorithm>
#include <cstring>
#include <thread>

using namespace irr;

namespace vemo::wall {

CWallManager::CWallManager(IrrlichtDevice* device, int screenWidthPx)
    : m_device(device), m_screenWidthPx(screenWidthPx)
{}

CWallManager::~CWallManager()
{
    clearWall();
}

double CWallManager::layoutStep() const
{
    return wall::layoutStep(m_screenWidthPx.load());
}

spider::IImageSpider* CWallManager::setFolder(const QString& folder)
{
    if (m_source)
        clearWall();
    m_folder = folder;
    m_source = new spider::CLocalImageSpider(folder);
    return m_source;
}

std::vector<QImage> CWallManager::decodeThumbnails(const std::vector<IImageItem*>& items,
                                                   QSize photo, int threads)
{
    std::vector<QImage> result(items.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < items.size(); i = next++)
            result[i] = items[i]->decodeThumbnail(photo);
    };
    threads = std::clamp(threads, 1, 64);
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    return result;
}

int CWallManager::buildWall()
{
    if (!m_source)
        return 0;
    m_source->scanFolder();
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    return buildWall(
        decodeThumbnails(m_source->getItems(), CRenderContext::getInstance().photoSize(), threads));
}

int CWallManager::buildWall(const std::vector<QImage>& thumbnails)
{
    if (!m_source)
        return 0;
    if (!m_source->isDone())
        m_source->scanFolder();
    const std::vector<IImageItem*> items = m_source->getItems();
    const int n = int(std::min(items.size(), thumbnails.size()));
    const double step = layoutStep();
    int extent = 0;
    for (int i = 0; i < n; ++i) {
        if (thumbnails[i].isNull())
            continue; // the slot stays empty
        extent = columnExtent(i, step);
        const Slot slot = buildSlot(i, n, step);
        placeCube(thumbnails[i], QString::fromUtf8(items[i]->getPath().c_str()), slot.x, slot.y);
    }
    return extent;
}

scene::ISceneNode* CWallManager::placeCube(const QImage& thumbnail, const QString& name, float x,
                                           float y)
{
    video::IVideoDriver* driver = m_device->getVideoDriver();
    scene::ISceneManager* smgr = m_device->getSceneManager();
    driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
    driver->setTextureCreationFlag(video::ETCF_ALWAYS_16_BIT, true);
    video::IImage* image = CRenderContext::toEngineImage(driver, thumbnail);
    if (!image)
        return nullptr;
    video::ITexture* texture = addUniqueTexture(image);
    image->drop();
    if (!texture)
        return nullptr; // no cube without a picture
    scene::ISceneNode* node = smgr->addCubeSceneNode(
        1.0f, smgr->getRootSceneNode(), -1, core::vector3df(x, y, 0), core::vector3df(0, 0, 0),
        core::vector3df(float(thumbnail.width()), float(thumbnail.height()), 0.001f));
    node->setMaterialTexture(0, texture);
    node->setMaterialFlag(video::EMF_LIGHTING, false);
    node->setMaterialType(video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    node->setName(name.toUtf8().constData());
    m_nodes.push_back(node);
    m_textures.push_back(texture);
    return node;
}

video::ITexture* CWallManager::addUniqueTexture(video::IImage* image)
{
    // The engine refuses an empty name and hands back the old texture for a known one.
    video::IVideoDriver* driver = m_device->getVideoDriver();
    const io::path name = io::path("wall#") + io::path(++m_textureSerial);
    video::ITexture* texture = driver->addTexture(name, image);
    if (texture)
        m_textureSizes[texture] =
            QSize(int(image->getDimension().Width), int(image->getDimension().Height));
    return texture;
}

QSize CWallManager::textureSize(video::ITexture* texture) const
{
    const auto it = m_textureSizes.find(texture);
    return it == m_textureSizes.end() ? QSize() : it->second;
}

void CWallManager::releaseTexture(video::ITexture* texture)
{
    m_textureSizes.erase(texture);
    if (m_device)
        m_device->getVideoDriver()->removeTexture(texture);
}

int CWallManager::addImage(const QString& path)
{
    if (!isImageFile(path))
        return 0;
    CLocalImageItem item(path, m_folder);
    const QImage thumb = item.decodeThumbnail(CRenderContext::getInstance().photoSize());
    if (thumb.isNull())
        return 0;
    const int n = int(m_nodes.size());
    const double step = layoutStep();
    const Slot slot = arrivalSlot(n, step);
    scene::ISceneNode* node = placeCube(thumb, path, slot.x, slot.y);
    if (!node)
        return 0;
    m_arrivals.push_back(node);
    return columnExtent(n, step);
}

void CWallManager::clearWall()
{
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        m_nodes[i]->remove();
        if (m_textures[i])
            releaseTexture(m_textures[i]);
    }
    m_nodes.clear();
    m_textures.clear();
    m_arrivals.clear();
    m_resumeNode = nullptr;
    m_resumeSet = false;
    if (m_source)
        m_source->drop();
    m_source = nullptr;
}

video::ITexture* CWallManager::textureOf(scene::ISceneNode* node) const
{
    const auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    return it == m_nodes.end() ? nullptr : m_textures[size_t(it - m_nodes.begin())];
}

void CWallManager::setNodeTexture(scene::ISceneNode* node, video::ITexture* texture)
{
    const auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    if (it == m_nodes.end() || !texture)
        return;
    video::ITexture*& current = m_textures[size_t(it - m_nodes.begin())];
    node->setMaterialTexture(0, texture);
    if (current && current != texture)
        releaseTexture(current);
    current = texture;
}

int CWallManager::indexOfName(const c8* name) const
{
    for (int i = int(m_nodes.size()) - 1; i >= 0; --i)
        if (m_nodes[i]->getName() == name)
            return i;
    if (name)
        for (int i = int(m_nodes.size()) - 1; i >= 0; --i)
            if (std::strcmp(m_nodes[i]->getName(), name) == 0)
                return i;
    return 0;
}

scene::ISceneNode* CWallManager::firstNode()
{
    return m_nodes.empty() ? nullptr : m_nodes.front();
}

scene::ISceneNode* CWallManager::nextNode(const c8* name)
{
    const int index = indexOfName(name);
    scene::ISceneNode* candidate = index + 1 < int(m_nodes.size()) ? m_nodes[index + 1] : nullptr;
    return nextFromArrivals(candidate);
}

scene::ISceneNode* CWallManager::previousNode(const c8* name)
{
    const int index = indexOfName(name);
    return index < 1 ? nullptr : m_nodes[index - 1];
}

scene::ISceneNode* CWallManager::nextFromArrivals(scene::ISceneNode* candidate)
{
    if (!m_arrivals.empty()) {
        if (!m_resumeSet) {
            // A candidate that is itself an arrival is no place to return to.
            const bool isArrival =
                std::find(m_arrivals.begin(), m_arrivals.end(), candidate) != m_arrivals.end();
            m_resumeNode = isArrival ? nullptr : candidate;
            m_resumeSet = true;
        }
        scene::ISceneNode* front = m_arrivals.front();
        m_arrivals.pop_front();
        return front;
    }
    if (m_resumeSet) {
        scene::ISceneNode* result = candidate ? candidate : m_resumeNode;
        m_resumeNode = nullptr;
        m_resumeSet = false;
        return result;
    }
    return candidate;
}

} // namespace vemo::wall
