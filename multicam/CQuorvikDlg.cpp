/*
 * Runs the full-screen two-camera window: a press freezes a view after a countdown, dragging the
 * frozen picture away saves it and flies it into a picture wall, and another button posts it to a
 * microblog through an embedded browser. Three screen-sized images carry the drawing: the
 * background, the back buffer that is painted, and a clean copy that erases whatever moves. The
 * flight is a chain of timers whose handlers start the next stage, while a busy flag keeps the
 * view from being used. Answers from the web are matched to the current guest by an authorization
 * number.
 */
#include "CQuorvikDlg.h"

#include "CAboutDlg.h"
#include "ImageEncoders.h"
#include "ListFilesRecursive.h"
#include "Paths.h"
#include "PictureGuard.h"
#include "SafeWrite.h"
#include "Seams.h"
#include "Settings.h"
#include "Sound.h"
#include "StorageTree.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryFile>

#include <cstring>

namespace {

const QString kSnapshotFace = QStringLiteral("images/Quorvik/Snapshot.png");
const QString kReSnapshotFace = QStringLiteral("images/Quorvik/ReSnapshot.png");
const QString kMicroblogFace = QStringLiteral("images/Quorvik/Wblog.png");
const QString kBackground = QStringLiteral("images/Quorvik/Background.jpg");
const QString kSnapshots = QStringLiteral("Snapshots");
const QString kCountdownSound = QStringLiteral("Sound/delaySound.wav");
const QString kShutterSound = QStringLiteral("Sound/cap.wav");
const QString kSaveSound = QStringLiteral("Sound/save.wav");
const QString kTemporaryPicture[multicam::kViews] = {QStringLiteral("Snapshots/TmpLeft.png"),
                                                     QStringLiteral("Snapshots/TmpRight.png")};
constexpr int kTemporaryPngLevel = 1;
// Bounds the names tried for one stem: they run from stem.jpg through stem_2.jpg to stem_1000.jpg,
// then the write gives up.
constexpr int kMaxSameSecond = 1000;

// Copies `rect` of `from` into `to` at the same place (both RGB32 of one size).
void CopyRect(QImage& to, const QImage& from, const QRect& rect)
{
    // A dragged picture may lie partly off the screen, and raw row copies need a rectangle inside
    // both images. A rectangle with x from -100 to 99 is cut to 0 to 99, so 100 pixels or 400
    // bytes are copied per row.
    const QRect r = rect.intersected(to.rect()).intersected(from.rect());
    if (r.isEmpty())
        return;
    const size_t bytes = size_t(r.width()) * 4;
    // QRect::bottom() is the last row inside the rectangle, hence the inclusive comparison.
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memcpy(to.scanLine(y) + size_t(r.left()) * 4,
                    from.constScanLine(y) + size_t(r.left()) * 4, bytes);
}

// Writes `bytes` through a temporary file in `tempFolder` to the first name of `stem` + ".jpg",
// `stem` + "_2.jpg", ... that is free; never replaces a file. The path taken, or empty with
// `error` set.
QString WriteNewPicture(const QString& tempFolder, const QString& stem, const QByteArray& bytes,
                        QString& error)
{
    if (bytes.isEmpty()) {
        error = QStringLiteral("encoder failed");
        return {};
    }
    // Auto-remove stays on until a final name is taken, so each failing return below also deletes
    // the temporary file.
    QTemporaryFile tmp(tempFolder + QStringLiteral("/.snapshot.XXXXXX.part"));
    if (!platform::openUnbuffered(tmp, error) || !platform::writeAll(tmp, bytes, error))
        return {};
    // QTemporaryFile creates a file that only its owner can access; the finished picture is to be
    // readable by others too.
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther);
    for (int n = 1; n <= kMaxSameSecond; ++n) {
        const QString path =
            n == 1 ? stem + QStringLiteral(".jpg") : QStringLiteral("%1_%2.jpg").arg(stem).arg(n);
        if (QFileInfo::exists(path))
            continue;
        // Renamed while open: this rename never replaces an existing file.
        if (tmp.rename(path)) {
            tmp.setAutoRemove(false);
            return path;
        }
        // The rename failed although the name is still free, so the cause is no collision and
        // another number would not help. If the name exists by now, someone took it after the
        // first test and the loop tries the next.
        if (!QFileInfo::exists(path)) {
            error = tmp.errorString();
            return {};
        }
    }
    error = QStringLiteral("too many pictures in one second");
    return {};
}

} // namespace

// An empty camera factory, which is what the application passes, selects the platform's camera. An
// empty browser factory leaves m_browser null, and the microblog button then starts no
// authorization.
CQuorvikDlg::CQuorvikDlg(CameraFactory cameras, platform::WebBrowserFactory browser,
                         QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint),
      m_cameraFactory(cameras ? std::move(cameras) : CameraFactory(&platform::makeCamera)),
      m_http(std::make_unique<platform::HttpWorker>())
{
    setWindowTitle(QStringLiteral("Quorvik"));
    // Qt then does not clear the window before painting, which paintEvent relies on when it leaves
    // out the live views.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (browser) {
        m_browser = browser(this);
        m_browser->setHandlers({[this](const QUrl& url) { return OnBeforeNavigate2(url); },
                                [this](const QUrl& url) { OnDocumentComplete(url); }});
    }
    OnInitDialog();
}

CQuorvikDlg::~CQuorvikDlg()
{
    for (auto& [id, timer] : m_timers)
        timer.stop();
    // The capture threads end before the window they paint into.
    for (auto& camera : m_cameras)
        camera.reset();
}

QString CQuorvikDlg::ExePath(const QString& relative) const
{
    return platform::suitePath(relative);
}

// The order matters: the layout needs the settings and the screen size, ComposeScreen needs the
// loaded faces and the background, StartCameras needs the view rectangles, and the scroll timer
// comes last because its handler uses m_wall.
void CQuorvikDlg::OnInitDialog()
{
    m_settings = multicam::ReadSettings(ExePath(settings::kConfigFile));
    const QRect primary = platform::seams().monitors->screens().value(0, QRect(0, 0, 1920, 1080));
    m_screen = primary.size();
    setGeometry(primary);
    m_layout = multicam::ComputeLayout(m_screen, m_settings);

    for (int v = 0; v < multicam::kViews; ++v) {
        m_snapshotFace[size_t(v)].LoadFromFile(ExePath(kSnapshotFace));
        m_microblogFace[size_t(v)].LoadFromFile(ExePath(kMicroblogFace));
        m_state[size_t(v)].temporaryFile = ExePath(kTemporaryPicture[v]);
    }

    m_backBuffer = QImage(m_screen, QImage::Format_RGB32);
    m_background = QImage(m_screen, QImage::Format_RGB32);
    m_cleanCopy = QImage(m_screen, QImage::Format_RGB32);
    // Black remains as the background when the picture cannot be read.
    m_background.fill(Qt::black);
    const QImage picture = platform::picture::read(ExePath(kBackground));
    if (!picture.isNull()) {
        QPainter p(&m_background);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(m_background.rect(), picture);
    }

    // An empty rectangle keeps the browser out of sight until OnRequestToken gives it the area of
    // a view.
    if (m_browser)
        m_browser->setGeometry(QRect());
    m_microblog = microblog::ReadConfig(ExePath(QString::fromLatin1(microblog::kConfigFile)));

    ComposeScreen();
    StartCameras();
    // The null rectangle copies the whole screen. This gives m_cleanCopy its first content, since
    // a QImage made from a size and a format starts with undefined pixels.
    SaveToCleanCopy(QRect());
    update();

    m_wall =
        std::make_unique<PictureWall>(multicam::ComputeWall(m_screen, m_layout, m_settings.rows));
    LoadTodayPictures();
    SetTimer(kWallScrollTimer, kWallScrollMs);
}

void CQuorvikDlg::ComposeScreen()
{
    m_backBuffer = m_background.copy();
    QPainter p(&m_backBuffer);
    for (int v = 0; v < multicam::kViews; ++v) {
        m_snapshotFace[size_t(v)].Draw(&p, m_layout.snapshot[size_t(v)], Qt::black);
        m_microblogFace[size_t(v)].Draw(&p, m_layout.microblog[size_t(v)], Qt::black);
    }
}

void CQuorvikDlg::StartCameras()
{
    // The capture objects are made before one is opened, because the first of them supplies the
    // device count that DeviceForView needs.
    for (auto& camera : m_cameras)
        camera = std::make_unique<CCameraCapture>(CaptureVariant::Multicam, m_cameraFactory());
    const int count = m_cameras[0]->GetDeviceCount();
    for (int v = 0; v < multicam::kViews; ++v) {
        const int device = multicam::DeviceForView(v, m_settings.switchCameras != 0, count);
        // A negative index means there is no device for this view. It is passed over without a
        // message, unlike a device that is there but fails to open.
        if (device < 0)
            continue;
        CCameraCapture& camera = *m_cameras[size_t(v)];
        m_deviceIndex[size_t(v)] = device;
        camera.SetOwnerWindow(this);
        camera.m_owner = &m_frozenFlags;
        camera.SetDevice(device);
        const QRect view = m_layout.view[size_t(v)];
        camera.m_viewX = view.x();
        camera.m_viewY = view.y();
        camera.m_viewW = view.width();
        camera.m_viewH = view.height();
        m_cameraOpen[size_t(v)] = camera.Open();
        if (!m_cameraOpen[size_t(v)]) {
            // A camera that cannot stream is said so, not left as an empty view.
            const QString reason = camera.kit().errorText(device);
            qWarning("camera %d: %s", device, qUtf8Printable(reason));
            platform::MsgBox box;
            box.owner = this;
            box.caption = QStringLiteral("Tips");
            box.text = QStringLiteral("摄像头 %1 无法启动。\n%2")
                           .arg(camera.GetDeviceName(device), reason);
            box.icon = platform::MsgIcon::Warning;
            platform::messageBox(box);
        }
    }
}

// Frozen flags are kept by camera device, not by view, so the view is translated through
// m_deviceIndex: if view 0 was given device 1, flag 1 is read. A view out of range counts as not
// frozen.
bool CQuorvikDlg::IsFrozen(int view) const
{
    return view >= 0 && view < multicam::kViews &&
           m_frozenFlags.IsFrozen(m_deviceIndex[size_t(view)]);
}

void CQuorvikDlg::SetFrozen(int view, bool frozen)
{
    m_frozenFlags.SetFrozen(m_deviceIndex[size_t(view)], frozen);
}

// Live means that the capture object itself paints the view. A view that is closed, frozen or
// still without a frame is painted from the back buffer instead.
bool CQuorvikDlg::IsLive(int view) const
{
    return m_cameraOpen[size_t(view)] && !IsFrozen(view) &&
           m_cameras[size_t(view)]->isShowingFrame();
}

// Takes the part before the first slash of the path under which a picture would be saved now, so
// "day/name.jpg" gives "day" and the folder cannot differ from the one SaveSignIn writes to.
QString CQuorvikDlg::TodayFolder() const
{
    const QString day =
        storage::snapshotRelativePath(platform::seams().clock->now()).section(u'/', 0, 0);
    return ExePath(kSnapshots) + u'/' + day;
}

// A null rectangle stands for the whole buffer. Whatever the buffer shows there at this moment is
// what later erasing brings back.
void CQuorvikDlg::SaveToCleanCopy(const QRect& rect)
{
    CopyRect(m_cleanCopy, m_backBuffer, rect.isNull() ? m_backBuffer.rect() : rect);
}

// Unlike in SaveToCleanCopy, a null rectangle copies nothing here. Only the buffer changes; the
// caller has to call update() for the screen.
void CQuorvikDlg::RestoreFromCleanCopy(const QRect& rect)
{
    CopyRect(m_backBuffer, m_cleanCopy, rect);
}

void CQuorvikDlg::PlayWaveFile(const QString& path)
{
    if (QFileInfo::exists(path))
        platform::sound().play(path);
}

// Starting a QBasicTimer that is running restarts its interval. It repeats until it is stopped, so
// handlers meant to run once, such as OnCountdownEnd and OnRestOver, have to kill their own timer.
void CQuorvikDlg::SetTimer(int id, int ms)
{
    m_timers[id].start(ms, this);
}

void CQuorvikDlg::KillTimer(int id)
{
    const auto it = m_timers.find(id);
    // The entry is stopped but stays in the map, so the loop in timerEvent is not disturbed when a
    // handler kills the timer it was called for.
    if (it != m_timers.end())
        it->second.stop();
}

bool CQuorvikDlg::IsTimerRunning(int id) const
{
    const auto it = m_timers.find(id);
    return it != m_timers.end() && it->second.isActive();
}

void CQuorvikDlg::timerEvent(QTimerEvent* event)
{
    for (const auto& [id, timer] : m_timers) {
        // A stopped QBasicTimer has the number 0 and so matches no event.
        if (timer.timerId() == event->timerId()) {
            OnTimer(id);
            return;
        }
    }
    QDialog::timerEvent(event);
}

void CQuorvikDlg::OnTimer(int id)
{
    switch (id) {
    case kWallScrollTimer:
        if (m_wall->Scroll(m_backBuffer, m_background))
            update(m_wall->Geometry().wall);
        break;
    // Timers that belong to a view have the view number added to their base id, and subtracting
    // the base gives the view back: kShrinkTimer + 1 steps view 1.
    case kShrinkTimer:
    case kShrinkTimer + 1:
        StepIntoWall(id - kShrinkTimer);
        break;
    case kFlightTimer:
    case kFlightTimer + 1:
        StepToCentre(id - kFlightTimer);
        break;
    case kRestTimer:
    case kRestTimer + 1:
        OnRestOver(id - kRestTimer);
        break;
    case kCountdownTimer:
        OnCountdownEnd();
        break;
    default:
        break;
    }
}

void CQuorvikDlg::paintEvent(QPaintEvent* event)
{
    // Live views were painted by their capture objects just before.
    QRegion region = event->region();
    // Without this cut, old pixels of the back buffer would cover the camera frame.
    for (int v = 0; v < multicam::kViews; ++v) {
        if (IsLive(v))
            region -= m_layout.view[size_t(v)];
    }
    QPainter p(this);
    // The buffer and the window share coordinates, so a rectangle is read from the same place it
    // is drawn to.
    for (const QRect& r : region)
        p.drawImage(r.topLeft(), m_backBuffer, r);
}

void CQuorvikDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    QDialog::mousePressEvent(event);
}

void CQuorvikDlg::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event->position().toPoint());
    QDialog::mouseMoveEvent(event);
}

void CQuorvikDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        OnLButtonUp(event->position().toPoint());
    QDialog::mouseReleaseEvent(event);
}

void CQuorvikDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept(); // neither ends the window nor presses anything
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        // Goes to QWidget and not to QDialog, whose own handler would act on Enter and Escape.
        QWidget::keyPressEvent(event);
    }
}

void CQuorvikDlg::contextMenuEvent(QContextMenuEvent* event)
{
    SystemMenu()->exec(event->globalPos());
}

QMenu* CQuorvikDlg::SystemMenu()
{
    // Built on first use and kept; the dialog owns it as its parent.
    if (!m_systemMenu) {
        m_systemMenu = new QMenu(this);
        m_systemMenu->addAction(QStringLiteral("&About Quorvik..."), this, [this] {
            CAboutDlg about(this);
            about.exec();
        });
    }
    return m_systemMenu;
}

void CQuorvikDlg::OnLButtonDown(QPoint point)
{
    // The views are tested before the buttons, so a view gets the press where the two overlap.
    for (int v = 0; v < multicam::kViews; ++v) {
        if (m_layout.view[size_t(v)].contains(point)) {
            ViewState& s = m_state[size_t(v)];
            m_activeView = v;
            // Recorded whatever state the view is in; OnMouseMove decides whether there is a
            // frozen picture to move.
            s.dragging = true;
            s.dragStart = point;
            return;
        }
    }
    for (int v = 0; v < multicam::kViews; ++v) {
        if (m_layout.snapshot[size_t(v)].contains(point)) {
            // The view becomes active even if the press is then ignored, and the countdown acts on
            // the active view: a press on the button of view 1 during a countdown begun at view 0
            // makes view 1 the one that freezes.
            m_activeView = v;
            if (m_countdown || IsBusy(v))
                return;
            // Releasing a frozen view happens at once; only freezing waits for the countdown.
            if (IsFrozen(v)) {
                ToggleSnapshot(v);
                return;
            }
            SetTimer(kCountdownTimer, kCountdownMs);
            m_countdown = true;
            PlayWaveFile(ExePath(kCountdownSound));
            return;
        }
    }
    for (int v = 0; v < multicam::kViews; ++v) {
        if (m_layout.microblog[size_t(v)].contains(point)) {
            m_activeView = v;
            OnMicroblogButton(v);
            return;
        }
    }
}

void CQuorvikDlg::OnCountdownEnd()
{
    KillTimer(kCountdownTimer);
    // Only a live, idle view freezes; the view pressed last may have been frozen or busy
    // meanwhile.
    const int v = m_activeView;
    if (v >= 0 && v < multicam::kViews && !IsFrozen(v) && !IsBusy(v))
        ToggleSnapshot(v);
    m_countdown = false;
}

// Freezes a live view or releases a frozen one. Freezing takes one frame, writes it to the
// temporary file for a later microblog post and puts it into both buffers; releasing gives up the
// browser if this view holds it. A busy view, or one without a frame, is left as it is, button
// included.
void CQuorvikDlg::ToggleSnapshot(int view)
{
    ViewState& s = m_state[size_t(view)];
    if (s.busy)
        return;
    const bool freeze = !IsFrozen(view);
    if (freeze) {
        CCameraCapture& camera = *m_cameras[size_t(view)];
        // Without a frame there is nothing to freeze, and no picture to drag.
        if (!m_cameraOpen[size_t(view)] || !camera.hasFrame())
            return;
        QImage frame;
        camera.ToImage(frame);
        if (frame.isNull())
            return;
        PlayWaveFile(ExePath(kShutterSound));
        if (QString reason; !platform::makePath(ExePath(kSnapshots), &reason))
            qWarning("%s: the folder cannot be made: %s", qUtf8Printable(ExePath(kSnapshots)),
                     qUtf8Printable(reason));
        const QByteArray png = imageenc::png(frame, kTemporaryPngLevel);
        // A failed write is only logged, because the sign-in is saved from s.frozen in memory; the
        // file serves the microblog post.
        if (png.isEmpty() || !platform::writeWholeFile(s.temporaryFile, png))
            qWarning("%s: not written", qUtf8Printable(s.temporaryFile));
        const QRect rect = m_layout.view[size_t(view)];
        s.moving = rect;
        // The whole frame, as the live view showed it.
        s.frozen = QImage(rect.size(), QImage::Format_RGB32);
        s.frozen.fill(Qt::black);
        {
            QPainter p(&s.frozen);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(CCameraCapture::fittedFrameRect(frame.size(), s.frozen.rect()), frame);
        }
        {
            QPainter p(&m_backBuffer);
            p.drawImage(rect.topLeft(), s.frozen);
        }
        // The frozen picture becomes part of the clean copy, so it stays visible in its place
        // while a copy of it follows the mouse, and is all that remains when the drag is given up.
        SaveToCleanCopy(rect);
        update(rect);
    } else if (m_browserOwner == view) {
        FreeBrowser();
    }
    RedrawSnapshotButton(view, freeze);
    // Set last, so the view counts as live until its frozen picture is in the buffer.
    SetFrozen(view, freeze);
}

void CQuorvikDlg::RedrawSnapshotButton(int view, bool frozenFace)
{
    CBitmapEx& face = m_snapshotFace[size_t(view)];
    face.LoadFromFile(ExePath(frozenFace ? kReSnapshotFace : kSnapshotFace));
    const QRect rect = m_layout.snapshot[size_t(view)];
    // Clears away anything that is just passing over the button, which would otherwise be saved
    // into the clean copy together with the new face.
    RestoreFromCleanCopy(rect);
    {
        QPainter p(&m_backBuffer);
        face.Draw(&p, rect, Qt::black);
    }
    SaveToCleanCopy(rect);
    update(rect);
}

void CQuorvikDlg::OnMouseMove(QPoint point)
{
    const int v = m_activeView;
    if (v < 0 || v >= multicam::kViews)
        return;
    ViewState& s = m_state[size_t(v)];
    if (!s.dragging || !IsFrozen(v) || s.busy)
        return;
    // Measured from the view's own place and the start of the drag, not from the previous step, so
    // no error adds up. With the view at (100, 50), a press at (200, 200) and the mouse at (260,
    // 180), the picture goes to (160, 30).
    const QRect next = m_layout.view[size_t(v)].translated(point - s.dragStart);
    // The union covers the old and the new place, so one restore erases the old copy before the
    // new one is drawn.
    const QRect u = next.united(s.moving);
    RestoreFromCleanCopy(u);
    {
        QPainter p(&m_backBuffer);
        p.drawImage(next.topLeft(), s.frozen);
    }
    update(u);
    s.moving = next;
    // Checked during the move, so the picture is saved as soon as it is far enough out, without
    // waiting for the button to be released.
    CheckDrop(v);
}

void CQuorvikDlg::OnLButtonUp(QPoint)
{
    const int v = m_activeView;
    if (v < 0 || v >= multicam::kViews)
        return;
    ViewState& s = m_state[size_t(v)];
    if (s.dragging && IsFrozen(v) && !s.busy) {
        // The drag ended short of saving: restoring removes the copy under the mouse and leaves
        // the frozen picture in its view.
        RestoreFromCleanCopy(s.moving);
        update(s.moving);
        CheckDrop(v);
    }
    s.dragging = false;
}

void CQuorvikDlg::CheckDrop(int view)
{
    ViewState& s = m_state[size_t(view)];
    const QPoint d = s.moving.topLeft() - m_layout.view[size_t(view)].topLeft();
    // Dropping takes more than half the picture's width sideways or more than half its height up
    // or down. For a view of 600 by 400, moves of up to 300 and 200 are ignored, while 301
    // sideways is enough by itself.
    if (std::abs(d.x()) <= s.moving.width() / 2 && std::abs(d.y()) <= s.moving.height() / 2)
        return;
    SaveSignIn(view);
    // Done whether or not the save succeeded. After a failure the view is still frozen, so the
    // guest can drag the picture out again.
    RestoreFromCleanCopy(s.moving);
    update(s.moving);
    s.dragging = false;
}

// Writes the frozen picture and starts its flight, both for a picture dragged out and after a
// microblog login. False means nothing was started: no frozen picture, a flight already running,
// or no file written.
bool CQuorvikDlg::SaveSignIn(int view)
{
    ViewState& s = m_state[size_t(view)];
    if (s.frozen.isNull() || s.busy)
        return false;
    const QDateTime now = platform::seams().clock->now();
    const QString relative = storage::snapshotRelativePath(now);
    const QString stem = ExePath(kSnapshots) + u'/' + relative.chopped(4); // without ".jpg"
    QString error;
    QString path;
    // The temporary file is made in the Snapshots folder itself, not in the day folder, so
    // LoadTodayPictures does not list a half-written picture.
    if (platform::makePath(QFileInfo(stem).path(), &error))
        path = WriteNewPicture(ExePath(kSnapshots), stem, imageenc::jpeg(s.frozen, kJpegQuality),
                               error);
    else
        error = QStringLiteral("the folder cannot be made: ") + error;
    if (path.isEmpty()) {
        // A picture that was not saved does not fly into the wall.
        qWarning("%s: %s", qUtf8Printable(stem), qUtf8Printable(error));
        platform::MsgBox box;
        box.owner = this;
        box.caption = QStringLiteral("Tips");
        box.text = QStringLiteral("签到照片未能保存，请检查存储空间后重试。\n%1").arg(error);
        box.icon = platform::MsgIcon::Warning;
        platform::messageBox(box);
        return false;
    }
    m_lastSaved = path;

    const multicam::WallGeometry& g = m_wall->Geometry();
    // The wall has to stand still while a picture flies over it: scrolling stops, and the wall as
    // it looks now goes into the clean copy, from which the flight is erased. FinishSignIn starts
    // the scrolling again.
    if (g.valid) {
        KillTimer(kWallScrollTimer);
        DrawWall();
        SaveToCleanCopy(g.wall);
        RestoreFromCleanCopy(g.band);
    }
    PlayWaveFile(ExePath(kSaveSound));
    // Added after the wall was drawn and saved, so the wall kept for erasing does not show the
    // picture before it lands.
    m_wall->Add(path);

    s.shrink = multicam::Shrink();
    s.flightStep = 0;
    // The top-left corner that centres the picture: on a 1920 by 1080 screen, one of 600 by 400
    // goes to (660, 340).
    const QPoint middle(m_screen.width() / 2 - s.moving.width() / 2,
                        m_screen.height() / 2 - s.moving.height() / 2);
    s.path = multicam::BuildLinePath(s.moving.topLeft(), middle);
    RestoreFromCleanCopy(g.side[size_t(view)]);
    update(g.side[size_t(view)]);
    SetTimer(kFlightTimer + view, kStepMs);
    // From here until FinishSignIn clears it, the view takes no snapshot press, drag, second save
    // or new authorization.
    s.busy = true;
    return true;
}

void CQuorvikDlg::DrawWall()
{
    if (!m_wall->Geometry().valid)
        return;
    m_wall->Draw(m_backBuffer, m_background);
    update(m_wall->Geometry().wall);
}

// Fills the wall at startup with what was already stored today, so a restart does not empty it.
void CQuorvikDlg::LoadTodayPictures()
{
    QStringList pictures;
    ListFilesRecursive(TodayFolder(), pictures, ListKeep::AllFiles);
    m_wall->Load(pictures);
}

void CQuorvikDlg::StepToCentre(int view)
{
    ViewState& s = m_state[size_t(view)];
    // Kept because StepFlight overwrites s.moving, and the old place still has to be erased.
    const QRect old = s.moving;
    // False means the path is used up: the picture stays at the centre for kRestMs before
    // OnRestOver sends it on.
    if (!multicam::StepFlight(s.path, s.flightStep, s.moving)) {
        KillTimer(kFlightTimer + view);
        SetTimer(kRestTimer + view, kRestMs);
        return;
    }
    const QRect u = old.united(s.moving);
    RestoreFromCleanCopy(u);
    {
        QPainter p(&m_backBuffer);
        p.drawImage(s.moving.topLeft(), s.frozen);
    }
    update(u);
}

void CQuorvikDlg::OnRestOver(int view)
{
    ViewState& s = m_state[size_t(view)];
    // The other view may have finished its own flight meanwhile and started the scrolling again.
    KillTimer(kWallScrollTimer);
    KillTimer(kRestTimer + view);
    s.shrink = multicam::Shrink();
    // Set before the test of the wall, because FinishSignIn erases the picture by these two
    // rectangles even when there was no shrinking.
    s.shrink.current = s.moving;
    s.previous = s.moving;
    const multicam::WallGeometry& g = m_wall->Geometry();
    if (!g.valid) {
        FinishSignIn(view);
        return;
    }
    const QRect target = multicam::WallTarget(g, m_wall->ScrollCell());
    // This path joins centres, where the first flight joined top-left corners, because the picture
    // now changes its size on the way.
    s.path = multicam::BuildLinePath(multicam::Centre(s.moving), multicam::Centre(target));
    SetTimer(kShrinkTimer + view, kStepMs);
}

void CQuorvikDlg::StepIntoWall(int view)
{
    ViewState& s = m_state[size_t(view)];
    // s.moving keeps the full-size resting place through this stage; the shrinking rectangle is
    // s.shrink.current, and s.previous is where it was last drawn.
    const multicam::ShrinkStep step = multicam::StepShrink(s.shrink, s.path, s.moving.size(),
                                                           m_wall->Geometry().baseCell.width());
    if (step == multicam::ShrinkStep::Done) {
        FinishSignIn(view);
        return;
    }
    const QRect u = s.shrink.current.united(s.previous);
    RestoreFromCleanCopy(u);
    {
        QPainter p(&m_backBuffer);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(s.shrink.current, s.frozen);
    }
    update(u);
    s.previous = s.shrink.current;
}

// The common end of a flight, reached after the last shrink step or straight from the rest when
// there is no wall. It makes the view live again, takes the busy flag away, erases the last drawn
// picture and restarts the scrolling.
void CQuorvikDlg::FinishSignIn(int view)
{
    ViewState& s = m_state[size_t(view)];
    KillTimer(kShrinkTimer + view);
    SetFrozen(view, false);
    RedrawSnapshotButton(view, false);
    s.busy = false;
    // A post still under way is not stopped by this. Its answer is then only logged, since no view
    // holds the browser any more or the next guest has a new number.
    if (m_browserOwner == view)
        FreeBrowser();
    const QRect u = s.shrink.current.united(s.previous).united(m_wall->Geometry().band);
    RestoreFromCleanCopy(u);
    update(u);
    SetTimer(kWallScrollTimer, kWallScrollMs);
}

namespace {

// What went wrong with a request, for the log: never the answer's body or a header.
QString Outcome(const platform::HttpResponse& response)
{
    if (!response.answered)
        return response.error;
    return QStringLiteral("HTTP %1").arg(response.status);
}

} // namespace

void CQuorvikDlg::SetMicroblogTimeouts(int connectMs, int totalMs)
{
    m_connectTimeoutMs = connectMs;
    m_totalTimeoutMs = totalMs;
}

void CQuorvikDlg::MicroblogBox(const QString& text)
{
    platform::MsgBox box;
    box.owner = this;
    box.caption = QStringLiteral("Quorvik");
    box.text = text;
    box.icon = platform::MsgIcon::Warning;
    platform::messageBox(box);
}

void CQuorvikDlg::OnMicroblogButton(int view)
{
    // An authorization needs a frozen, idle view and a browser that no view holds, so one guest
    // logs in at a time. The keyboard is asked for on each press, which lets a guest bring it back
    // during the login.
    if (m_browser && IsFrozen(view) && m_browserOwner == multicam::kNoView && !IsBusy(view)) {
        m_browserOwner = view;
        GetRequestToken();
    }
    ShowScreenKeyboard();
}

// The result tells whether the keyboard was already running, not whether starting it worked.
bool CQuorvikDlg::ShowScreenKeyboard()
{
    platform::ScreenKeyboard& keyboard = *platform::seams().screenKeyboard;
    if (keyboard.isRunning())
        return true;
    keyboard.start();
    return false;
}

void CQuorvikDlg::ForgetTokens()
{
    m_requestToken = {};
    m_verifier.clear();
    m_authorizeAddress.clear();
    m_access = {};
}

// Ends an authorization at whatever step it is, and does no harm when none is running. The number
// is not raised here: late answers are dropped because no view holds the browser, and after the
// next GetRequestToken because their number is old.
void CQuorvikDlg::FreeBrowser()
{
    m_browserOwner = multicam::kNoView;
    m_step = MicroblogStep::Idle;
    if (m_browser) {
        m_browser->endSession();
        m_browser->setGeometry(QRect());
    }
    ForgetTokens();
}

void CQuorvikDlg::StartRequest(platform::HttpRequest request,
                               void (CQuorvikDlg::*answer)(int, const platform::HttpResponse&))
{
    request.connectTimeoutMs = m_connectTimeoutMs;
    request.totalTimeoutMs = m_totalTimeoutMs;
    // Copied now so that the answer brings back the number under which it was asked. If the
    // request left under 3 and another guest has since begun 4, the handler sees 3 and drops the
    // answer.
    const int authorization = m_authorization;
    m_http->start(std::move(request),
                  [this, answer, authorization](const platform::HttpResponse& response) {
                      (this->*answer)(authorization, response);
                  });
}

void CQuorvikDlg::GetRequestToken()
{
    ++m_authorization;
    // Nothing of an earlier guest may carry over into this authorization.
    ForgetTokens();
    const QString problem = microblog::ConfigProblem(m_microblog);
    if (!problem.isEmpty()) {
        // A faulty configuration is handed to the answer handler as a failed response, so one
        // place frees the browser, logs the reason and shows the message.
        platform::HttpResponse refused;
        refused.error = QStringLiteral("Wblog.ini: ") + problem;
        OnRequestToken(m_authorization, refused);
        return;
    }
    m_step = MicroblogStep::RequestToken;
    StartRequest(microblog::RequestTokenRequest(m_microblog, oauth1::NewStamp()),
                 &CQuorvikDlg::OnRequestToken);
}

void CQuorvikDlg::OnRequestToken(int authorization, const platform::HttpResponse& response)
{
    // An answer for a guest who released the view meanwhile is dropped.
    if (authorization != m_authorization || m_browserOwner == multicam::kNoView)
        return;
    const int view = m_browserOwner;
    const std::optional<microblog::Token> token =
        response.ok() ? microblog::ParseTokenAnswer(response.body) : std::nullopt;
    if (!token) {
        qWarning("microblog: no request token: %s",
                 qUtf8Printable(response.ok() ? QStringLiteral("no token in the answer")
                                              : Outcome(response)));
        // Given up before the box opens, so the browser and the tokens are already released while
        // the message is on the screen.
        FreeBrowser();
        MicroblogBox(kRequestTokenError);
        return;
    }
    // The guest may have dragged the picture out while the request was running; a login form would
    // then cover a view that is in flight.
    if (!IsFrozen(view) || IsBusy(view)) {
        FreeBrowser();
        return;
    }
    m_requestToken = *token;
    m_authorizeAddress = microblog::AuthorizeUrl(m_microblog, m_requestToken.key);
    // The step and the address are set before the session starts, because both navigation handlers
    // compare against them.
    m_step = MicroblogStep::Login;
    m_browser->startSession(m_authorizeAddress);
    m_browser->setGeometry(m_layout.view[size_t(view)]);
}

void CQuorvikDlg::OnDocumentComplete(const QUrl& url)
{
    // Only the authorize page itself is scrolled; pages the guest reaches from there stay where
    // they are.
    if (m_step != MicroblogStep::Login ||
        url.toString(QUrl::FullyEncoded)
                .compare(m_authorizeAddress.toString(QUrl::FullyEncoded), Qt::CaseInsensitive) != 0)
        return;
    // Brings the login form into the small browser.
    const QSize size = m_browser->size();
    // Half the browser's size in each direction: a browser of 600 by 400 is scrolled by 300 and
    // 200.
    m_browser->scrollBy(size.width() / 2, size.height() / 2);
}

bool CQuorvikDlg::OnBeforeNavigate2(const QUrl& url)
{
    if (m_browserOwner == multicam::kNoView)
        return true;
    const std::optional<QString> verifier = microblog::CallbackVerifier(url, m_microblog.callback);
    if (!verifier)
        return true;
    // The callback is never loaded: its address carries the verifier.
    m_browser->stop();
    // A callback that comes again in a later step is still kept from loading, but does not ask for
    // a second access token.
    if (m_step == MicroblogStep::Login) {
        m_verifier = verifier->toUtf8();
        GetAccessToken();
    }
    return false;
}

void CQuorvikDlg::GetAccessToken()
{
    m_access = {};
    m_step = MicroblogStep::AccessToken;
    StartRequest(
        microblog::AccessTokenRequest(m_microblog, m_requestToken, m_verifier, oauth1::NewStamp()),
        &CQuorvikDlg::OnAccessToken);
}

void CQuorvikDlg::OnAccessToken(int authorization, const platform::HttpResponse& response)
{
    if (authorization != m_authorization || m_browserOwner == multicam::kNoView)
        return;
    const int view = m_browserOwner;
    const std::optional<microblog::Token> token =
        response.ok() ? microblog::ParseTokenAnswer(response.body) : std::nullopt;
    // Both have served their purpose once this answer is in, whether or not it holds a token.
    m_requestToken = {};
    m_verifier.clear();
    if (!token) {
        qWarning("microblog: no access token: %s",
                 qUtf8Printable(response.ok() ? QStringLiteral("no token in the answer")
                                              : Outcome(response)));
        FreeBrowser();
        MicroblogBox(kAccessTokenError);
        return;
    }
    if (!IsFrozen(view) || IsBusy(view)) {
        FreeBrowser();
        return;
    }
    m_access = *token;
    m_step = MicroblogStep::Posting;
    // Comes before SaveSignIn, which makes the view busy and starts the flight; the picture file
    // is read during this call.
    PostPicture(kGreeting, m_state[size_t(view)].temporaryFile);
    // The browser covered the frozen picture.
    m_browser->endSession();
    m_browser->setGeometry(QRect());
    const QRect rect = m_layout.view[size_t(view)];
    {
        QPainter p(&m_backBuffer);
        p.drawImage(rect.topLeft(), m_state[size_t(view)].frozen);
    }
    update(rect);
    // The picture goes to the wall without waiting for the post, and is kept even if the post
    // fails.
    SaveSignIn(view);
}

bool CQuorvikDlg::PostPicture(const QString& text, const QString& picture)
{
    // Read now: the next snapshot of the view rewrites the file.
    QByteArray png;
    QFile file(picture);
    if (file.open(QIODevice::ReadOnly))
        png = file.readAll();
    platform::HttpRequest request = microblog::PostRequest(
        m_microblog, m_access, text, png, QFileInfo(picture).fileName(), oauth1::NewStamp());
    // The request already carries what it needs, so the access token is dropped before anything is
    // sent and serves one post.
    m_access = {};
    if (!request.url.isValid())
        return false;
    StartRequest(std::move(request), &CQuorvikDlg::OnMicroblogResult);
    return true;
}

void CQuorvikDlg::OnMicroblogResult(int authorization, const platform::HttpResponse& response)
{
    if (response.ok())
        qInfo("microblog: picture posted (%s)", qUtf8Printable(Outcome(response)));
    else
        qWarning("microblog: the post failed: %s", qUtf8Printable(Outcome(response)));
    // A late answer must not free the browser for the next guest's authorization.
    if (authorization == m_authorization && m_browserOwner != multicam::kNoView &&
        m_step == MicroblogStep::Posting)
        FreeBrowser();
}
