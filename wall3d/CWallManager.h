#pragma once

#include "IImageSpider.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <irrlicht.h>

#include <atomic>
#include <deque>
#include <map>
#include <vector>

namespace vemo::wall {

// The wall: one textured flat cube per picture in two rows, the texture each cube shows now,
// the queue of pictures that arrived after the build, and first/next/previous for the slide
// show. Every operation that touches the engine runs on the render thread under the scene
// lock; decodeThumbnails needs neither and may run on any thread.
class CWallManager {
public:
    CWallManager(irr::IrrlichtDevice* device, int screenWidthPx);
    virtual ~CWallManager();
    CWallManager(const CWallManager&) = delete;
    CWallManager& operator=(const CWallManager&) = delete;

    // Primary screen width the layout step follows (read at each placement).
    void setScreenWidth(int widthPx) { m_screenWidthPx.store(widthPx); }
    double layoutStep() const;

    // Clears the wall and makes a source for the folder (absolute path).
    spider::IImageSpider* setFolder(const QString& folder);
    const QString& folder() const { return m_folder; }
    // Scans the source and places one cube per picture; returns the x of the last column.
    int buildWall();
    // The same with thumbnails decoded beforehand, parallel to the source's items.
    int buildWall(const std::vector<QImage>& thumbnails);
    // Decodes thumbnails of the items on `threads` threads; a null image for a bad file.
    static std::vector<QImage> decodeThumbnails(const std::vector<IImageItem*>& items, QSize photo,
                                                int threads);
    // Places one more picture in the next free slot and queues it as an arrival; returns its
    // x, or 0 when it is no picture or cannot be read.
    int addImage(const QString& path);
    void clearWall();

    const std::vector<irr::scene::ISceneNode*>& getNodes() const { return m_nodes; }
    // The texture a cube shows now (null for a node of another wall).
    irr::video::ITexture* textureOf(irr::scene::ISceneNode* node) const;
    // Shows `texture` on the cube, then releases the texture it showed before.
    void setNodeTexture(irr::scene::ISceneNode* node, irr::video::ITexture* texture);
    // A texture with a name no other texture of the driver has.
    irr::video::ITexture* addUniqueTexture(irr::video::IImage* image);
    // The picture size a texture of this wall was made from (empty when unknown).
    QSize textureSize(irr::video::ITexture* texture) const;

    irr::scene::ISceneNode* firstNode();
    irr::scene::ISceneNode* nextNode(const irr::c8* name);
    irr::scene::ISceneNode* previousNode(const irr::c8* name);
    irr::scene::ISceneNode* nextFromArrivals(irr::scene::ISceneNode* candidate);
    size_t arrivalCount() const { return m_arrivals.size(); }

private:
    int indexOfName(const irr::c8* name) const;
    void releaseTexture(irr::video::ITexture* texture);
    irr::scene::ISceneNode* placeCube(const QImage& thumbnail, const QString& name, float x,
                                      float y);

    spider::IImageSpider* m_source = nullptr;
    std::vector<irr::scene::ISceneNode*> m_nodes;
    std::vector<irr::video::ITexture*> m_textures;
    irr::IrrlichtDevice* m_device;
    std::deque<irr::scene::ISceneNode*> m_arrivals;
    irr::scene::ISceneNode* m_resumeNode = nullptr;
    bool m_resumeSet = false;
    QString m_folder;
    std::atomic<int> m_screenWidthPx;
    unsigned m_textureSerial = 0;
    std::map<irr::video::ITexture*, QSize> m_textureSizes;
};

} // namespace vemo::wall
