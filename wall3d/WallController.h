#pragma once

#include "DecodeWorker.h"
#include "VideoThumbnails.h"

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {
class WarmBlocks;
}

namespace irr::scene {
class CameraAnimator;
class ISceneNode;
} // namespace irr::scene

namespace vemo::wall {

class CRenderThread;
class CWallManager;

// What reaches the wall and what tours it: the picture feed, folder loads (one at a time, on
// threads of their own), the refresh, deleting the focused picture, the focus steps and the
// tour timers. Lives on the GUI thread; every change of the wall runs as work on the render
// thread under the scene lock. Video and writing modes are only flags here.
//
// Pictures are decoded off the render thread, at the size they are shown: a folder's
// thumbnails on every core (an eighth of the folder but at least twice the decoders, and never
// more than kDecodedWaiting, being decoded or waiting to be placed; each is placed as one short
// task while the pause pictures go on), an arrival's or a refresh's on a worker thread of their
// own, the focus's full picture on another. The decoder threads stay, each with its working
// memory, from the program's start to its end.
class WallController : public QObject {
    Q_OBJECT
public:
    using NowMs = std::function<qint64()>; // steady milliseconds
    static constexpr qint64 kModeGuardMs = 4000;
    static constexpr qint64 kPressGuardMs = 2000;
    static constexpr qint64 kRefreshGapMs = 30000;
    static constexpr qint64 kIdleMs = 300000;
    static constexpr int kMinTourMs = 5000;
    static constexpr int kArrivalDelayMs = 500;
    static constexpr int kClearStep = 64;      // cubes removed per render task
    static constexpr int kDecodedWaiting = 32; // decoded thumbnails not yet placed, at most
    static constexpr int kTextureSlack = 8192; // a driver's padding of a texture's storage
    static constexpr int kDecoderReserve = (4 << 20) - (64 << 10); // a decoder's working memory
    static constexpr int kWarmAhead = 64; // texture storage taken ahead of the pictures placed

    struct Parts {
        CRenderThread* render = nullptr;
        std::function<CWallManager*()> wall;                   // read on the render thread
        std::function<irr::scene::CameraAnimator*()> animator; // read on the render thread
        QString startFolder; // relative feed names are taken below it
        QString storageRoot; // emptied day folders below its "Storage" folder are removed
        QSize photo;         // thumbnail box
        int screenWidth = 1920;
        // The video thumbnails' record (VideoThumbnails); empty: none. Its lines are acted on
        // below startFolder and storageRoot only.
        QString thumbnailRecord;
    };

    explicit WallController(Parts parts, QObject* parent = nullptr);
    ~WallController() override;

    // Replaces the steady clock (tests).
    void setClock(NowMs now) { m_now = std::move(now); }
    // Called when the wall needs a press of its own (idle tour in video or writing mode).
    void setPressHandler(std::function<void(QPoint)> press) { m_press = std::move(press); }
    // Prepares the writing wall's pages when a feed names a "3Dtemplate" path (before the
    // path's existence is tested).
    void setTemplateFeedHandler(std::function<void()> prepare)
    {
        m_prepareTemplate = std::move(prepare);
    }

    // The copy-data feed; always 0.
    int onCopyData(quint64 dwData, const QByteArray& data);
    // One picture onto the wall; a relative path is taken below the folder on the wall.
    void addPicture(const QString& path);
    // Starts a folder load on a thread of its own and returns at once.
    void loadFolder(const QString& folder);
    // The load itself (load thread): the old wall goes and the new one is built in short
    // render tasks while the pause pictures show. The folder's video thumbnails are made
    // first, unless `makeThumbnails` is false (the ones made stay as they are).
    void switchFolder(const QString& folder, bool skipIfSame, bool makeThumbnails = true);
    void leaveModes();
    // A press outside the playing video: video mode ends unless it began less than
    // kPressGuardMs ago. True when it ended.
    bool leaveVideoModeByPress();
    // Adds the pictures that appeared in the shown folder since it was loaded (at most once
    // every kRefreshGapMs; the tour timer asks at each tick).
    void refreshFolder();
    // Decodes the focus's full picture on the focus worker and hands it to the animator.
    void loadFocusPicture(unsigned serial, const QString& file, QSize box);
    // Decodes a cube's picture again and shows it as the cube's thumbnail (a page written on).
    void refreshPicture(const QString& nodeName);
    void deleteFocusedPhoto();
    void showNextPicture();
    void showNextArrival();
    void showPreviousPicture();
    // 3 the tour, 4 one arrival (then stops).
    void onTimer(int id);
    // Starts the tour timer: `seconds` x 1000, at least kMinTourMs.
    void startTourTimer(int seconds);
    // The same with a period in ms as given (test runs).
    void startTourTimerMs(int ms) { m_tourTimer.start(std::max(1, ms)); }
    void startArrivalTimer();
    // Waits for the loads and picture decodes started so far and the work they handed on.
    void waitForLoads();
    // Waits for running loads and takes no new ones.
    void stopLoads();

    // Whether a node name (relative to the current folder, or absolute) is a video thumbnail
    // the last load made. Any thread.
    bool isVideoThumbnail(const QString& nodeName) const;
    QStringList videoThumbnails() const;
    // Deletes the thumbnail files the loads made, and those a wall before left below the
    // start folder or the storage root (and nothing else).
    void deleteVideoThumbnails();

    void noteActivity() { m_lastActivityMs.store(now()); }
    void setSlideShow(bool on) { m_slideShow = on; }
    bool slideShow() const { return m_slideShow; }
    void setVideoMode(bool on);
    void setWritingMode(bool on);
    // Writing mode on or off without counting as a mode change (entering writing does not).
    void setWritingFlag(bool on) { m_writingMode.store(on); }
    void markModeChange() { m_modeChangeMs.store(now()); }
    qint64 modeChangeMs() const { return m_modeChangeMs.load(); }
    qint64 nowMs() const { return now(); }
    void setTemplateMode(bool on) { m_templateMode = on; }
    bool videoMode() const { return m_videoMode.load(); }
    bool writingMode() const { return m_writingMode.load(); }
    bool templateMode() const { return m_templateMode; }
    QString currentFolder() const;
    QString shownFolder() const;
    int wallExtent() const { return m_wallExtent.load(); }
    int loadsDone() const { return m_loadsDone.load(); }
    int refreshes() const { return m_refreshes; }
    QTimer& tourTimer() { return m_tourTimer; }

signals:
    void folderShown(int pictures);
    void pictureAdded(const QString& path, bool placed);
    void templateModeChanged(bool on);
    void engineViewShown();    // the engine view is to be shown again
    void writingModeLeft();    // a folder switch ended writing without writing the page back
    void folderLoadStarting(); // a folder is about to be loaded in place of the shown one
    void videoStopRequested(); // the playing video is to end

private:
    qint64 now() const { return m_now(); }
    void setCurrentFolder(const QString& folder);
    void takeDecoderReserves();
    void startLoad(const QString& folder, bool skipIfSame, bool removeEmptyPrevious,
                   bool makeThumbnails = true);
    // Decodes the thumbnails on every core and places each as a render task; the storage of
    // picture i's texture is warmed before it is decoded.
    void placeDecoded(const QStringList& files,
                      const std::shared_ptr<platform::WarmBlocks>& textureStore);
    void addNewPictures(const QString& folder);
    bool mayRemove(const QString& folder) const;
    void endVideoModeOnRender();
    // Moves the focus, on the render thread, to the node `choose` picks from the focused one
    // (none or the same: nothing changes).
    using FocusChoice =
        std::function<irr::scene::ISceneNode*(vemo::wall::CWallManager&, irr::scene::ISceneNode*)>;
    void focusOnRender(const FocusChoice& choose);
    void backToEngine(bool stopVideo);
    void postUnfocusPress();
    void modePress();

    Parts m_parts;
    NowMs m_now;
    std::function<void(QPoint)> m_press;
    VideoThumbnails m_videoThumbnails; // written by the last load
    std::function<void()> m_prepareTemplate;
    mutable std::mutex m_folderMutex;
    QString m_currentFolder;
    QString m_shownFolder;
    std::mutex m_loadMutex; // one load at a time
    std::mutex m_threadsMutex;
    struct Load {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Load> m_loads;
    DecodeWorker m_decoder;      // arrivals and refreshes
    DecodeWorker m_focusDecoder; // the focus's full picture
    QSet<QString> m_refreshed;   // render thread: files a refresh placed on this wall
    std::atomic<bool> m_ending{false};
    std::atomic<int> m_loadsDone{0};
    std::atomic<int> m_wallExtent{0};
    std::atomic<bool> m_videoMode{false};
    std::atomic<bool> m_writingMode{false};
    std::atomic<qint64> m_modeChangeMs{0};
    std::atomic<qint64> m_lastActivityMs{0};
    std::optional<qint64> m_lastRefreshMs;
    int m_refreshes = 0;
    bool m_slideShow = false;
    bool m_templateMode = false;
    QTimer m_tourTimer;
    QTimer m_arrivalTimer;
};

} // namespace vemo::wall
