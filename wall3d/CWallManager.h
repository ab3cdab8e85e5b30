#pragma once

#include "IImageSpider.h"
#include "WallTextures.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <irrlicht.h>

#include <atomic>
#include <deque>
#include <vector>

namespace vemo::wall {

// The wall: one textured flat cube per picture in two rows, each cube's thumbnail texture
// (and, for the focused picture only, its full-size texture), the queue of pictures that
// arrived after the build, and first/next/previous for the slide show.
//
// A folder is built either at once (buildWall) or in steps that other threads feed with
// decoded thumbnails (beginBuild, placeBuilt for each picture in any order, finishBuild), so
// that no single step holds the render thread for more than one picture. Pictures added
// while a build runs are held and placed after it.
//
// Every operation that touches the engine runs on the render thread under the scene lock;
// the static decoders need neither and may run on any thread.
class CWallManager {
public:
    CWallManager(irr::IrrlichtDevice* device, int screenWidthPx);
    virtual ~CWallManager();
    CWallManager(const CWallManager&) = delete;
    CWallManager& operator=(const CWallManager&) = delete;

    // Primary screen width the layout step follows (read at each placement).
    void setScreenWidth(int widthPx) { m_screenWidthPx.store(widthPx); }
    double layoutStep() const;

    // Clears the wall and makes a source for the folder (absolute path), or takes over one
    // made (and perhaps scanned) elsewhere.
    spider::IImageSpider* setFolder(const QString& folder, spider::IImageSpider* source = nullptr);
    const QString& folder() const { return m_folder; }
    // The file behind a node name: the name itself when absolute, else below the folder.
    QString fileOf(const QString& nodeName) const;
    // Scans the source and places one cube per picture; returns the x of the last column.
    int buildWall();
    // The same with thumbnails decoded beforehand, parallel to the source's items.
    int buildWall(const std::vector<QImage>& thumbnails);

    // Stepwise build of the source's pictures: returns their count.
    int beginBuild();
    // Places picture `index` of the build in its slot; a null thumbnail leaves it empty.
    void placeBuilt(int index, const QImage& thumbnail);
    // Ends the build: the placed cubes become the wall, in picture order. Returns the x of
    // the column of the last picture placed.
    int finishBuild();
    bool building() const { return m_building; }
    // Pictures of the source in wall order, as files (after a scan).
    QStringList sourceFiles() const;
    // Files of every cube on the wall.
    QStringList wallFiles() const;

    // Decodes the wall thumbnail of a file (any thread); null when it cannot be read.
    static QImage decodeThumbnail(const QString& file, QSize photo);
    // Decodes thumbnails of the files on `threads` threads; a null image for a bad file.
    static std::vector<QImage> decodeThumbnails(const QStringList& files, QSize photo, int threads);

    // Places one more picture in the next free slot and queues it as an arrival; returns its
    // x, or 0 when it is no picture or cannot be read (or is held during a build).
    int addImage(const QString& path);
    int addImage(const QString& path, const QImage& thumbnail);
    // Places the pictures added during the last build; the x of the last one, or 0.
    int placeHeldArrivals();
    // Removes up to `maxCubes` cubes (the whole wall goes in steps); returns how many remain.
    int clearSome(int maxCubes);
    void clearWall();

    const std::vector<irr::scene::ISceneNode*>& getNodes() const { return m_nodes; }
    bool contains(irr::scene::ISceneNode* node) const { return indexOf(node) >= 0; }
    // The texture a cube shows now (null for a node of another wall).
    irr::video::ITexture* textureOf(irr::scene::ISceneNode* node) const;
    // Shows the full picture on a cube; its thumbnail stays for later. False when no
    // texture could be made (the cube keeps what it shows).
    bool showFull(irr::scene::ISceneNode* node, const QImage& picture);
    // Puts the thumbnail back on a cube and frees its full-size texture.
    void showThumbnail(irr::scene::ISceneNode* node);
    // Makes a new thumbnail for the cube named `nodeName` (the last of that name); it shows
    // at once unless the cube shows its full picture. False when there is no such cube.
    bool setThumbnail(const QString& nodeName, const QImage& thumbnail);
    // Cubes that show a full-size texture now.
    int fullCount() const;
    // The picture size a texture of this wall was made from (empty when unknown).
    QSize textureSize(irr::video::ITexture* texture) const { return m_textures.sizeOf(texture); }
    const WallTextures& textures() const { return m_textures; }

    irr::scene::ISceneNode* firstNode();
    irr::scene::ISceneNode* nextNode(const irr::c8* name);
    irr::scene::ISceneNode* previousNode(const irr::c8* name);
    irr::scene::ISceneNode* nextFromArrivals(irr::scene::ISceneNode* candidate);
    size_t arrivalCount() const { return m_arrivals.size(); }

private:
    struct Cube {
        irr::scene::ISceneNode* node = nullptr;
        irr::video::ITexture* thumbnail = nullptr;
        irr::video::ITexture* full = nullptr;
    };
    struct Held {
        QString path;
        QImage thumbnail;
    };

    int indexOf(irr::scene::ISceneNode* node) const;
    int indexOfName(const irr::c8* name) const;
    Cube placeCube(const QImage& thumbnail, const QString& name, float x, float y);
    void removeCube(const Cube& cube);

    spider::IImageSpider* m_source = nullptr;
    std::vector<irr::scene::ISceneNode*> m_nodes;
    std::vector<Cube> m_cubes; // parallel to m_nodes
    irr::IrrlichtDevice* m_device;
    WallTextures m_textures;
    std::deque<irr::scene::ISceneNode*> m_arrivals;
    irr::scene::ISceneNode* m_resumeNode = nullptr;
    bool m_resumeSet = false;
    QString m_folder;
    std::atomic<int> m_screenWidthPx;

    bool m_building = false;
    std::vector<Cube> m_built; // by picture index while a build runs
    std::vector<QString> m_builtNames;
    int m_lastBuilt = -1;
    std::vector<Held> m_held;
};

} // namespace vemo::wall
