/*
 * Drives the picture wall: turns feed requests, timers and presses into folder loads, added
 * pictures and camera moves. Scene objects are reached through tasks handed to the render thread,
 * decoding runs on worker threads, and results for the GUI return as queued signals. A folder load
 * has a thread of its own, and m_loadMutex lets one load run at a time: it clears the old wall,
 * decodes side by side, places the thumbnails and only then names the folder as current. An empty
 * current folder therefore means that no wall is complete. m_ending makes loads give up early, and
 * stopLoads() joins them.
 */
#include "WallController.h"

#include "CLocalImageItem.h"
#include "CLocalImageSpider.h"
#include "CRenderThread.h"
#include "CWallManager.h"
#include "CameraAnimator.h"
#include "FrameLog.h"
#include "Memory.h"
#include "Paths.h"
#include "SideBySide.h"
#include "StorageTree.h"
#include "WallFeed.h"
#include "WallLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>

using namespace irr;

namespace vemo::wall {

namespace {

// A clock that does not jump with the system time, so the guard and idle times, taken as
// differences, stay right. The value itself means nothing as a date.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

WallController::WallController(Parts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)), m_now(steadyMs),
      m_videoThumbnails(m_parts.thumbnailRecord, {m_parts.startFolder, m_parts.storageRoot})
{
    // Idle time counts from construction, so the first tour steps do not take the wall for one
    // long unused.
    m_lastActivityMs.store(now());
    connect(&m_tourTimer, &QTimer::timeout, this, [this] { onTimer(3); });
    m_arrivalTimer.setSingleShot(true);
    connect(&m_arrivalTimer, &QTimer::timeout, this, [this] { onTimer(4); });
    if (m_parts.render)
        takeDecoderReserves();
}

WallController::~WallController()
{
    // Loads and decoder jobs capture this, so they have to end before the members they use are
    // destroyed.
    stopLoads();
}

// Works on a thread kept in m_loads: the constructor does not wait for it, yet waitForLoads()
// joins it like a folder load.
void WallController::takeDecoderReserves()
{
    // The pool keeps its threads, and each decoder thread its working memory: brought in here,
    // while the program starts, it spares the first folder's first pictures that cost.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    auto done = std::make_shared<std::atomic<bool>>(false);
    const std::lock_guard<std::mutex> guard(m_threadsMutex);
    m_loads.push_back({std::thread([done] {
                           const int threads =
                               std::max(1, int(std::thread::hardware_concurrency()));
                           // Each waits until all hold theirs: as many threads as a load uses.
                           std::mutex mutex;
                           std::condition_variable all;
                           // runSideBySide() widens the pool by this number, so all of them can
                           // run at once. With fewer running than counted here, the wait below
                           // would not end.
                           int waiting = threads;
                           runSideBySide(threads, [&] {
                               platform::keepThreadReserve(kDecoderReserve);
                               std::unique_lock<std::mutex> lock(mutex);
                               // The last thread to arrive wakes the others. Until then none goes
                               // back to the pool, which keeps one thread from taking two turns
                               // while another gets no reserve.
                               if (--waiting == 0)
                                   all.notify_all();
                               else
                                   all.wait(lock, [&] { return waiting == 0; });
                           });
                           done->store(true);
                       }),
                       done});
}

// The flag comes first: loads look at it between pictures and would otherwise decode the rest of
// the folder before they could be joined. It is not cleared here, so startLoad() does nothing
// afterwards.
void WallController::stopLoads()
{
    m_ending.store(true);
    m_decoder.stop();
    m_focusDecoder.stop();
    waitForLoads();
}

// Waits in the order the work flows: the loads, the decoders, then the render thread that both
// post to. Once m_ending is set the last step is left out.
void WallController::waitForLoads()
{
    std::list<Load> loads;
    {
        const std::lock_guard<std::mutex> guard(m_threadsMutex);
        // Taken out under the lock and joined without it, so a startLoad() meanwhile is not held
        // up for a whole load.
        loads.swap(m_loads);
    }
    for (Load& load : loads)
        load.thread.join();
    m_decoder.waitIdle();
    m_focusDecoder.waitIdle();
    if (m_parts.render && !m_ending.load())
        m_parts.render->call([](IrrlichtDevice*) {}); // work handed on before now has run
}

QString WallController::currentFolder() const
{
    const std::lock_guard<std::mutex> guard(m_folderMutex);
    return m_currentFolder;
}

QString WallController::shownFolder() const
{
    const std::lock_guard<std::mutex> guard(m_folderMutex);
    return m_shownFolder;
}

// The lock covers just the text; the render thread is told after it is released. An empty folder
// tells it that nothing is loaded.
void WallController::setCurrentFolder(const QString& folder)
{
    {
        const std::lock_guard<std::mutex> guard(m_folderMutex);
        m_currentFolder = folder;
    }
    if (m_parts.render)
        m_parts.render->setFolderLoaded(!folder.isEmpty());
}

int WallController::onCopyData(quint64 dwData, const QByteArray& data)
{
    const FeedRequest request = parseFeed(dwData, data, m_parts.startFolder, {}, [this] {
        if (m_prepareTemplate)
            m_prepareTemplate();
    });
    // A message of nothing but blanks and null characters leaves the template mode as it was.
    const bool textSent = !QString::fromUtf8(data).trimmed().remove(QChar(0)).isEmpty();
    if (textSent && m_templateMode != request.templateMode) {
        m_templateMode = request.templateMode;
        emit templateModeChanged(m_templateMode);
    }
    if (request.kind == FeedRequest::Add)
        addPicture(request.path);
    else if (request.kind == FeedRequest::Folder)
        loadFolder(request.path);
    return 0;
}

// Three threads take part: m_decoder decodes, the render thread places, and pictureAdded is
// emitted from this object's own thread. x stays 0 when nothing was placed, and the signal then
// carries false.
void WallController::addPicture(const QString& path)
{
    noteActivity();
    if (!m_parts.render || !isImageFile(path))
        return;
    // Used for decoding alone; the wall is given the path as it came.
    const QString file = QDir::isAbsolutePath(path) || currentFolder().isEmpty()
                             ? path
                             : currentFolder() + QLatin1Char('/') + path;
    m_decoder.post([this, path, file] {
        const QImage thumbnail = CWallManager::decodeThumbnail(file, m_parts.photo);
        m_parts.render->post([this, path, thumbnail](IrrlichtDevice*) {
            CWallManager* wall = m_parts.wall();
            scene::CameraAnimator* animator = m_parts.animator();
            int x = 0;
            // A picture a refresh has just found in the folder is on the wall already.
            if (wall && !m_refreshed.contains(QDir::cleanPath(wall->fileOf(path))))
                x = wall->addImage(path, thumbnail);
            if (animator && x)
                animator->setZoom(float(x / 2), false);
            QMetaObject::invokeMethod(
                this, [this, path, x] { emit pictureAdded(path, x != 0); }, Qt::QueuedConnection);
        });
    });
}

void WallController::loadFolder(const QString& folder)
{
    emit folderLoadStarting();
    // Skipped when the folder is already the current one. The folder left behind is removed if it
    // is empty and mayRemove() allows it.
    startLoad(folder, true, true);
}

bool WallController::mayRemove(const QString& folder) const
{
    // Only the storage tree's own folders: a folder elsewhere that a feed named stays.
    if (m_parts.storageRoot.isEmpty())
        return false;
    const QString storage =
        QFileInfo(m_parts.storageRoot + QLatin1Char('/') + storage::kStorage).canonicalFilePath();
    const QString path = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, and an empty storage would
    // leave the prefix "/", which begins every absolute path on Unix. The added slash also keeps
    // out the storage folder itself and siblings whose names merely start the same.
    return !storage.isEmpty() && path.startsWith(storage + QLatin1Char('/'));
}

// Returns without waiting for the load, which runs on a new thread and takes its turn at
// m_loadMutex. Loads that have finished are joined here, so the list does not grow with every
// folder.
void WallController::startLoad(const QString& folder, bool skipIfSame, bool removeEmptyPrevious,
                               bool makeThumbnails)
{
    if (m_ending.load())
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    const std::lock_guard<std::mutex> guard(m_threadsMutex);
    for (auto it = m_loads.begin(); it != m_loads.end();) {
        // done is the last thing a load sets, so this join has next to nothing to wait for.
        if (it->done->load()) {
            it->thread.join();
            it = m_loads.erase(it);
        } else {
            ++it;
        }
    }
    auto load = [this, folder, skipIfSame, removeEmptyPrevious, makeThumbnails, done] {
        {
            const std::lock_guard<std::mutex> one(m_loadMutex);
            // Looked at again: the end may have begun while this load waited for the one before.
            if (!m_ending.load()) {
                // Read inside the lock, when the load before has set its folder, and before
                // switchFolder() empties it.
                const QString previous = currentFolder();
                {
                    const std::lock_guard<std::mutex> g(m_folderMutex);
                    // shownFolder() names the new folder from here on, while currentFolder()
                    // follows only when the wall is finished.
                    m_shownFolder = folder;
                }
                switchFolder(folder, skipIfSame, makeThumbnails);
                // An emptied day folder goes; a folder with files stays.
                if (removeEmptyPrevious && !previous.isEmpty() && mayRemove(previous))
                    QDir().rmdir(previous);
            }
        }
        done->store(true);
    };
    m_loads.push_back({std::thread(load), done});
}

// Decodes the files on several threads and posts each thumbnail to the render thread with its
// position in the list, so the order in which decoders finish does not matter. Returns when
// decoding is over; the last placements may still be waiting on the render thread.
void WallController::placeDecoded(const QStringList& files,
                                  const std::shared_ptr<platform::WarmBlocks>& textureStore)
{
    // Decoded thumbnails wait for the render thread in a bounded line: a decoder stops while
    // `bound` of them are not yet placed.
    struct Line {
        std::mutex mutex;
        std::condition_variable freed;
        int waiting = 0;
    };
    // Holds one slot of the line and gives it back when its last copy goes: after the render task
    // with the thumbnail, or when a decoder finds no file left.
    struct Place {
        explicit Place(std::shared_ptr<Line> l) : line(std::move(l)) {}
        ~Place()
        {
            {
                const std::lock_guard<std::mutex> guard(line->mutex);
                --line->waiting;
            }
            line->freed.notify_one();
        }
        std::shared_ptr<Line> line;
    };
    // Shared, not a plain local: render tasks that hold a Place can outlive this call.
    auto line = std::make_shared<Line>();
    // 8 cores and 3 files give 3 threads; an empty folder or an unknown number of cores gives 1.
    const int threads =
        std::clamp(int(std::thread::hardware_concurrency()), 1, std::max(1, int(files.size())));
    // A small folder keeps few waiting, so a load never needs much more than its wall; but
    // never so few that a decoder waits for the render thread to place its last picture.
    const int bound = std::clamp(std::max(int(files.size()) / 8, 2 * threads), 2, kDecodedWaiting);
    std::atomic<int> next{0};
    // Decoding many pictures of one size: their freed memory is reused, not given back and
    // brought in again for the next, until every decoder is done.
    std::optional<platform::HoldFreedMemory> hold(std::in_place);
    std::mutex doneMutex;
    std::condition_variable allDone;
    // Has to equal the number of threads that run work, because each counts it down once and then
    // waits for zero.
    int decoding = threads;
    auto decode = [&] {
        while (!m_ending.load()) {
            {
                // 200 files on 8 threads give a bound of max(25, 16) = 25, or kDecodedWaiting if
                // that is smaller. The wait ends every 50 ms to look at m_ending, since setting
                // that flag does not signal freed.
                std::unique_lock<std::mutex> lock(line->mutex);
                if (!line->freed.wait_for(lock, std::chrono::milliseconds(50),
                                          [&] { return line->waiting < bound; }))
                    continue;
                // Counted under the same lock as the test, so two decoders cannot both take the
                // last free slot.
                ++line->waiting;
            }
            auto place = std::make_shared<Place>(line);
            // Each index goes to one decoder. It is taken after the slot, so no decoder sits on a
            // picture while it waits for room.
            const int i = next++;
            if (i >= files.size())
                return;
            textureStore->warm(size_t(i));
            const QImage thumbnail = CWallManager::decodeThumbnail(files[i], m_parts.photo);
            m_parts.render->post([this, i, thumbnail, place, textureStore](IrrlichtDevice*) {
                textureStore->release(size_t(i)); // the texture takes its place
                if (CWallManager* wall = m_parts.wall())
                    wall->placeBuilt(i, thumbnail);
                textureStore->reserve(size_t(i + kWarmAhead));
            });
        }
    };
    auto work = [&] {
        platform::useThreadReserve(); // this thread's pictures start on pages already there
        decode();
        // All decoders meet here, so hold is gone before the step after work gives memory back. A
        // decoder stopped by m_ending is counted too. work may use the locals by reference because
        // runSideBySide() waits for it.
        std::unique_lock<std::mutex> lock(doneMutex);
        if (--decoding == 0) {
            hold.reset();
            allDone.notify_all();
        } else {
            allDone.wait(lock, [&] { return decoding == 0; });
        }
    };
    // Once the load goes on: what the next load's pictures will start on, then the free end of
    // the heap back to the system.
    runSideBySide(threads, work, [] {
        // This step may run after placeDecoded() has returned, so it captures nothing.
        platform::keepThreadReserve(kDecoderReserve);
        platform::releaseThreadHeap();
    });
}

void WallController::switchFolder(const QString& folder, bool skipIfSame, bool makeThumbnails)
{
    // The texts are compared as given, so another spelling of the same folder loads again.
    if (skipIfSame && currentFolder() == folder)
        return;
    leaveModes();
    // While it is empty, refreshFolder() and deleteFocusedPhoto() find no folder and give up, so
    // neither works on a half-built wall.
    setCurrentFolder(QString()); // the pause pictures from now on
    // Outside the scene lock: the render thread goes on with the pause pictures.
    if (makeThumbnails)
        m_videoThumbnails.replace(
            folder, m_parts.startFolder + QStringLiteral("/images/Wall/ico.png"), &m_ending);
    if (!m_parts.render)
        return;
    // Scanned after the video thumbnails are made, so that they can be among the files found.
    auto* source = new spider::CLocalImageSpider(folder);
    source->scanFolder();
    // Kept in the order of the source's items, because placeBuilt() is told a picture by its
    // position alone.
    QStringList files;
    for (IImageItem* item : source->getItems())
        files << source->folder() + QLatin1Char('/') + QString::fromUtf8(item->getPath().c_str());

    // The old wall goes in steps.
    bool more = true;
    // Each step is a task of its own, so the render thread is not held for the whole clearing. The
    // loop ends when a step removes nothing, when there is no wall or when call() reports false.
    while (more && m_parts.render->call([&](IrrlichtDevice*) {
        CWallManager* wall = m_parts.wall();
        scene::CameraAnimator* animator = m_parts.animator();
        if (animator)
            animator->clearFocus(); // its cube goes with the old wall
        more = wall && wall->clearSome(kClearStep) > 0;
    })) {
    }
    bool started = false;
    std::shared_ptr<platform::WarmBlocks> textureStore;
    // call() waits for the task, which is why the lambda can fill locals by reference; post() does
    // not, and its lambdas copy what they need.
    m_parts.render->call([&](IrrlichtDevice*) {
        CWallManager* wall = m_parts.wall();
        scene::CameraAnimator* animator = m_parts.animator();
        if (!wall || !animator)
            return;
        wall->setFolder(folder, source);
        started = true;
        animator->setZoom(0.0f, true);
        m_refreshed.clear();
        // The textures' storage is brought into memory by the decoders, not this thread.
        const QSize box = thumbnailBox(m_parts.photo);
        // Four bytes a pixel: a box of 200 by 150 takes 120000. Widened before multiplying, so a
        // large box does not overflow int.
        const qint64 texture = qint64(box.width()) * box.height() * 4;
        textureStore = std::make_shared<platform::WarmBlocks>(size_t(wall->beginBuild()),
                                                              size_t(texture + kTextureSlack));
        textureStore->reserve(kWarmAhead);
    });
    // Without a wall or an animator the load ends here: the current folder stays empty and
    // folderShown is not sent.
    if (!started) {
        source->drop(); // never handed over
        return;
    }
    placeDecoded(files, textureStore);
    int count = 0;
    // Comes after the placements posted while decoding, so finishBuild() finds them done.
    m_parts.render->call([&](IrrlichtDevice*) {
        CWallManager* wall = m_parts.wall();
        scene::CameraAnimator* animator = m_parts.animator();
        if (!wall || !animator)
            return;
        const int extent = wall->finishBuild();
        m_wallExtent.store(extent);
        animator->setZoom(float(extent / 2), true);
        // When held arrivals are placed, the camera heads for them instead of staying at the
        // middle of the wall.
        if (const int x = wall->placeHeldArrivals())
            animator->setZoom(float(x / 2), false);
        count = int(wall->getNodes().size());
    });
    textureStore.reset();
    // Set once the wall is finished: from here on relative names, refreshing and deleting work on
    // the new folder.
    setCurrentFolder(folder);
    // What the decoders used goes back to the system on the render thread, as a task after the
    // new wall's first frame, which need not wait for it. Given back from another thread, it
    // would hold the render thread's heap for as long as that thread waits for a core, which a
    // frame of the new wall shows on a busy machine.
    m_parts.render->call([](IrrlichtDevice*) { platform::releaseFreedMemory(); });
    m_loadsDone.fetch_add(1);
    QMetaObject::invokeMethod(
        this, [this, count] { emit folderShown(count); }, Qt::QueuedConnection);
}

bool WallController::isVideoThumbnail(const QString& nodeName) const
{
    // Thumbnails are kept by path, so a bare node name is first put below the current folder.
    return m_videoThumbnails.contains(platform::isAbsolutePath(nodeName)
                                          ? nodeName
                                          : currentFolder() + QLatin1Char('/') + nodeName);
}

QStringList WallController::videoThumbnails() const
{
    return m_videoThumbnails.paths();
}

void WallController::deleteVideoThumbnails()
{
    m_videoThumbnails.deleteAll();
}

void WallController::setVideoMode(bool on)
{
    // Time before flag: whoever sees the mode on also sees when it began, and the guards in
    // leaveModes() and leaveVideoModeByPress() count from there.
    m_modeChangeMs.store(now());
    m_videoMode.store(on);
}

void WallController::setWritingMode(bool on)
{
    // The time goes first here too, as in setVideoMode().
    m_modeChangeMs.store(now());
    m_writingMode.store(on);
}

void WallController::backToEngine(bool stopVideo)
{
    // Widgets and the render thread's control belong to the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this, stopVideo] {
            // The render thread is resumed before the view is announced, and the video is asked to
            // stop last.
            if (m_parts.render)
                m_parts.render->controlRenderThread(CRenderThread::Resume);
            emit engineViewShown();
            if (stopVideo)
                emit videoStopRequested();
        },
        Qt::QueuedConnection);
}

void WallController::postUnfocusPress()
{
    if (!m_parts.render)
        return;
    const int x = m_parts.screenWidth / 2;
    m_parts.render->post([this, x](IrrlichtDevice*) {
        scene::CameraAnimator* animator = m_parts.animator();
        if (!animator)
            return;
        // Nothing lies this far below the wall: the focus goes and the camera draws back.
        animator->pressLeftButton(x, -2000);
        // No release follows this press, so dragging is switched off by hand.
        animator->setDragging(false);
    });
}

void WallController::leaveModes()
{
    if (!m_parts.render)
        return;
    // The focus belongs to the render thread, so it is asked for there. Without one the modes are
    // left as they are.
    bool focused = false;
    m_parts.render->call([&](IrrlichtDevice*) {
        scene::CameraAnimator* animator = m_parts.animator();
        focused = animator && animator->focus();
    });
    if (!focused)
        return;
    const bool video = m_videoMode.load();
    if (video || m_writingMode.load()) {
        const qint64 t = now();
        // Returning here also skips the press at the end, so the picture under the new mode keeps
        // its focus.
        if (t - m_modeChangeMs.load() < kModeGuardMs)
            return; // a mode just begun stays
        m_modeChangeMs.store(t);
        (video ? m_videoMode : m_writingMode).store(false);
        backToEngine(video);
        // Queued behind the call that backToEngine() has just queued, so it is emitted after
        // engineViewShown.
        if (!video)
            QMetaObject::invokeMethod(
                this, [this] { emit writingModeLeft(); }, Qt::QueuedConnection);
    }
    postUnfocusPress();
}

bool WallController::leaveVideoModeByPress()
{
    const qint64 t = now();
    // False means that the press ended nothing: no video was on, or the mode changed less than
    // kPressGuardMs ago.
    if (!m_videoMode.load() || t - m_modeChangeMs.load() < kPressGuardMs)
        return false;
    m_modeChangeMs.store(t);
    m_videoMode.store(false);
    backToEngine(true);
    postUnfocusPress();
    return true;
}

void WallController::refreshFolder()
{
    const qint64 t = now();
    // A call inside the gap does not move the time, so frequent calls cannot put the next refresh
    // off for ever.
    if (m_lastRefreshMs && t - *m_lastRefreshMs < kRefreshGapMs)
        return;
    m_lastRefreshMs = t;
    ++m_refreshes;
    const QString folder = currentFolder();
    if (folder.isEmpty() || !m_parts.render)
        return;
    m_decoder.post([this, folder] { addNewPictures(folder); });
}

// Runs on m_decoder. Compares the folder on disk with a snapshot of the wall, decodes just what is
// missing and checks again on the render thread, because the wall can change while a picture is
// decoded.
void WallController::addNewPictures(const QString& folder)
{
    // Owns its items until this method returns; the tasks below copy names and images, not items.
    spider::CLocalImageSpider probe(folder);
    probe.scanFolder();
    QSet<QString> onWall;
    bool same = false;
    m_parts.render->call([&](IrrlichtDevice*) {
        CWallManager* wall = m_parts.wall();
        same = wall && !wall->building() && wall->folder() == folder;
        if (same)
            for (const QString& file : wall->wallFiles())
                onWall.insert(QDir::cleanPath(file));
    });
    if (!same)
        return;
    for (IImageItem* item : probe.getItems()) {
        if (m_ending.load())
            return;
        const QString name = QString::fromUtf8(item->getPath().c_str());
        // Cleaned on both sides, so "a//b.png" and "a/b.png" compare as one file.
        const QString file = QDir::cleanPath(probe.folder() + QLatin1Char('/') + name);
        if (onWall.contains(file))
            continue;
        const QImage thumbnail = CWallManager::decodeThumbnail(file, m_parts.photo);
        // Not remembered as failed: a file that cannot be decoded yet is tried again at the next
        // refresh.
        if (thumbnail.isNull())
            continue;
        m_parts.render->post([this, folder, name, file, thumbnail](IrrlichtDevice*) {
            CWallManager* wall = m_parts.wall();
            scene::CameraAnimator* animator = m_parts.animator();
            if (!wall || wall->building() || wall->folder() != folder)
                return; // another folder by now
            const QStringList files = wall->wallFiles();
            if (std::any_of(files.begin(), files.end(),
                            [&](const QString& f) { return QDir::cleanPath(f) == file; }))
                return; // it arrived meanwhile
            // Noted for addPicture(), which would otherwise place the file a second time when a
            // feed names it later. The set is used in render tasks alone, so it needs no lock.
            m_refreshed.insert(file);
            const int x = wall->addImage(name, thumbnail);
            if (animator && x)
                animator->setZoom(float(x / 2), false);
        });
    }
}

void WallController::loadFocusPicture(unsigned serial, const QString& file, QSize box)
{
    if (!m_parts.render)
        return;
    // With a decoder of its own and postLatest(), the picture wanted now waits neither behind
    // thumbnails nor behind earlier requests still in the queue. The serial goes back with the
    // result, so the animator can tell which request it answers.
    m_focusDecoder.postLatest([this, serial, file, box] {
        const QImage picture = CLocalImageItem::decodeFitted(file, box);
        m_parts.render->post([this, serial, picture](IrrlichtDevice*) {
            scene::CameraAnimator* animator = m_parts.animator();
            if (animator && animator->pictureLoaded(serial, picture))
                platform::FrameLog::instance().note(std::chrono::steady_clock::now(), "full");
        });
    });
}

void WallController::refreshPicture(const QString& nodeName)
{
    if (!m_parts.render)
        return;
    const QString folder = currentFolder();
    const QString file = QDir::isAbsolutePath(nodeName) || folder.isEmpty()
                             ? nodeName
                             : folder + QLatin1Char('/') + nodeName;
    m_decoder.post([this, nodeName, file] {
        const QImage thumbnail = CWallManager::decodeThumbnail(file, m_parts.photo);
        // A picture that cannot be decoded keeps its old thumbnail on the wall.
        if (thumbnail.isNull())
            return;
        m_parts.render->post([this, nodeName, thumbnail](IrrlichtDevice*) {
            if (CWallManager* wall = m_parts.wall())
                wall->setThumbnail(nodeName, thumbnail);
        });
    });
}

void WallController::deleteFocusedPhoto()
{
    if (!m_parts.render)
        return;
    const QString current = currentFolder();
    QString victim;
    m_parts.render->call([&](IrrlichtDevice*) {
        CWallManager* wall = m_parts.wall();
        scene::CameraAnimator* animator = m_parts.animator();
        if (!wall || !animator || !animator->focus() || current.isEmpty())
            return;
        victim = wall->fileOf(QString::fromUtf8(animator->focus()->getName()));
    });
    // Empty when there was no wall, no focus or no loaded folder; nothing is deleted then.
    if (victim.isEmpty())
        return;
    QFile::remove(victim); // a file already gone is no error
    // Goes with the file: isVideoThumbnail() would otherwise still answer true for it.
    m_videoThumbnails.forget(victim);
    // exchange() lets a single caller see the mode on, so the video is stopped once even if the
    // render thread ends the mode at the same moment.
    if (m_videoMode.exchange(false))
        backToEngine(true);
    // The wall is built again from its folder, in steps, like any load, but without making
    // thumbnails: a deleted one stays off the wall until the next folder load.
    startLoad(current, false, false, false);
}

void WallController::endVideoModeOnRender()
{
    if (!m_videoMode.exchange(false))
        return;
    backToEngine(true);
}

// choose runs later on the render thread, when this call may have returned, so it must not refer
// to the caller's locals. Null or the picture already in focus changes nothing, and a video on it
// plays on.
void WallController::focusOnRender(const FocusChoice& choose)
{
    if (!m_parts.render)
        return;
    m_parts.render->post([this, choose](IrrlichtDevice*) {
        CWallManager* wall = m_parts.wall();
        scene::CameraAnimator* animator = m_parts.animator();
        if (!wall || !animator)
            return;
        scene::ISceneNode* focused = animator->focus();
        scene::ISceneNode* candidate = choose(*wall, focused);
        if (candidate && candidate != focused) {
            endVideoModeOnRender();
            animator->focusNode(candidate);
        }
    });
}

void WallController::showNextPicture()
{
    focusOnRender([](CWallManager& wall, scene::ISceneNode* focused) {
        scene::ISceneNode* candidate = focused ? wall.nextNode(focused->getName()) : nullptr;
        // On a wall of one picture this is the focused node again, and focusOnRender() leaves it
        // alone.
        return candidate ? candidate : wall.firstNode(); // after the last one the tour starts again
    });
}

void WallController::showNextArrival()
{
    focusOnRender([](CWallManager& wall, scene::ISceneNode* focused) {
        return wall.nextFromArrivals(focused);
    });
}

void WallController::showPreviousPicture()
{
    if (!m_parts.render)
        return;
    m_parts.render->post([this](IrrlichtDevice*) {
        CWallManager* wall = m_parts.wall();
        scene::CameraAnimator* animator = m_parts.animator();
        // Going back needs a picture to go back from; showNextPicture() can start without one.
        if (!wall || !animator || !animator->focus())
            return;
        endVideoModeOnRender();
        animator->focusNode(wall->previousNode(animator->focus()->getName()));
    });
}

// Ends a mode by handing a press at (0, 0) to the m_press callback, if one is set; outside the two
// modes it does nothing.
void WallController::modePress()
{
    if ((m_videoMode.load() || m_writingMode.load()) && m_press)
        m_press(QPoint(0, 0));
}

// Id 3 is the tour step, 4 the arrival delay. A tour step looks for new files first. Then a slide
// show moves to the next picture, recent activity limits the step to arrivals, and an idle wall
// ends its mode and tours on.
void WallController::onTimer(int id)
{
    if (id == 3) {
        refreshFolder();
        if (m_slideShow) {
            showNextPicture();
        } else if (now() - m_lastActivityMs.load() < kIdleMs) {
            showNextArrival();
        } else {
            modePress(); // five minutes without activity end a video or a page
            showNextPicture();
        }
    } else if (id == 4) {
        m_arrivalTimer.stop();
        modePress();
        showNextArrival();
    }
}

void WallController::startTourTimer(int seconds)
{
    // 60 gives 60000 ms unless kMinTourMs is larger; a setting of 0 or less gives kMinTourMs.
    m_tourTimer.start(std::max(kMinTourMs, seconds * 1000));
}

void WallController::startArrivalTimer()
{
    // Starting a running timer begins its delay anew, so arrivals in quick succession end in a
    // single onTimer(4).
    m_arrivalTimer.start(kArrivalDelayMs);
}

} // namespace vemo::wall
