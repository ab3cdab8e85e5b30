#include "WallController.h"

#include "CLocalImageSpider.h"
#include "CRenderThread.h"
#include "CWallManager.h"
#include "CameraAnimator.h"
#include "WallFeed.h"

#include <QDir>
#include <QFile>

#include <chrono>

using namespace irr;

namespace vemo::wall {

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

WallController::WallController(Parts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)), m_now(steadyMs)
{
    m_lastActivityMs.store(now());
    connect(&m_tourTimer, &QTimer::timeout, this, [this] { onTimer(3); });
    m_arrivalTimer.setSingleShot(true);
    connect(&m_arrivalTimer, &QTimer::timeout, this, [this] { onTimer(4); });
}

WallController::~WallController()
{
    stopLoads();
}

void WallController::stopLoads()
{
    m_ending.store(true);
    waitForLoads();
}

void WallController::waitForLoads()
{
    std::list<Load> loads;
    {
        const std::lock_guard<std::mutex> guard(m_threadsMutex);
        loads.swap(m_loads);
    }
    for (Load& load : loads)
        load.thread.join();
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
    const FeedRequest request = parseFeed(dwData, data, m_parts.startFolder);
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

void WallController::addPicture(const QString& path)
{
    noteActivity();
    if (!m_parts.render)
        return;
    m_parts.render->post([this, path](IrrlichtDevice*) {
        CWallManager* wall = m_parts.wall();
        scene::CameraAnimator* animator = m_parts.animator();
        const int x = wall ? wall->addImage(path) : 0;
        if (animator && x)
            animator->setZoom(float(x / 2), false);
        QMetaObject::invokeMethod(
            this, [this, path, x] { emit pictureAdded(path, x != 0); }, Qt::QueuedConnection);
    });
}

void WallController::loadFolder(const QString& folder)
{
    if (m_ending.load())
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    const std::lock_guard<std::mutex> guard(m_threadsMutex);
    for (auto it = m_loads.begin(); it != m_loads.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_loads.erase(it);
        } else {
            ++it;
        }
    }
    m_loads.push_back({std::thread([this, folder, done] {
                           {
                               const std::lock_guard<std::mutex> load(m_loadMutex);
                               if (!m_ending.load()) {
                                   const QString previous = currentFolder();
                                   {
                                       const std::lock_guard<std::mutex> g(m_folderMutex);
                                       m_shownFolder = folder;
                                   }
                                   switchFolder(folder, true);
                                   // An emptied day folder goes; a folder with files stays.
                                   if (!previous.isEmpty())
                                       QDir().rmdir(previous);
                               }
                           }
                           done->store(true);
                       }),
                       done});
}

void WallController::rebuild(const QString& folder, int* count)
{
    CWallManager* wall = m_parts.wall();
    scene::CameraAnimator* animator = m_parts.animator();
    if (!wall || !animator)
        return;
    animator->clearFocus(); // its cube goes with the old wall
    wall->setFolder(folder);
    animator->setZoom(0.0f, true);
    const int extent = wall->buildWall();
    m_wallExtent.store(extent);
    animator->setZoom(float(extent / 2), true);
    if (count)
        *count = int(wall->getNodes().size());
}

void WallController::switchFolder(const QString& folder, bool skipIfSame)
{
    if (skipIfSame && currentFolder() == folder)
        return;
    leaveModes();
    setCurrentFolder(QString()); // the pause pictures from now on
    // The slow part, outside the scene lock, while the render thread keeps drawing.
    spider::CLocalImageSpider probe(folder);
    probe.scanFolder();
    const int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    const std::vector<QImage> thumbnails =
        CWallManager::decodeThumbnails(probe.getItems(), m_parts.photo, threads);
    int count = 0;
    if (m_parts.render) {
        m_parts.render->call([&](IrrlichtDevice*) {
            CWallManager* wall = m_parts.wall();
            scene::CameraAnimator* animator = m_parts.animator();
            if (!wall || !animator)
                return;
            animator->clearFocus(); // its cube goes with the old wall
            wall->setFolder(folder);
            animator->setZoom(0.0f, true);
            const int extent = wall->buildWall(thumbnails);
            m_wallExtent.store(extent);
            animator->setZoom(float(extent / 2), true);
            count = int(wall->getNodes().size());
        });
    }
    setCurrentFolder(folder);
    m_loadsDone.fetch_add(1);
    QMetaObject::invokeMethod(
        this, [this, count] { emit folderShown(count); }, Qt::QueuedConnection);
}

void WallController::setVideoMode(bool on)
{
    m_modeChangeMs.store(now());
    m_videoMode.store(on);
}

void WallController::setWritingMode(bool on)
{
    m_modeChangeMs.store(now());
    m_writingMode.store(on);
}

void WallController::backToEngine(bool stopVideo)
{
    // Widgets and the render thread's control belong to the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [this, stopVideo] {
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
        SEvent event{};
        event.EventType = EET_MOUSE_INPUT_EVENT;
        event.MouseInput.Event = EMIE_LMOUSE_PRESSED_DOWN;
        event.MouseInput.X = x;
        event.MouseInput.Y = -2000;
        animator->OnEvent(event);
        animator->setDragging(false);
    });
}

void WallController::leaveModes()
{
    if (!m_parts.render)
        return;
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
        if (t - m_modeChangeMs.load() < kModeGuardMs)
            return; // a mode just begun stays
        m_modeChangeMs.store(t);
        (video ? m_videoMode : m_writingMode).store(false);
        backToEngine(video);
    }
    postUnfocusPress();
}

void WallController::refreshFolder()
{
    const qint64 t = now();
    if (m_lastRefreshMs && t - *m_lastRefreshMs < kRefreshGapMs)
        return;
    m_lastRefreshMs = t;
    ++m_refreshes;
    const QString folder = currentFolder();
    if (folder.isEmpty() || !m_parts.render)
        return;
    m_parts.render->post([this, folder](IrrlichtDevice*) { rebuild(folder, nullptr); });
}

void WallController::deleteFocusedPhoto()
{
    if (!m_parts.render)
        return;
    const QString current = currentFolder();
    const QString shown = shownFolder();
    const bool video = m_videoMode.load();
    bool deleted = false;
    m_parts.render->call([&](IrrlichtDevice*) {
        scene::CameraAnimator* animator = m_parts.animator();
        if (!animator || !animator->focus() || current.isEmpty())
            return;
        const QString name = QString::fromUtf8(animator->focus()->getName());
        const QString path = QDir::isAbsolutePath(name) ? name : shown + QLatin1Char('/') + name;
        QFile::remove(path); // a file already gone is no error
        rebuild(current, nullptr);
        animator->clearFocus();
        deleted = true;
    });
    if (deleted && video) {
        m_videoMode.store(false);
        backToEngine(true);
    }
}

void WallController::endVideoModeOnRender()
{
    if (!m_videoMode.exchange(false))
        return;
    backToEngine(true);
}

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
        if (!wall || !animator || !animator->focus())
            return;
        endVideoModeOnRender();
        animator->focusNode(wall->previousNode(animator->focus()->getName()));
    });
}

void WallController::modePress()
{
    if ((m_videoMode.load() || m_writingMode.load()) && m_press)
        m_press(QPoint(0, 0));
}

void WallController::onTimer(int id)
{
    if (id == 3) {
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
    m_tourTimer.start(std::max(kMinTourMs, seconds * 1000));
}

void WallController::startArrivalTimer()
{
    m_arrivalTimer.start(kArrivalDelayMs);
}

} // namespace vemo::wall
