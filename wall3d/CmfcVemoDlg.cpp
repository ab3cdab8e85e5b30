#include "CmfcVemoDlg.h"

#include "CIni.h"
#include "CLocalImageItem.h"
#include "CLocalImageSpider.h"
#include "CRenderContext.h"
#include "CameraAnimator.h"
#include "FrameLog.h"
#include "Ipc.h"
#include "Language.h"
#include "MonitorManager.h"
#include "Paths.h"
#include "PhotoSettings.h"
#include "Seams.h"
#include "Settings.h"
#include "StorageTree.h"
#include "Video.h"
#include "WallInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <thread>

using namespace irr;

namespace {

const QString kNo3DText = QStringLiteral(
    "未检测到3D支持,请检查显卡驱动等信息!\n请确认已安装OpenGL显卡驱动,可在终端运行glxinfo查看");

} // namespace

CmfcVemoDlg::CmfcVemoDlg(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::Window)
{
    setWindowTitle(QStringLiteral("Sorvane"));
    setAttribute(Qt::WA_NoSystemBackground);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    m_view = new QWidget(this);
    m_view->setAttribute(Qt::WA_NativeWindow);
    m_view->setUpdatesEnabled(false); // the engine paints it
    m_view->setAttribute(Qt::WA_NoSystemBackground);
    m_view->setAttribute(Qt::WA_OpaquePaintEvent);
    m_view->setMouseTracking(true);
    m_view->installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
}

CmfcVemoDlg::~CmfcVemoDlg()
{
    endRenderThread();
    if (!m_workCopyFolder.isEmpty())
        QDir(m_workCopyFolder).removeRecursively();
    if (!m_startFolder.isEmpty())
        QDir(m_startFolder).rmdir(QStringLiteral("3Dtemplate")); // only when empty
}

IrrlichtDevice* CmfcVemoDlg::createEngineDevice()
{
    SIrrlichtCreationParameters params;
    params.WindowId = reinterpret_cast<void*>(m_view->winId());
    params.WindowSize = core::dimension2d<u32>(m_viewSize.width(), m_viewSize.height());
    params.IgnoreInput = true;
    params.Bits = 32;
    params.LoggingLevel = ELL_ERROR;
    const QByteArray forced = qgetenv("SUITE_WALL_DRIVER");
    if (forced != "software") {
        params.DriverType = video::EDT_OPENGL;
        if (IrrlichtDevice* device = createDeviceEx(params))
            return device;
    }
    params.DriverType = video::EDT_BURNINGSVIDEO;
    return createDeviceEx(params);
}

bool CmfcVemoDlg::OnInitDialog()
{
    const CIni ini(settings::kConfigFile);
    m_startFolder = platform::suiteDir();
    m_workCopyFolder = platform::suitePath(QStringLiteral("3DtemplateTemp"));
    QDir().mkpath(m_workCopyFolder);

    CMonitorManager* monitors = GetMonitorManager();
    int cx = 0, cy = 0;
    monitors->GetPrimaryMonitor(cx, cy);
    m_screenWidth = cx;
    m_viewSize = QSize(cx, cy);
    QRect area(0, 0, cx, cy);
    monitors->GetExtendRect(area);
    setGeometry(area);
    m_view->setGeometry(0, 0, cx, cy);
    m_photoSize = GetAdjustPhotoSize();
    CRenderContext::getInstance().setPhotoSize(m_photoSize);
    m_showCursor = ini.File().readInt(settings::section::kConfig, settings::key::k3DShowCursor,
                                      settings::defaults::kWall3DShowCursor);

    show();
    m_view->show();
    m_view->winId();
    QApplication::sync();

    m_render = std::make_unique<vemo::wall::CRenderThread>(m_sceneLock,
                                                           [this] { return createEngineDevice(); });
    m_render->controlRenderThread(vemo::wall::CRenderThread::Create);
    if (!m_render->waitStarted() ||
        !m_render->call([this](IrrlichtDevice* device) { setUpScene(device); }) || !m_wall) {
        m_render.reset();
        platform::messageBox({this, QString(), kNo3DText});
        return false;
    }
    m_render->setTeardown([this](IrrlichtDevice*) {
        delete m_wall;
        m_wall = nullptr;
        m_animator = nullptr;
    });
    m_render->setMotionCheck([this] { return m_animator && m_animator->moving(); });
    if (platform::FrameLog::instance().enabled())
        m_render->setFrameObserver([](vemo::wall::CRenderThread::Frame frame,
                                      std::chrono::steady_clock::time_point at, double drawMs) {
            const QByteArray what =
                (frame == vemo::wall::CRenderThread::Frame::Wall ? "wall " : "pause ") +
                QByteArray::number(drawMs, 'f', 1);
            platform::FrameLog::instance().note(at, what.constData());
        });

    vemo::wall::WallController::Parts parts;
    parts.render = m_render.get();
    parts.wall = [this] { return m_wall; };
    parts.animator = [this] { return m_animator; };
    parts.startFolder = m_startFolder;
    parts.storageRoot = storage::rootFromLastPath(
        ini.GetSValue(settings::section::kStoragePath, settings::key::kLastPath), GetLanStr(56));
    parts.photo = m_photoSize;
    parts.screenWidth = m_screenWidth;
    m_controller = std::make_unique<vemo::wall::WallController>(parts);
    m_controller->setPressHandler([this](QPoint at) {
        onPress(at);
        m_view->setCursor(vemo::wall::makeCursor(vemo::wall::WallCursor::Arrow));
    });
    connect(m_controller.get(), &vemo::wall::WallController::folderShown, this,
            &CmfcVemoDlg::folderShown);
    connect(m_controller.get(), &vemo::wall::WallController::engineViewShown, this,
            [this] { showEngineView(true); });

    // The video draws in software: an OpenGL player would make Qt rebuild this window's
    // native surface, under the engine's own OpenGL view.
    m_background = QImage(platform::suitePath(QStringLiteral("images/Wall/background.jpg")));
    m_video = new vemo::wall::WallVideo(
        this, platform::video::makeMpvPlayer(platform::video::RenderPath::Software),
        vemo::wall::WallVideo::loadPictures(m_startFolder));
    connect(m_video, &vemo::wall::WallVideo::playbackStarted, this, [this] {
        showEngineView(false); // the render thread idles
        m_controller->setVideoMode(true);
        update();
    });
    connect(m_controller.get(), &vemo::wall::WallController::videoStopRequested, m_video,
            &vemo::wall::WallVideo::startVideoStopThread);
    connect(this, &CmfcVemoDlg::previousPictureRequested, m_controller.get(),
            &vemo::wall::WallController::showPreviousPicture);
    connect(this, &CmfcVemoDlg::nextPictureRequested, m_controller.get(),
            &vemo::wall::WallController::showNextPicture);
    m_render->call([this](IrrlichtDevice*) {
        m_animator->setPictureLoader([this](unsigned serial, const QString& file, QSize box) {
            m_controller->loadFocusPicture(serial, file, box);
        });
    });
    m_controller->setSlideShow(ini.File().readInt(settings::section::kConfig,
                                                  settings::key::k3DAutoPlay,
                                                  settings::defaults::kWall3DAutoPlay) != 0);
    // Test runs may tour faster than the settings allow.
    if (const int tourMs = qEnvironmentVariableIntValue("SUITE_WALL_TOUR_MS"); tourMs > 0)
        m_controller->startTourTimerMs(tourMs);
    else
        m_controller->startTourTimer(
            ini.File().readInt(settings::section::kConnect, settings::key::kTimeWritten, 0));

    m_endpoint = std::make_unique<platform::ipc::Endpoint>();
    m_endpoint->setCopyDataHandler([this](quint64 dwData, const QByteArray& data) {
        return m_controller->onCopyData(dwData, data);
    });
    m_endpoint->setActivateHandler([this] {
        raise();
        activateWindow();
    });
    m_endpoint->setMessageHandler([this](quint32 message, qint64 wParam, qint64) {
        if (message != kCommandMessage)
            return;
        if (wParam == kHideCommand)
            hideWall();
        else if (wParam == 1)
            OnOK();
    });
    m_endpoint->listen(windowTitle());
    setCursor(vemo::wall::makeCursor(vemo::wall::WallCursor::Arrow));
    m_view->setCursor(vemo::wall::makeCursor(vemo::wall::WallCursor::Arrow));
    // A settled wall draws nothing: what the window system uncovers is drawn again.
    if (QWindow* window = m_view->windowHandle())
        window->installEventFilter(this);
    activateWindow();
    setFocus();
    return true;
}

bool CmfcVemoDlg::setUpScene(IrrlichtDevice* device)
{
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::ISceneManager* smgr = device->getSceneManager();
    auto picture = [&](const QString& relative, QSize scaleTo) -> video::ITexture* {
        QImage image = vemo::wall::CLocalImageItem::decodeFitted(platform::suitePath(relative), {});
        if (image.isNull())
            return nullptr;
        if (!scaleTo.isEmpty())
            image = image.scaled(scaleTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        video::IImage* engineImage = CRenderContext::toEngineImage(driver, image);
        if (!engineImage)
            return nullptr;
        video::ITexture* texture =
            driver->addTexture(io::path("wall:") + relative.toUtf8().constData(), engineImage);
        engineImage->drop();
        return texture;
    };
    video::ITexture* pause2 = picture(QStringLiteral("images/Wall/pause2.jpg"), {});
    video::ITexture* pause1 = picture(QStringLiteral("images/Wall/pause.jpg"), {});
    m_wall = new vemo::wall::CWallManager(device, m_screenWidth);
    m_camera = smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, -2500),
                                        core::vector3df(200, 0, 0), 0);
    m_animator = new scene::CameraAnimator(m_wall, device, smgr, device->getTimer()->getTime(),
                                           m_photoSize.width(), m_photoSize.height());
    m_animator->setScreenWidth(m_screenWidth);
    m_animator->setZoom(0.0f, true);
    m_camera->addAnimator(m_animator);
    m_animator->drop();
    m_animator->setSceneLock(&m_sceneLock);
    video::ITexture* background = picture(QStringLiteral("images/Wall/background.jpg"), m_viewSize);
    m_render->setPictures(background, pause1, pause2);
    return true;
}

void CmfcVemoDlg::loadFolder(const QString& folder)
{
    if (m_controller)
        m_controller->loadFolder(folder);
}

void CmfcVemoDlg::pressAt(QPoint point)
{
    if (!m_render)
        return;
    m_render->post([this, point](IrrlichtDevice*) {
        if (!m_animator)
            return;
        SEvent event{};
        event.EventType = EET_MOUSE_INPUT_EVENT;
        event.MouseInput.Event = EMIE_LMOUSE_PRESSED_DOWN;
        event.MouseInput.X = point.x();
        event.MouseInput.Y = point.y();
        m_animator->OnEvent(event);
    });
}

void CmfcVemoDlg::onPress(QPoint point)
{
    if (!m_controller)
        return;
    m_controller->noteActivity();
    if (!pressForVideo(point))
        pressAt(point);
}

bool CmfcVemoDlg::pressForVideo(QPoint point)
{
    if (!m_controller || !m_video)
        return false;
    if (m_controller->videoMode()) {
        if (!m_video->videoRect().contains(point))
            m_controller->leaveVideoModeByPress();
        return true;
    }
    if (!m_render || m_video->stopInProgress())
        return false;
    QString file;
    QRect rect;
    m_render->call([&](IrrlichtDevice*) {
        if (!m_animator || !m_wall || !m_animator->focus() ||
            m_animator->isCameraAtRest(point.x(), point.y()) != 2)
            return;
        file = m_wall->fileOf(QString::fromUtf8(m_animator->focus()->getName()));
        rect = m_animator->findPictureRect();
    });
    if (file.isEmpty() || !m_controller->isVideoThumbnail(file))
        return false;
    // The picture's own place on the screen: the photo size once the camera has settled,
    // narrower for a picture of other proportions.
    return m_video->startClipPlayback(vemo::wall::clipOfThumbnail(QString(), file), rect);
}

void CmfcVemoDlg::showEngineView(bool show)
{
    if (m_render) {
        if (show)
            m_render->controlRenderThread(vemo::wall::CRenderThread::Resume);
        m_render->setViewVisible(show);
    }
    m_view->setVisible(show);
}

void CmfcVemoDlg::mousePressEvent(QMouseEvent* event)
{
    // What the hidden engine view leaves uncovered: the video, its controls, the background.
    if (event->button() == Qt::LeftButton)
        onPress(event->position().toPoint());
}

void CmfcVemoDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_controller && m_controller->videoMode() && !m_background.isNull())
        painter.drawImage(rect(), m_background);
    else
        painter.fillRect(rect(), Qt::black);
}

bool CmfcVemoDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && m_render)
        m_render->requestFrame();
    if (watched == m_view && m_render && m_animator) {
        auto* animator = m_animator;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton)
                onPress(e->position().toPoint());
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = e->position().toPoint();
            animator->setCursorPosition(p.x(), p.y());
            if (e->buttons() & Qt::LeftButton)
                m_render->requestFrame(); // a drag pans the wall
            vemo::wall::CursorInputs in;
            in.insideFocus = animator->lastPictureRect().contains(p);
            in.showCursor = m_showCursor;
            m_view->setCursor(vemo::wall::makeCursor(vemo::wall::cursorFor(in)));
            return true;
        }
        case QEvent::MouseButtonRelease:
            m_render->post([this](IrrlichtDevice*) {
                if (m_animator)
                    m_animator->setDragging(false);
            });
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CmfcVemoDlg::handleKeyDown(int qtKey)
{
    if (!m_render)
        return; // no wall to act on
    const CIni ini(settings::kConfigFile);
    switch (vemo::wall::keyAction(
        ini.GetIValue(settings::section::kConfig, settings::key::kControl), qtKey)) {
    case vemo::wall::KeyAction::Exit:
        exitWall();
        break;
    case vemo::wall::KeyAction::PreviousPicture:
        emit previousPictureRequested();
        break;
    case vemo::wall::KeyAction::NextPicture:
        emit nextPictureRequested();
        break;
    case vemo::wall::KeyAction::None:
        break;
    }
}

void CmfcVemoDlg::keyPressEvent(QKeyEvent* event)
{
    handleKeyDown(event->key());
}

void CmfcVemoDlg::showEvent(QShowEvent* event)
{
    if (m_render)
        m_render->controlRenderThread(vemo::wall::CRenderThread::Resume);
    QWidget::showEvent(event);
}

void CmfcVemoDlg::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_render)
        m_render->controlRenderThread(vemo::wall::CRenderThread::Pause);
    // Hiding is the end of the wall.
    if (!m_ending && m_render)
        QMetaObject::invokeMethod(
            this, [this] { OnOK(); }, Qt::QueuedConnection);
}

void CmfcVemoDlg::closeEvent(QCloseEvent* event)
{
    // Guests must not close the kiosk wall: the window system's close request (Alt+F4, a
    // close button) is refused; only the wall's own exits end it.
    if (event->spontaneous() && !m_ending) {
        event->ignore();
        return;
    }
    endRenderThread();
    event->accept();
    QCoreApplication::quit();
}

void CmfcVemoDlg::OnOK()
{
    if (m_ending)
        return;
    m_ending = true;
    close();
}

void CmfcVemoDlg::hideWall()
{
    hide();
    if (platform::ipc::findWindow(QStringLiteral("HideDlg")))
        platform::ipc::postMessage(QStringLiteral("HideDlg"), WM_WALL_HIDDEN, 0, 0);
}

void CmfcVemoDlg::exitWall()
{
    if (platform::ipc::findWindow(QStringLiteral("HideDlg")))
        platform::ipc::postMessage(QStringLiteral("HideDlg"), WM_WALL_HIDDEN, 0, 0);
    OnOK();
}

void CmfcVemoDlg::endRenderThread()
{
    m_ending = true;
    if (m_controller) {
        m_controller->stopLoads();
        m_controller->deleteVideoThumbnails(); // what the wall made goes with it
    }
    if (m_render)
        m_render->controlRenderThread(vemo::wall::CRenderThread::End);
    m_render.reset();
    if (m_endpoint)
        m_endpoint->close();
}
