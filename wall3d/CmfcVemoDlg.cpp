/*
 * Runs the picture wall's window: an engine view drawn by a render thread, and behind it the
 * window's own surface for writing and video. OnInitDialog must come first; it starts the render
 * thread, builds the scene there, then the controller, the writing parts, the video, the toolbar
 * and the message endpoint. Pointer events from view and window meet in pointerEvent and go to
 * m_pointer, which asks for wall actions through the IWallScene methods here; those reach the
 * animator mostly as tasks on the render thread. Closing goes through endRenderThread, and
 * m_ending keeps OnOK from running twice.
 */
#include "CmfcVemoDlg.h"

#include "CAutoSizePrinter.h"
#include "CButtonEx.h"
#include "CImageReviewDlg.h"
#include "CIni.h"
#include "CLocalImageItem.h"
#include "CLocalImageSpider.h"
#include "CPasswordDlg.h"
#include "CPrivateMenu.h"
#include "CRenderContext.h"
#include "CSendMailDlg.h"
#include "CameraAnimator.h"
#include "FrameLog.h"
#include "Ipc.h"
#include "Language.h"
#include "MonitorManager.h"
#include "Paths.h"
#include "PhotoSettings.h"
#include "PictureFile.h"
#include "PictureGuard.h"
#include "Seams.h"
#include "Settings.h"
#include "Sound.h"
#include "StorageTree.h"
#include "TemplatePages.h"
#include "Video.h"
#include "VideoThumbnails.h"
#include "WallInput.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDir>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWindow>

#include <thread>

using namespace irr;

namespace {

const QString kNo3DText = QStringLiteral(
    "未检测到3D支持,请检查显卡驱动等信息!\n请确认已安装OpenGL显卡驱动,可在终端运行glxinfo查看");

// What the guest reads when the writing could not be saved; it stays for the next save.
const QString kSaveFailedText = QStringLiteral("图片未能保存，请稍后再试或联系工作人员。");

// What the operator reads when the wall ends with pages that could not be written back.
const QString kPagesLostText =
    QStringLiteral("以下书写页未能写回磁盘，页上的书写没有保存（请检查磁盘空间）：");

} // namespace

// The engine needs a native child window to draw into, so m_view gets one and Qt's own painting of
// it is switched off. Touch is accepted on both widgets because the window receives the pointer
// itself while the view is hidden.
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
    m_view->setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    for (size_t k = 0; k < m_zoneButtons.size(); ++k) {
        auto* button = new UICONTROL::CButtonEx(this);
        button->setText(QStringLiteral("保存"));
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, k] { saveZoneButton(int(k) + 1); });
        m_zoneButtons[k] = button;
    }
}

CmfcVemoDlg::~CmfcVemoDlg()
{
    // The render thread ends first, since its tasks and callbacks use this object's members; only
    // then do the work copies go.
    endRenderThread();
    if (!m_workCopyFolder.isEmpty())
        QDir(m_workCopyFolder).removeRecursively();
    if (!m_startFolder.isEmpty())
        QDir(m_startFolder).rmdir(QStringLiteral("3Dtemplate")); // only when empty
}

// The render thread calls this through the factory given to it. OpenGL is tried unless the
// environment asks for software; if it was skipped or no OpenGL device can be made, Burning's
// software renderer is the fallback. The result is null when that fails too.
IrrlichtDevice* CmfcVemoDlg::createEngineDevice()
{
    SIrrlichtCreationParameters params;
    params.WindowId = reinterpret_cast<void*>(m_view->winId());
    params.WindowSize = core::dimension2d<u32>(m_viewSize.width(), m_viewSize.height());
    // Pointer input reaches the wall through Qt's events, so the engine must not take it from the
    // window as well.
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

// Returns false when no engine device or scene could be made, after telling the user. The order
// matters: the scene needs the sizes, the controller needs the scene, and the connections made
// later need the controller and m_pointer.
bool CmfcVemoDlg::OnInitDialog()
{
    const CIni ini(settings::kConfigFile);
    m_startFolder = platform::suiteDir();
    m_workCopyFolder = platform::suitePath(QStringLiteral("3DtemplateTemp"));
    platform::makePathOrWarn(m_workCopyFolder);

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

    // The view must be shown and its native handle known to the window system before the render
    // thread opens a device on that handle, so the pending window requests are seen through here.
    show();
    m_view->show();
    m_view->winId();
    QApplication::sync();

    m_render = std::make_unique<vemo::wall::CRenderThread>(m_sceneLock,
                                                           [this] { return createEngineDevice(); });
    m_render->controlRenderThread(vemo::wall::CRenderThread::Create);
    // Decoded here while the render thread makes the device.
    const ScenePictures pictures = loadScenePictures();
    // The call waits for its task, so pictures may be passed by reference. m_wall is tested as
    // well because it is set only if setUpScene has run.
    if (!m_render->waitStarted() ||
        !m_render->call([&](IrrlichtDevice* device) { setUpScene(device, pictures); }) || !m_wall) {
        m_render.reset();
        platform::messageBox({this, QString(), kNo3DText});
        return false;
    }
    // Deletes the wall where its engine objects are used. The animator belongs to the camera, so
    // only the pointer is cleared; the null checks on m_animator in later tasks rely on that.
    m_render->setTeardown([this](IrrlichtDevice*) {
        delete m_wall;
        m_wall = nullptr;
        m_animator = nullptr;
    });
    m_render->setMotionCheck([this] { return m_animator && m_animator->moving(); });
    if (platform::FrameLog::instance().enabled())
        m_render->setFrameObserver([this](vemo::wall::CRenderThread::Frame frame,
                                          std::chrono::steady_clock::time_point at, double drawMs) {
            // A wall frame also tells whether the wall still moves (the next frame is due on
            // time) or rests (the next comes when something changes).
            const bool wall = frame == vemo::wall::CRenderThread::Frame::Wall;
            QByteArray what = (wall ? "wall " : "pause ") + QByteArray::number(drawMs, 'f', 1);
            if (wall)
                what += m_animator && m_animator->moving() ? " 1" : " 0";
            platform::FrameLog::instance().note(at, what.constData());
        });

    vemo::wall::WallController::Parts parts;
    parts.render = m_render.get();
    // Given as functions, not pointers, so that the controller sees null once the teardown has
    // cleared them.
    parts.wall = [this] { return m_wall; };
    parts.animator = [this] { return m_animator; };
    parts.startFolder = m_startFolder;
    parts.storageRoot = storage::rootFromLastPath(
        ini.GetSValue(settings::section::kStoragePath, settings::key::kLastPath), GetLanStr(56));
    parts.photo = m_photoSize;
    parts.screenWidth = m_screenWidth;
    parts.thumbnailRecord = vemo::wall::VideoThumbnails::recordFileFor(m_startFolder);
    m_storageRoot = parts.storageRoot;
    m_controller = std::make_unique<vemo::wall::WallController>(parts);
    // Creates m_writing and m_pointer, on which the handlers below depend, and itself needs
    // m_controller.
    setUpWriting(ini);
    m_controller->setPressHandler([this](QPoint at) {
        m_pointer->pressLikeLast(at);
        m_view->setCursor(vemo::wall::makeCursor(vemo::wall::WallCursor::Arrow));
    });
    connect(m_controller.get(), &vemo::wall::WallController::folderShown, this,
            &CmfcVemoDlg::folderShown);
    connect(m_controller.get(), &vemo::wall::WallController::engineViewShown, this,
            [this] { showEngineView(true); });

    // The video draws in software: an OpenGL player would make Qt rebuild this window's
    // native surface, under the engine's own OpenGL view.
    m_background =
        platform::picture::read(platform::suitePath(QStringLiteral("images/Wall/background.jpg")));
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
    m_pointer->setVideoPress([this](QPoint at) {
        if (!m_video->videoRect().contains(at))
            m_controller->leaveVideoModeByPress();
    });
    m_pointer->setVideoStart([this](const Press& pressed) { return startVideo(pressed); });
    connect(this, &CmfcVemoDlg::previousPictureRequested, m_controller.get(),
            &vemo::wall::WallController::showPreviousPicture);
    connect(this, &CmfcVemoDlg::nextPictureRequested, m_controller.get(),
            &vemo::wall::WallController::showNextPicture);
    // Set on the render thread, where the animator works. From then on a new focus no longer
    // decodes its picture in place, but hands it to the controller with the serial that
    // pictureLoaded compares.
    m_render->call([this](IrrlichtDevice*) {
        m_animator->setPictureLoader([this](unsigned serial, const QString& file, QSize box) {
            m_controller->loadFocusPicture(serial, file, box);
        });
    });
    m_toolbar = new CPrivateMenu(this);
    m_toolbar->OnInitDialog();
    m_toolbar->showTemplateTools(false);
    m_toolbar->show();
    connect(m_controller.get(), &vemo::wall::WallController::templateModeChanged, m_toolbar,
            &CPrivateMenu::showTemplateTools);
    m_controller->setSlideShow(false);
    if (ini.File().readInt(settings::section::kConfig, settings::key::k3DAutoPlay,
                           settings::defaults::kWall3DAutoPlay) != 0)
        m_toolbar->setSlideShowOn();
    // Test runs may tour faster than the settings allow.
    if (const int tourMs = qEnvironmentVariableIntValue("SUITE_WALL_TOUR_MS"); tourMs > 0)
        m_controller->startTourTimerMs(tourMs);
    else
        m_controller->startTourTimer(
            ini.File().readInt(settings::section::kConnect, settings::key::kTimeWritten, 0));

    // Other programs reach the wall by its window title. The handlers are in place before listen
    // opens the endpoint, and the controller already exists for them.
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
        // Hiding ends the wall too, by way of hideEvent; 1 ends it directly, and other ids go to
        // the writing tools.
        if (wParam == kHideCommand)
            hideWall();
        else if (wParam == 1)
            OnOK();
        else
            onCommand(int(wParam));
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

// Decodes files only and touches no engine object, so it may overlap the making of the device. A
// picture that cannot be read stays null, which setUpScene passes on as a missing texture.
CmfcVemoDlg::ScenePictures CmfcVemoDlg::loadScenePictures() const
{
    auto decode = [](const QString& relative, QSize scaleTo) {
        QImage image = vemo::wall::CLocalImageItem::decodeFitted(platform::suitePath(relative), {});
        if (!image.isNull() && !scaleTo.isEmpty() && image.size() != scaleTo)
            image = image.scaled(scaleTo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    };
    return {decode(QStringLiteral("images/Wall/pause.jpg"), {}),
            decode(QStringLiteral("images/Wall/pause2.jpg"), {}),
            decode(QStringLiteral("images/Wall/background.jpg"), m_viewSize)};
}

bool CmfcVemoDlg::setUpScene(IrrlichtDevice* device, const ScenePictures& pictures)
{
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::ISceneManager* smgr = device->getSceneManager();
    auto picture = [&](const QString& relative, const QImage& image) -> video::ITexture* {
        if (image.isNull())
            return nullptr;
        video::IImage* engineImage = CRenderContext::toEngineImage(driver, image);
        if (!engineImage)
            return nullptr;
        video::ITexture* texture =
            driver->addTexture(io::path("wall:") + relative.toUtf8().constData(), engineImage);
        engineImage->drop();
        return texture;
    };
    video::ITexture* pause2 = picture(QStringLiteral("images/Wall/pause2.jpg"), pictures.pause2);
    video::ITexture* pause1 = picture(QStringLiteral("images/Wall/pause.jpg"), pictures.pause1);
    m_wall = new vemo::wall::CWallManager(device, m_screenWidth);
    // The camera starts far back at -2500 and looks at X 200, so the first frames glide in towards
    // depth -700 and X 0, the goals that setZoom(0, true) sets.
    m_camera = smgr->addCameraSceneNode(nullptr, core::vector3df(0, 0, -2500),
                                        core::vector3df(200, 0, 0), 0);
    m_animator = new scene::CameraAnimator(m_wall, device, smgr, device->getTimer()->getTime(),
                                           m_photoSize.width(), m_photoSize.height());
    m_animator->setScreenWidth(m_screenWidth);
    m_animator->setZoom(0.0f, true);
    m_camera->addAnimator(m_animator);
    // addAnimator took its own reference. Dropping ours leaves the camera as the owner, and
    // m_animator stays valid as long as the camera keeps it.
    m_animator->drop();
    m_animator->setSceneLock(&m_sceneLock);
    video::ITexture* background =
        picture(QStringLiteral("images/Wall/background.jpg"), pictures.background);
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
    // The press is carried out later on the render thread, so the animator is tested there, when
    // the task runs, and not here.
    m_render->post([this, point](IrrlichtDevice*) {
        if (!m_animator)
            return;
        m_animator->pressLeftButton(point.x(), point.y());
    });
}

bool CmfcVemoDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Expose events are sent to the QWindow behind the view, which carries this filter too;
    // pointer events are taken only from the view.
    if (event->type() == QEvent::Expose && m_render)
        m_render->requestFrame();
    if (watched == m_view && pointerEvent(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool CmfcVemoDlg::event(QEvent* event)
{
    if (pointerEvent(event))
        return true;
    return QWidget::event(event);
}

// Returns true when the event is used up. Events can arrive while OnInitDialog is still building,
// hence the test for the parts; m_controller and m_writing are made before m_pointer, so its
// presence covers them.
bool CmfcVemoDlg::pointerEvent(QEvent* event)
{
    if (!m_pointer || !m_render || !m_animator)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        // buttons() holds the state after the event: 1 for a left press and for a drag with the
        // left button down, 0 for the left button's release.
        const int flags = (e->buttons() & Qt::LeftButton) ? 1 : 0;
        // With several zones the touch points themselves write; the mouse events the window
        // system makes from them would join two guests' strokes.
        if (e->source() != Qt::MouseEventNotSynthesized && m_writing->zoneCount() > 1)
            return true;
        if (event->type() == QEvent::MouseButtonPress) {
            if (e->button() == Qt::LeftButton)
                m_pointer->onPointerDown(flags, p, 0);
        } else if (event->type() == QEvent::MouseMove) {
            // The position is atomic in the animator, so it can be stored from this thread without
            // the scene lock; while a drag is on, the next frame turns it into a pan.
            m_animator->setCursorPosition(p.x(), p.y());
            if (flags && !m_controller->writingMode())
                m_render->requestFrame(); // a drag pans the wall
            m_pointer->onPointerMove(flags, p, 0, m_controller->nowMs());
            updateCursor(p);
        } else if (e->button() == Qt::LeftButton) {
            m_pointer->onPointerUp(flags, p, 0);
        }
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* e = static_cast<QTouchEvent*>(event);
        // Touch positions are relative to the widget that got the event, so they are mapped to the
        // view, or to the window while the view is hidden.
        const QWidget* target = m_view->isVisible() ? m_view : this;
        for (const QEventPoint& point : e->points()) {
            // The mouse is contact 0; touch points count from 1.
            const quint32 contact = quint32(point.id()) + 1;
            QPoint p = point.position().toPoint();
            if (e->target() && e->target() != target)
                p = target->mapFrom(static_cast<QWidget*>(e->target()), p);
            switch (point.state()) {
            case QEventPoint::Pressed:
                m_pointer->onPointerDown(0, p, contact);
                break;
            case QEventPoint::Updated:
                m_pointer->onPointerMove(1, p, contact, m_controller->nowMs());
                break;
            case QEventPoint::Released:
                m_pointer->onPointerUp(0, p, contact);
                break;
            default:
                break;
            }
        }
        // Qt sends the updates and the end of a touch only to a widget that accepted its
        // beginning.
        event->accept();
        return true;
    }
    default:
        return false;
    }
}

// On the wall the focus rectangle is the one the last frame published, so a pointer move needs no
// task on the render thread. While writing, the page's rectangle from m_pointer counts instead,
// and the window carries the cursor because the view is hidden.
void CmfcVemoDlg::updateCursor(QPoint at)
{
    vemo::wall::CursorInputs in;
    const bool writing = m_controller->writingMode();
    in.insideFocus = writing ? m_pointer->focusedPictureRect().contains(at)
                             : m_animator->lastPictureRect().contains(at);
    in.writingMode = writing;
    in.eraser = m_writing->eraser();
    in.brush = m_writing->brush();
    in.zoneCount = m_writing->zoneCount();
    in.showCursor = m_showCursor;
    const QCursor cursor = vemo::wall::makeCursor(vemo::wall::cursorFor(in));
    (writing ? static_cast<QWidget*>(this) : m_view)->setCursor(cursor);
}

// Refuses while an earlier stop is in progress and for pictures that do not stand for a video.
// Only the playback is requested here: hiding the view and entering video mode wait for
// playbackStarted.
bool CmfcVemoDlg::startVideo(const Press& pressed)
{
    if (!m_video || m_video->stopInProgress() || !m_controller->isVideoThumbnail(pressed.focusName))
        return false;
    // The picture's own place on the screen: the photo size once the camera has settled,
    // narrower for a picture of other proportions.
    return m_video->startClipPlayback(
        vemo::wall::clipOfThumbnail(m_controller->currentFolder(), pressed.focusName),
        pressed.pictureRect);
}

void CmfcVemoDlg::paintEvent(QPaintEvent* event)
{
    if (m_controller && m_controller->videoMode() && !m_background.isNull()) {
        QPainter(this).drawImage(rect(), m_background); // around the video
        return;
    }
    if (!m_controller || !m_controller->writingMode() || !m_writing)
        return QWidget::paintEvent(event);
    const auto start = std::chrono::steady_clock::now();
    QPainter p(this);
    // Surface and window share one coordinate system, so the dirty rectangle is both source and
    // destination and only that part is copied. The painter is ended before the clock is read, so
    // the time includes finishing the drawing.
    p.drawImage(event->rect().topLeft(), m_writing->surface(), event->rect());
    p.end();
    const auto took = std::chrono::steady_clock::now() - start;
    m_pointer->setPaintDurationMs(
        int(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

// Needs m_controller, m_photoSize and m_viewSize. m_writing is made first, because m_pointer works
// on it and on the controller; the callbacks in view let the pointer act on this window without
// knowing its class.
void CmfcVemoDlg::setUpWriting(const CIni& ini)
{
    vemo::wall::WritingWall::Setup setup;
    setup.photo = m_photoSize;
    setup.client = m_viewSize;
    setup.folders = vemo::wall::WritingFolders::below(m_startFolder);
    setup.folders.work = m_workCopyFolder;
    // The digitizer's points; SUITE_TOUCH_POINTS stands in for one on machines without.
    int points = qEnvironmentVariableIntValue("SUITE_TOUCH_POINTS");
    // Without a positive override the touch screen with the most points decides: screens with 2
    // and 10 give 10, no touch screen gives 0.
    if (points <= 0)
        for (const QInputDevice* device : QInputDevice::devices())
            if (device->type() == QInputDevice::DeviceType::TouchScreen)
                points =
                    std::max(points, static_cast<const QPointingDevice*>(device)->maximumPoints());
    setup.zoneCount = vemo::wall::zoneCount(
        unsigned(points), ini.File().readInt(settings::section::kConfig, settings::key::kMaxZone,
                                             settings::defaults::kWallMaxZone));
    setup.zoneRule = ini.File().readInt(settings::section::kConfig, settings::key::kMulSceen,
                                        settings::defaults::kWallMulSceen);
    setup.screenWidth = m_screenWidth;
    m_writing = std::make_unique<vemo::wall::WritingWall>(setup);

    vemo::wall::WallPointer::View view;
    view.repaint = [this](const QRect& rect) { update(rect); };
    view.showZoneButtons = [this](const vemo::wall::ZoneRects& zones, int count) {
        // Each button is placed, but only the first count are shown. bottom() is inclusive, hence
        // the + 1: with bottom() at 1079 and a button of, say, 100 pixels, the top is 980 and the
        // button ends flush with the zone.
        for (int k = 0; k < int(m_zoneButtons.size()); ++k) {
            const QRect& zone = zones[size_t(k)];
            m_zoneButtons[size_t(k)]->setGeometry(
                zone.left(), zone.bottom() + 1 - vemo::wall::WallPointer::kZoneButtonPx,
                vemo::wall::WallPointer::kZoneButtonPx, vemo::wall::WallPointer::kZoneButtonPx);
            m_zoneButtons[size_t(k)]->setVisible(k < count);
            m_zoneButtons[size_t(k)]->raise();
        }
    };
    view.hideZoneButtons = [this] {
        for (auto* button : m_zoneButtons)
            button->hide();
    };
    view.playVoiceNote = [](const QString& note) { platform::sound().play(note); };
    view.screenWidth = [this] { return m_screenWidth; };
    view.pageNotWritten = [this](const QString& failure) {
        qWarning("the page could not be written back: %s", qUtf8Printable(failure));
        platform::messageBox({this, QStringLiteral("Tips"), kSaveFailedText});
    };
    vemo::wall::IWallScene& scene = *this;
    m_pointer = std::make_unique<vemo::wall::WallPointer>(scene, *m_controller, *m_writing, view);
    connect(m_controller.get(), &vemo::wall::WallController::writingModeLeft, this,
            [this] { m_pointer->writingLeftElsewhere(); });
    // Pages still waiting are written when a new folder's load is about to begin. Failures are
    // only logged here, without a message box over the running wall.
    connect(m_controller.get(), &vemo::wall::WallController::folderLoadStarting, this,
            [this] { writeBackWaitingPages(false); });
    const QString save = platform::suitePath(QStringLiteral("images/3D/save.jpg"));
    if (QFileInfo::exists(save))
        for (auto* button : m_zoneButtons) {
            button->resize(vemo::wall::WallPointer::kZoneButtonPx,
                           vemo::wall::WallPointer::kZoneButtonPx);
            button->normalPicture().setImage(pictures::decode(save).scaled(
                button->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    vemo::wall::normalizeTemplateBackgrounds(m_startFolder, m_photoSize);
    m_controller->setTemplateFeedHandler([this] {
        vemo::wall::normalizeTemplateBackgrounds(m_startFolder, m_photoSize);
        // The driver's first read-back of a frame and the frames' memory cost much on first
        // use: paid now, while the pages arrive, not at the first guest's press.
        m_render->post([this](IrrlichtDevice* device) {
            // createScreenShot may return null, which only skips the warm-up. One shot is copied
            // into each frame, so the buffers get their memory now; the shot is the caller's to
            // drop.
            if (video::IImage* shot = device->getVideoDriver()->createScreenShot()) {
                for (QImage& frame : m_frames)
                    CRenderContext::fromEngineImage(shot, frame);
                shot->drop();
            }
        });
    });
}

// Limits saving to one zone's strip for the length of this call. The rectangle is reset whether or
// not the save succeeded, so that later saves are not confined to the zone.
void CmfcVemoDlg::saveZoneButton(int zone)
{
    if (!m_writing)
        return;
    m_writing->setWritingRect(
        vemo::wall::zoneStrip(zone, m_writing->zoneWidths(), m_photoSize.height()));
    savePicture();
    m_writing->resetWritingRect();
}

// Saves the writing on the focused picture below the storage root. Returns false without a focus,
// without a root, when there is no result, or on an error. The guest is told of an error, and of a
// missing root only if zoneBits is not 0.
bool CmfcVemoDlg::savePicture()
{
    if (!m_writing)
        return false;
    const QString name = focusName();
    if (name.isEmpty())
        return false;
    if (m_storageRoot.isEmpty()) {
        // Without a storage folder the save would land below the working directory.
        if (m_writing->zoneBits() != 0)
            platform::messageBox(
                {this, QStringLiteral("Tips"), QStringLiteral("未设置存储路径,无法保存图片")});
        return false;
    }
    const auto saved =
        m_writing->savePicture(name, m_storageRoot, platform::seams().clock->now(), &m_recorder);
    if (!saved)
        return false;
    // A result is present even for a failed write; its error text tells the two apart. The record
    // button and the sound change only once the save has succeeded.
    if (!saved->error.isEmpty()) {
        qWarning("the writing could not be saved: %s", qUtf8Printable(saved->error));
        platform::messageBox({this, QStringLiteral("Tips"), kSaveFailedText});
        return false;
    }
    if (m_toolbar)
        m_toolbar->setSkin(CPrivateMenu::kRecord, false);
    CWave::Play(QStringLiteral("Sound/3Dsave.wav"));
    return true;
}

// Answering no to keeping the pages deletes their folder and also drops the waiting ones; without
// the second step the write-back in OnOK would still have them to write.
void CmfcVemoDlg::onToolbarExit()
{
    if (m_controller && m_controller->currentFolder().contains(QLatin1String("3Dtemplate"))) {
        const platform::MsgAnswer keep = platform::messageBox(
            {this, QStringLiteral("Tips"), QStringLiteral("是否需要下次继续书写"),
             platform::MsgIcon::None, platform::MsgButtons::YesNo});
        if (keep == platform::MsgAnswer::No) {
            QDir(m_writing->folders().pages).removeRecursively(); // blank pages next time
            m_writing->forgetWaitingPages();
        }
    }
    if (m_toolbar)
        m_toolbar->hide();
    exitWall();
}

void CmfcVemoDlg::deleteWithPassword()
{
    CPasswordDlg dialog(CPasswordDlg::configuredPassword(), this);
    dialog.exec();
    if (dialog.accepted() && m_controller)
        m_controller->deleteFocusedPhoto();
}

void CmfcVemoDlg::choosePen(bool brush)
{
    m_writing->setBrush(brush);
    m_writing->setEraser(false);
}

void CmfcVemoDlg::chooseEraser()
{
    m_writing->setEraser(true);
}

void CmfcVemoDlg::setPenWidth(int width)
{
    m_writing->setPenWidthFactor(double(width));
}

void CmfcVemoDlg::pickPenColour()
{
    const QColor colour = QColorDialog::getColor(m_writing->penColour(), this);
    if (colour.isValid())
        m_writing->setPenColour(colour);
}

// Opens the focused page for writing again. An empty rectangle also has left() 0, so without a
// page on the screen nothing happens.
void CmfcVemoDlg::reSign()
{
    const QString name = focusName();
    const QRect page = m_pointer->focusedPictureRect();
    if (name.isEmpty() || page.left() == 0)
        return;
    pauseRendering();
    m_controller->setWritingFlag(true);
    const auto& folders = m_writing->folders();
    // The work copy is preferred and put back over the page in the pages folder. QFile::copy does
    // not overwrite, hence the remove; when the page itself is the source, removing it would lose
    // it, hence the comparison.
    QString source = folders.work + QLatin1Char('/') + name;
    if (!QFileInfo::exists(source))
        source = folders.pages + QLatin1Char('/') + name;
    const QString target = folders.pages + QLatin1Char('/') + name;
    if (source != target) {
        QFile::remove(target);
        QFile::copy(source, target);
    }
    m_writing->composeTemplatePicture(name);
    m_writing->drawOnPage(source);
    update();
    m_view->hide();
}

void CmfcVemoDlg::startRecording()
{
    if (m_recorder.StartRecord(this) && m_toolbar)
        m_toolbar->setSkin(CPrivateMenu::kRecord, true);
}

void CmfcVemoDlg::mailPictures()
{
    CImageReviewDlg picker(this);
    picker.setFolder(m_writing->folders().pages);
    if (picker.exec() != QDialog::Accepted)
        return;
    if (picker.chosenPaths().isEmpty()) {
        platform::messageBox(
            {this, QStringLiteral("Tips"), QStringLiteral("没有选择需要发送的图片")});
        return;
    }
    DlgSendMailEx(picker.chosenPaths(), this);
}

void CmfcVemoDlg::printPictures()
{
    CImageReviewDlg picker(this);
    picker.setFolder(m_writing->folders().pages);
    if (picker.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = picker.chosenPaths();
    if (chosen.isEmpty()) {
        platform::messageBox(
            {this, QStringLiteral("Tips"), QStringLiteral("没有选择需要打印的图片")});
        return;
    }
    // The printer and the fit-or-stretch answer are chosen once for the wall's run.
    if (!m_printer)
        m_printer = std::make_unique<CAutoSizePrinter>(99);
    if (m_printer->IsNullPrinter()) {
        if (!m_printer->ChoosePrinter(this))
            return;
        m_printFit =
            platform::messageBox({this, GetLanStr(7), GetLanStr(6), platform::MsgIcon::Warning,
                                  platform::MsgButtons::YesNo}) == platform::MsgAnswer::Yes;
    }
    CAutoSizePrinter& printer = *m_printer;
    for (const QString& path : chosen) {
        if (path.isEmpty()) {
            platform::messageBox({this, GetLanStr(9), GetLanStr(8)});
            return;
        }
        if (!printer.StartDocW())
            continue; // this picture is skipped
        // A picture that fails to decode draws nothing, but the job has been opened by then and is
        // still ended.
        const QImage picture = pictures::decode(path);
        if (QPainter* painter = printer.GetGraphics(); painter && !picture.isNull())
            painter->drawImage(vemo::wall::printFitRect(picture.size(),
                                                        {printer.m_pageWidth, printer.m_pageHeight},
                                                        m_printFit),
                               picture);
        printer.EndPage();
        printer.EndDoc();
    }
}

// Saves the present page, copies the matching blank to an unused name in the pages folder and adds
// that copy to the wall. Does nothing without a focus, since the blank's name is derived from the
// focused page's name.
void CmfcVemoDlg::newPage()
{
    const QString name = focusName();
    if (name.isEmpty())
        return;
    savePicture();
    const QString base = vemo::wall::blankPageName(name);
    const auto& folders = m_writing->folders();
    const QString path = vemo::wall::makeUniqueName(folders.pages, base);
    QFile::remove(path);
    QFile::copy(folders.blank + QLatin1Char('/') + base, path);
    m_controller->addPicture(QFileInfo(path).fileName());
    m_controller->startArrivalTimer();
}

void CmfcVemoDlg::onCommand(int id)
{
    if (!m_writing)
        return;
    if (id == kEraserOnCommand)
        m_writing->setEraser(true);
    else if (id == kEraserOffCommand || id == kPenCommand)
        m_writing->setEraser(false);
}

// IWallScene

vemo::wall::IWallScene::Press CmfcVemoDlg::press(QPoint at, bool frameIfSettled)
{
    Press out;
    if (!m_render)
        return out;
    // The call waits, so the task may fill out by reference. rest describes the wall before the
    // press: at 2 the camera is settled on the focus and the press is left to the caller, along
    // with the page's rectangle; otherwise the animator gets it and may change the focus. The
    // focus is read last, so it is the one after the press.
    m_render->call([&](IrrlichtDevice* device) {
        if (!m_animator)
            return;
        out.rest = m_animator->isCameraAtRest(at.x(), at.y());
        if (out.rest == 2) {
            out.pictureRect = m_animator->findPictureRect();
            out.fitState = m_animator->fitState();
            if (frameIfSettled) {
                // What the wall shows around the page: the engine's last frame, not the screen.
                video::IVideoDriver* driver = device->getVideoDriver();
                if (video::IImage* shot = driver->createScreenShot()) {
                    // The frames are used in turn, wrapping at the end of m_frames, so their
                    // memory can be reused. Assigning a QImage shares its pixels, so filling
                    // around copies none.
                    QImage& frame = m_frames[m_nextFrame];
                    m_nextFrame = (m_nextFrame + 1) % m_frames.size();
                    CRenderContext::fromEngineImage(shot, frame);
                    out.around = frame;
                    shot->drop();
                }
            }
        } else {
            m_animator->pressLeftButton(at.x(), at.y());
        }
        if (scene::ISceneNode* focus = m_animator->focus()) {
            out.focused = true;
            out.focusName = QString::fromUtf8(focus->getName());
        }
    });
    // A settled wall draws no frames, and the animator moves only within one, so a new goal needs
    // this request to get going.
    m_render->requestFrame();
    return out;
}

void CmfcVemoDlg::pauseRendering()
{
    std::lock_guard<std::recursive_mutex> lock(m_sceneLock);
    m_render->controlRenderThread(vemo::wall::CRenderThread::Pause);
}

void CmfcVemoDlg::resumeRendering()
{
    m_render->controlRenderThread(vemo::wall::CRenderThread::Resume);
}

void CmfcVemoDlg::showEngineView(bool shown)
{
    if (m_render)
        m_render->setViewVisible(shown); // hidden: the render thread idles
    m_view->setVisible(shown);
    if (!shown)
        update();
}

// The point lies far above the view, so the press is meant to meet no cube: the animator then
// drops the focus and heads for the overview. As with a press on the screen, OnEvent also begins a
// drag at x.
void CmfcVemoDlg::unfocus(int x)
{
    pressAt(QPoint(x, -2000));
}

void CmfcVemoDlg::setDragging(bool on)
{
    m_render->post([this, on](IrrlichtDevice*) {
        if (m_animator)
            m_animator->setDragging(on);
    });
}

void CmfcVemoDlg::refreshPicture(const QString& nodeName)
{
    m_controller->refreshPicture(nodeName);
}

// Waits for the render thread. The name is empty without a render thread, an animator or a focus,
// which the callers here take as nothing to act on.
QString CmfcVemoDlg::focusName()
{
    QString name;
    if (m_render)
        m_render->call([&](IrrlichtDevice*) {
            if (m_animator && m_animator->focus())
                name = QString::fromUtf8(m_animator->focus()->getName());
        });
    return name;
}

void CmfcVemoDlg::handleKeyDown(int qtKey)
{
    if (!m_render)
        return; // no wall to act on
    const CIni ini(settings::kConfigFile);
    switch (vemo::wall::keyAction(
        ini.GetIValue(settings::section::kConfig, settings::key::kControl), qtKey)) {
    case vemo::wall::KeyAction::Exit:
        onToolbarExit();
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
    // The first show comes before m_render exists; later ones undo the pause made in hideEvent.
    if (m_render)
        m_render->controlRenderThread(vemo::wall::CRenderThread::Resume);
    QWidget::showEvent(event);
}

// OnOK is queued so that closing does not run inside the hiding, and so that hideWall can still
// send its message first. When the wall is already ending, m_ending keeps the hiding caused by
// close from queuing it again.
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
    // The render thread ends while the native view it draws into still exists; quit then ends the
    // event loop in which the wall runs.
    endRenderThread();
    event->accept();
    QCoreApplication::quit();
}

void CmfcVemoDlg::OnOK()
{
    if (m_ending)
        return;
    // Set before the write-back, because its message box runs an event loop in which a second OnOK
    // could arrive. The pages are written before close stops the controller's loads and the render
    // thread.
    m_ending = true;
    writeBackWaitingPages(true);
    close();
}

void CmfcVemoDlg::writeBackWaitingPages(bool ending)
{
    if (!m_writing)
        return;
    const QStringList failures = m_writing->writeBackWaitingPages();
    for (const QString& failure : failures)
        qWarning("the page could not be written back: %s", qUtf8Printable(failure));
    if (ending && !failures.isEmpty())
        platform::messageBox(
            {this, QStringLiteral("Tips"),
             kPagesLostText + QLatin1Char('\n') + failures.join(QLatin1Char('\n'))});
}

// The other window is told only if it is running. hide has already queued OnOK through hideEvent,
// so the wall ends after this message has been posted.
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

// Called from closeEvent and again from the destructor; the second time m_render is null and its
// part is skipped. Loads are stopped first, so that no decoded picture is handed to a thread that
// is ending. After the reset, methods that test m_render leave the wall alone.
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
