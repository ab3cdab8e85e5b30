/*
 * Builds the wall of picture cubes from an image source, keeps it up to date and chooses the node
 * a tour visits next. A build goes through beginBuild(), placeBuilt() for each slot and
 * finishBuild(), which moves the cubes into m_nodes and m_cubes. These two lists run in parallel:
 * the same index means the same cube, so they must change together. Pictures added later join the
 * end of both lists and also m_arrivals, which nextNode() serves before the tour goes on; those
 * that come during a build wait in m_held.
 */
#include "CWallManager.h"

#include "CLocalImageItem.h"
#include "CLocalImageSpider.h"
#include "CRenderContext.h"
#include "Paths.h"
#include "SideBySide.h"
#include "WallLayout.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

using namespace irr;

namespace vemo::wall {

CWallManager::CWallManager(IrrlichtDevice* device, int screenWidthPx)
    : m_device(device), m_textures(device ? device->getVideoDriver() : nullptr),
      m_screenWidthPx(screenWidthPx)
{}

CWallManager::~CWallManager()
{
    // Removes nodes and releases textures, so the engine device must still exist at this point.
    clearWall();
}

double CWallManager::layoutStep() const
{
    return wall::layoutStep(m_screenWidthPx.load());
}

spider::IImageSpider* CWallManager::setFolder(const QString& folder, spider::IImageSpider* source)
{
    // The old wall and its source go first. The manager then holds the new source, given or made
    // here, and drops it in clearWall(); the returned pointer is good until then.
    clearWall();
    m_folder = folder;
    m_source = source ? source : new spider::CLocalImageSpider(folder);
    return m_source;
}

QString CWallManager::fileOf(const QString& nodeName) const
{
    // Absolute names pass unchanged; otherwise "a.jpg" in folder "/photos" becomes
    // "/photos/a.jpg".
    if (m_folder.isEmpty() || platform::isAbsolutePath(nodeName))
        return nodeName;
    return m_folder + QLatin1Char('/') + nodeName;
}

QImage CWallManager::decodeThumbnail(const QString& file, QSize photo)
{
    return CLocalImageItem::decodeFitted(file, thumbnailBox(photo));
}

std::vector<QImage> CWallManager::decodeThumbnails(const QStringList& files, QSize photo,
                                                   int threads)
{
    // One element per file is made up front, so each worker writes only to its own elements and no
    // lock is needed.
    std::vector<QImage> result(size_t(files.size()));
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        // The atomic counter gives each index to one worker, so a slow file does not hold up the
        // others.
        for (qsizetype i = next++; i < files.size(); i = next++)
            result[size_t(i)] = decodeThumbnail(files[i], photo);
    };
    threads = std::clamp(threads, 1, 64);
    runSideBySide(threads, work);
    return result;
}

// Keeps the order of the source's items, which beginBuild() uses too, so thumbnail i belongs to
// slot i.
QStringList CWallManager::sourceFiles() const
{
    QStringList files;
    if (m_source)
        for (IImageItem* item : m_source->getItems())
            files << fileOf(QString::fromUtf8(item->getPath().c_str()));
    return files;
}

QStringList CWallManager::wallFiles() const
{
    QStringList files;
    for (scene::ISceneNode* node : m_nodes)
        files << fileOf(QString::fromUtf8(node->getName()));
    return files;
}

int CWallManager::buildWall()
{
    if (!m_source)
        return 0;
    m_source->scanFolder();
    // hardware_concurrency() may return 0 when the number is unknown.
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    return buildWall(
        decodeThumbnails(sourceFiles(), CRenderContext::getInstance().photoSize(), threads));
}

int CWallManager::buildWall(const std::vector<QImage>& thumbnails)
{
    const int n = beginBuild();
    for (int i = 0; i < n && i < int(thumbnails.size()); ++i)
        placeBuilt(i, thumbnails[size_t(i)]);
    return finishBuild();
}

int CWallManager::beginBuild()
{
    if (!m_source)
        return 0;
    if (!m_source->isDone())
        m_source->scanFolder();
    const std::vector<IImageItem*> items = m_source->getItems();
    // All slots exist from the start, so placeBuilt() can fill them in any order.
    m_built.assign(items.size(), Cube());
    m_builtNames.clear();
    for (IImageItem* item : items)
        m_builtNames.push_back(QString::fromUtf8(item->getPath().c_str()));
    m_lastBuilt = -1;
    m_building = true;
    return int(items.size());
}

void CWallManager::placeBuilt(int index, const QImage& thumbnail)
{
    // A slot that already has a cube is also left alone, so a repeated call adds no second node.
    if (!m_building || index < 0 || index >= int(m_built.size()) || thumbnail.isNull() ||
        m_built[size_t(index)].node)
        return; // a picture that cannot be read leaves its slot empty
    const double step = layoutStep();
    const Slot slot = buildSlot(index, int(m_built.size()), step);
    const Cube cube = placeCube(thumbnail, m_builtNames[size_t(index)], slot.x, slot.y);
    if (!cube.node)
        return;
    m_built[size_t(index)] = cube;
    // The highest index is kept, not the latest, because slots may be filled out of order.
    m_lastBuilt = std::max(m_lastBuilt, index);
}

int CWallManager::finishBuild()
{
    if (!m_building)
        return 0;
    // Cubes are taken in slot order, whatever order they were placed in, and empty slots are
    // skipped. With slots 0 and 2 filled, the lists get two entries, but the extent returned is
    // that of slot 2.
    for (const Cube& cube : m_built) {
        if (!cube.node)
            continue;
        m_nodes.push_back(cube.node);
        m_cubes.push_back(cube);
    }
    m_built.clear();
    m_builtNames.clear();
    m_building = false;
    return m_lastBuilt < 0 ? 0 : columnExtent(m_lastBuilt, layoutStep());
}

CWallManager::Cube CWallManager::placeCube(const QImage& thumbnail, const QString& name, float x,
                                           float y)
{
    video::ITexture* texture = m_textures.make(thumbnail);
    if (!texture)
        return {}; // no cube without a picture
    scene::ISceneManager* smgr = m_device->getSceneManager();
    // A unit cube is scaled to the thumbnail's pixels, so 320 x 240 gives a plate of that size,
    // 0.001 deep.
    scene::ISceneNode* node = smgr->addCubeSceneNode(
        1.0f, smgr->getRootSceneNode(), -1, core::vector3df(x, y, 0), core::vector3df(0, 0, 0),
        core::vector3df(float(thumbnail.width()), float(thumbnail.height()), 0.001f));
    node->setMaterialTexture(0, texture);
    node->setMaterialFlag(video::EMF_LIGHTING, false);
    node->setMaterialType(video::EMT_TRANSPARENT_ALPHA_CHANNEL);
    node->setName(name.toUtf8().constData());
    return {node, texture, nullptr};
}

void CWallManager::removeCube(const Cube& cube)
{
    // The node leaves the scene before its textures are released, so nothing still draws with
    // them.
    cube.node->remove();
    m_textures.release(cube.thumbnail);
    if (cube.full)
        m_textures.release(cube.full);
}

int CWallManager::addImage(const QString& path)
{
    if (!isImageFile(path))
        return 0;
    return addImage(path, decodeThumbnail(fileOf(path), CRenderContext::getInstance().photoSize()));
}

int CWallManager::addImage(const QString& path, const QImage& thumbnail)
{
    if (!isImageFile(path) || thumbnail.isNull())
        return 0;
    if (m_building) {
        // The slots of a running build are not in m_nodes yet, so the position for a new cube
        // cannot be worked out from its size. The 0 returned means nothing was placed now.
        m_held.push_back({path, thumbnail});
        return 0;
    }
    const int n = int(m_nodes.size());
    const double step = layoutStep();
    const Slot slot = arrivalSlot(n, step);
    const Cube cube = placeCube(thumbnail, path, slot.x, slot.y);
    if (!cube.node)
        return 0;
    m_nodes.push_back(cube.node);
    m_cubes.push_back(cube);
    m_arrivals.push_back(cube.node);
    return columnExtent(n, step);
}

// Call it after finishBuild(): while m_building is set, addImage() would only put the pictures
// back into m_held. Returns the extent of the last one placed, or 0 if there was none.
int CWallManager::placeHeldArrivals()
{
    std::vector<Held> held;
    // The list is swapped out first because addImage() may append to m_held during the loop.
    held.swap(m_held);
    int x = 0;
    for (const Held& h : held)
        if (const int placed = addImage(h.path, h.thumbnail))
            x = placed;
    return x;
}

int CWallManager::clearSome(int maxCubes)
{
    // The wall is going: nothing may lead the tour back to one of its cubes.
    m_arrivals.clear();
    m_resumeNode = nullptr;
    m_resumeSet = false;
    // Lets a big wall go in short steps: from 500 cubes with a limit of 200, successive calls
    // return 300, 100 and 0. A negative limit removes no cubes.
    const size_t count = std::min(m_cubes.size(), size_t(std::max(0, maxCubes)));
    // Cubes go in the order they were added, which is the cheapest for the scene's lists.
    for (size_t i = 0; i < count; ++i)
        removeCube(m_cubes[i]);
    m_cubes.erase(m_cubes.begin(), m_cubes.begin() + std::ptrdiff_t(count));
    m_nodes.erase(m_nodes.begin(), m_nodes.begin() + std::ptrdiff_t(count));
    return int(m_cubes.size());
}

void CWallManager::clearWall()
{
    clearSome(INT_MAX);
    // Cubes of an unfinished build are not in m_cubes yet, so clearSome() has not removed them.
    for (const Cube& cube : m_built)
        if (cube.node)
            removeCube(cube);
    m_built.clear();
    m_builtNames.clear();
    m_building = false;
    m_held.clear();
    if (m_source)
        m_source->drop();
    m_source = nullptr;
}

// Only pointers are compared, so a node that has already left the wall gives -1 without being
// touched.
int CWallManager::indexOf(scene::ISceneNode* node) const
{
    const auto it = std::find(m_nodes.begin(), m_nodes.end(), node);
    return it == m_nodes.end() ? -1 : int(it - m_nodes.begin());
}

video::ITexture* CWallManager::textureOf(scene::ISceneNode* node) const
{
    const int i = indexOf(node);
    if (i < 0)
        return nullptr;
    const Cube& cube = m_cubes[size_t(i)];
    return cube.full ? cube.full : cube.thumbnail;
}

bool CWallManager::showFull(scene::ISceneNode* node, const QImage& picture)
{
    const int i = indexOf(node);
    if (i < 0)
        return false;
    // The texture is made before anything changes, so a failure leaves the cube showing what it
    // had.
    video::ITexture* texture = m_textures.make(picture);
    if (!texture)
        return false;
    Cube& cube = m_cubes[size_t(i)];
    // The new picture is on the cube before the old texture goes.
    node->setMaterialTexture(0, texture);
    if (cube.full)
        m_textures.release(cube.full);
    cube.full = texture;
    return true;
}

void CWallManager::showThumbnail(scene::ISceneNode* node)
{
    const int i = indexOf(node);
    if (i < 0)
        return;
    Cube& cube = m_cubes[size_t(i)];
    if (!cube.full)
        return;
    // The thumbnail is back on the cube before the full picture's texture is released.
    node->setMaterialTexture(0, cube.thumbnail);
    m_textures.release(cube.full);
    cube.full = nullptr;
}

bool CWallManager::setThumbnail(const QString& nodeName, const QImage& thumbnail)
{
    const QByteArray name = nodeName.toUtf8();
    // Searched from the back, so among cubes with the same name the newest gets the thumbnail.
    for (int i = int(m_nodes.size()) - 1; i >= 0; --i) {
        if (std::strcmp(m_nodes[size_t(i)]->getName(), name.constData()) != 0)
            continue;
        video::ITexture* texture = m_textures.make(thumbnail);
        if (!texture)
            return false;
        Cube& cube = m_cubes[size_t(i)];
        // While the full picture shows, only the stored thumbnail is replaced; showThumbnail()
        // puts it on the cube later.
        if (!cube.full)
            cube.node->setMaterialTexture(0, texture);
        m_textures.release(cube.thumbnail);
        cube.thumbnail = texture;
        return true;
    }
    return false;
}

int CWallManager::fullCount() const
{
    return int(std::count_if(m_cubes.begin(), m_cubes.end(),
                             [](const Cube& c) { return c.full != nullptr; }));
}

int CWallManager::indexOfName(const c8* name) const
{
    // Addresses are compared first: a pointer obtained from a node's getName() finds exactly that
    // node, even if others have the same text. Only then is the text compared, newest first. A
    // null or unknown name gives 0.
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
    // After the last node there is no candidate, and nextFromArrivals() decides whether the tour
    // still goes on.
    scene::ISceneNode* candidate = index + 1 < int(m_nodes.size()) ? m_nodes[index + 1] : nullptr;
    return nextFromArrivals(candidate);
}

scene::ISceneNode* CWallManager::previousNode(const c8* name)
{
    const int index = indexOfName(name);
    return index < 1 ? nullptr : m_nodes[index - 1];
}

// Example: on a wall A, B, C the tour is at A when D and E arrive. The candidate B is remembered
// and D is returned, then E. After E the candidate is null, so the tour returns to B.
scene::ISceneNode* CWallManager::nextFromArrivals(scene::ISceneNode* candidate)
{
    if (!m_arrivals.empty()) {
        // Only the first arrival of a series stores the place to return to; a later one would
        // overwrite B with null.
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
        // A real candidate takes precedence over the remembered node, which is forgotten either
        // way.
        scene::ISceneNode* result = candidate ? candidate : m_resumeNode;
        m_resumeNode = nullptr;
        m_resumeSet = false;
        return result;
    }
    return candidate;
}

} // namespace vemo::wall
