/*
 * Runs the guest's signing window: a live camera picture under a template frame is frozen into a
 * page, the guest writes on it, and the page is saved, printed, mailed or uploaded before the live
 * picture returns for the next guest. m_photoFrozen separates the two halves: while false the live
 * child widgets fill the picture area, while true paintEvent draws m_penDC, the page the strokes
 * go into. Buttons, keys, remote codes and menu commands share handlers, and these check that
 * state themselves. OnInitDialog must run first, since it builds the camera, overlay and pen page;
 * closing goes through done(), which writes settings back.
 */
#include "CTessalyDlg.h"

#include "ButtonSkin.h"
#include "CAlphaPen.h"
#include "CDLgCamPreview.h"
#include "CDlgMciPlay.h"
#include "CIni.h"
#include "CMySliderControl.h"
#include "CSendMailDlg.h"
#include "CTessalyApp.h"
#include "CaptureModes.h"
#include "CommandKeys.h"
#include "DeviceSelect.h"
#include "Display.h"
#include "FtpSettings.h"
#include "ImageEncoders.h"
#include "Language.h"
#include "MonitorManager.h"
#include "Notify.h"
#include "Paths.h"
#include "PhotoSettings.h"
#include "PictureGuard.h"
#include "PictureTips.h"
#include "ProgramLauncher.h"
#include "QrPicture.h"
#include "SafeWrite.h"
#include "SaveZone.h"
#include "Seams.h"
#include "SeatGuide.h"
#include "Settings.h"
#include "SigningLayout.h"
#include "StationNetwork.h"
#include "StationRole.h"
#include "StorageTree.h"
#include "VersionProbe.h"

#include <QColorDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QPushButton>
#include <QTouchEvent>

#include <chrono>
#include <future>

// True from StartCountdown until the countdown timer fires or the window is destroyed.
// OnPhotoButton ignores a press on the live picture meanwhile, so that one countdown ends in one
// photo.
std::atomic<bool> g_countdownRunning{false};
// Steady-clock milliseconds of the last brush repaint that PenMove asked for; PenMove compares it
// with the cost of a paint to decide whether the next move may repaint.
qint64 g_lastStrokeRedraw = 0;

namespace {

const QString kSkinFolder = QStringLiteral("images/wedding/CapWindow/");

QString skinPath(const QString& file)
{
    return platform::suitePath(kSkinFolder + file);
}

// The pen-width slider's thumb: a gold knob on pure red, which the slider keys out.
QImage PenWidthThumb()
{
    QImage thumb(16, 32, QImage::Format_RGB32);
    thumb.fill(qRgb(255, 0, 0));
    QPainter p(&thumb);
    // Smoothed edges would mix the knob's colours with the red ground, and such mixed pixels are
    // no longer the pure red that is keyed out: a reddish fringe would stay.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(150, 110, 40));
    p.setBrush(QColor(214, 176, 92));
    p.drawRoundedRect(QRect(1, 1, 13, 29), 5, 5);
    p.setPen(QColor(250, 236, 200));
    p.drawLine(4, 8, 4, 23);
    return thumb;
}

// A missing file gives a null picture, not an error. The painting code tests for null and leaves
// that picture out.
QImage loadIfExists(const QString& path)
{
    return QFile::exists(path) ? platform::picture::read(path) : QImage();
}

} // namespace

// Begins decoding on a thread of its own. The path is the key, so take() has to be called with
// exactly the same string. A future from std::async waits for its thread when it is destroyed, so
// a picture that was started but not taken is still finished before the store goes away.
void CTessalyDlg::PictureLoads::start(const QString& path)
{
    m_loads.emplace(path, std::async(std::launch::async, [path] { return loadIfExists(path); }));
}

// Waits for the decoding if it is still running. The entry is erased because a future gives its
// result once; a second call for the same path, or one for a path that was not started, reads the
// file on the calling thread instead.
QImage CTessalyDlg::PictureLoads::take(const QString& path)
{
    const auto it = m_loads.find(path);
    if (it == m_loads.end())
        return loadIfExists(path);
    QImage picture = it->second.get();
    m_loads.erase(it);
    return picture;
}

namespace {

// The window's animations are hidden while its picture is composed: they are never part of a
// frozen picture or a saved one.
class AnimationsHidden {
public:
    // Hides the given widgets until the end of the scope. Null entries are allowed, since an
    // animation has no widget when it could not be made. Only widgets that were not hidden before
    // are remembered, so one that was already hidden does not appear when the scope ends.
    AnimationsHidden(std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* w : widgets) {
            if (w && !w->isHidden()) {
                w->hide();
                m_hidden.push_back(w);
            }
        }
    }
    ~AnimationsHidden()
    {
        for (QWidget* w : m_hidden)
            w->show();
    }
    // A copy would hold the same list and show the animations when the first of the two objects
    // ends, possibly in the middle of the capture.
    AnimationsHidden(const AnimationsHidden&) = delete;
    AnimationsHidden& operator=(const AnimationsHidden&) = delete;

private:
    std::vector<QWidget*> m_hidden;
};

} // namespace

// The order matters: the title is set before WireSaving, which hands windowTitle() to the
// uploader, and CreateControls comes before the Wire methods, which look their buttons up by id
// and pass over one that is not there. Camera, overlay and pages are made later, in OnInitDialog.
CTessalyDlg::CTessalyDlg(CTessalyApp* app, QWidget* parent)
    : QDialog(parent), m_app(app), m_deviceChooser(makeDialogDeviceChooser())
{
    // Holds a %d placeholder that OnInitDialog and SaveSignedPhoto replace with the count of
    // sign-ins.
    m_countFormat = GetLanStr(1);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(kSignWindowTitle);
    CreateControls();
    WirePhotoAndPens();
    WireSaving();
    WirePrintMailVoice();
    WireCommands();
}

CTessalyDlg::~CTessalyDlg()
{
    // Does nothing when done() has already run it. A window destroyed without having been closed
    // still writes its settings here.
    OnDestroy();
    hide();
    // ExitSigning releases the camera itself, so there may be none left at this point.
    if (m_camera)
        m_camera->Close();
    // A guest's upload still under way is not cut off with the window.
    if (m_ftpUploader)
        m_ftpUploader->finish(FtpUploader::kCloseWait);
}

// Has effect only before OnInitDialog, which asks the chooser for the camera device and uses the
// pointer without a test: it must not be null.
void CTessalyDlg::SetDeviceChooser(std::unique_ptr<IDeviceChooser> chooser)
{
    m_deviceChooser = std::move(chooser);
}

// Null when the id is unknown or belongs to another kind of control, so callers that may meet a
// missing button have to test the result.
CButtonST* CTessalyDlg::Button(int id) const
{
    return qobject_cast<CButtonST*>(Control(id));
}

// OnInitDialog and SaveSignedPhoto use the result without a test: the ids 1013, 1023, 1069, 1070
// and 1077 must stay labels in the control table.
CLabel* CTessalyDlg::Label(int id) const
{
    return qobject_cast<CLabel*>(Control(id));
}

// Empty without an application object. Otherwise the call has a side effect:
// CTessalyApp::GetDayFolder works the folder out from the current date and makes it when missing,
// so ask again for each use and do not keep the answer past midnight.
QString CTessalyDlg::DayFolder()
{
    return m_app ? m_app->GetDayFolder() : QString();
}

// Builds the controls from the table in signing::Controls() at the size of the template;
// OnInitDialog moves them to the screen's size later. A new kind in the table needs its own case
// here, because w is used after the switch without a test. m_picture, m_penSlider and
// m_templateList are also reached directly, so the table must hold one entry for each of them.
void CTessalyDlg::CreateControls()
{
    resize(signing::TemplateClientSize());
    for (const signing::ControlSpec& spec : signing::Controls()) {
        QWidget* w = nullptr;
        const QString text = QString::fromUtf8(spec.text);
        switch (spec.kind) {
        case signing::Kind::Picture:
            w = m_picture = new QWidget(this);
            // Pen and mouse input is handled by the window itself; without this the picture area
            // would take the presses that PenDown and the drag gesture wait for.
            m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            break;
        case signing::Kind::Button:
        case signing::Kind::DefaultButton: {
            auto* b = new CButtonST(this);
            b->setText(text);
            b->setFocusPolicy(Qt::NoFocus);
            w = b;
            break;
        }
        case signing::Kind::Slider:
            w = m_penSlider = new CMySliderControl(PenWidthThumb(), this);
            // Keys belong to the window's tables, never to a control.
            m_penSlider->setFocusPolicy(Qt::NoFocus);
            break;
        case signing::Kind::Label: {
            auto* l = new CLabel(this);
            l->setText(text);
            w = l;
            break;
        }
        case signing::Kind::List:
            w = m_templateList = new QListWidget(this);
            m_templateList->setViewMode(QListView::ListMode);
            m_templateList->setSelectionMode(QAbstractItemView::SingleSelection);
            m_templateList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_templateList->setFocusPolicy(Qt::NoFocus);
            break;
        case signing::Kind::Frame: {
            auto* f = new QFrame(this);
            f->setFrameShape(QFrame::Box);
            w = f;
            break;
        }
        }
        SetDlgItemId(w, spec.id);
        w->setGeometry(signing::DluToPixels(spec.dlu));
        w->setVisible(spec.visible);
    }
}

int CTessalyDlg::DoModal()
{
    // Everything is placed and loaded before show(), so the first paint already has the final
    // layout. The return value carries no meaning here.
    OnInitDialog();
    // QDialog::exec would end when the window hides; a hidden window waits for
    // WM_SHOW_SIGN_WINDOW instead and ends only through done().
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // finished is emitted by QDialog::done, which accept() and reject() end in, but not by hide().
    // HideSignWindow therefore leaves this loop running.
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
    return result();
}

// The steps depend on each other: the window's geometry gives m_pictureRect, which gives the save
// zone, the preview's place, the overlay and the pen page. m_initialized is set at the very end,
// so a resize event that arrives earlier does not make ApplyPictureRect work on members that do
// not exist yet.
bool CTessalyDlg::OnInitDialog()
{
    using namespace settings;
    const CIni ini(kConfigFile);
    // The larger pictures of step 25 are decoded side by side while the window opens.
    for (const QString& path :
         {skinPath(QStringLiteral("back.jpg")), skinPath(QStringLiteral("operatebk.jpg")),
          platform::suitePath(QStringLiteral("images/wedding/help.jpg")),
          skinPath(QStringLiteral("ico.png"))})
        m_pictureLoads.start(path);

    // 2
    m_largeScreen = ini.GetIValue(section::kConfig, key::kLargeScreen);
    const QList<QRect> screens = platform::seams().monitors->screens();
    // A station that reports no screen is laid out for 1920 x 1080 rather than for an empty
    // rectangle, which would make the scale factors of step 14 zero.
    const QRect primary = screens.value(0, QRect(0, 0, 1920, 1080));
    const int W = primary.width();
    const int H = primary.height();

    // 3
    m_delayPhoto = ini.GetIValue(section::kConfig, key::kDelayPhoto);
    // Keeps its stored value until step 36, because the choice of the camera device and the
    // decision to open the camera depend on it before then.
    m_signOnly = ini.GetIValue(section::kConfig, key::kAutoPhoto);
    {
        // The stored value is a Windows colour: red in the low byte.
        const unsigned c = unsigned(ini.GetIValue(section::kConfig, key::kDefaultColor));
        // Example: a stored 51455 is 0x00C8FF, so red is 0xFF = 255, green is 0xC8 = 200 and blue
        // is 0. OnDestroy packs the colour the same way round.
        m_penColor = QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    m_lastPhotoMode = ini.GetIValue(section::kConfig, key::kLastPhoto);
    // m_liveState is a second copy of the mode and of the frozen flag, handed to the camera
    // through m_owner in step 7. It has to change together with the members of the same name.
    m_liveState.m_lastPhotoMode = m_lastPhotoMode != 0;
    m_defaultPrinter = ini.GetIValue(section::kConfig, key::kDefaultPrinter);
    m_defaultPenWidth = ini.GetIValue(section::kConfig, key::kDefaultPenWidth);
    // A width of zero or less, as from a damaged entry, would give a pen that draws nothing
    // sensible, so the built-in width is used.
    if (m_defaultPenWidth < 1)
        m_defaultPenWidth = defaults::kPenWidth;
    m_penType = ini.GetIValue(section::kConfig, key::kPenType);
    const int allowMultiTouch = ini.GetIValue(section::kConfig, key::kAllowMultiTouch);

    // 4
    if (m_penType == pens::kPencil)
        m_penWidth = m_defaultPenWidth;
    else if (m_penType == pens::kBrush)
        SelectBrush();
    else if (m_penType == pens::kHighlighter)
        SelectHighlighter();

    // 5
    if (m_largeScreen && signing::LargeScreenTooSmall(QSize(W, H))) {
        // Only a notice: the window goes on opening with the large-screen layout after the box is
        // closed.
        platform::MsgBox box;
        box.owner = this;
        box.text = QStringLiteral("大屏幕方式分辨率最低为 1024 * 768");
        box.caption = QStringLiteral("信息提示");
        platform::messageBox(box);
    }

    // 6
    m_preview = new CDLgCamPreview(this);
    m_preview->hide();

    // 7
    m_camera = std::make_unique<CCameraCapture>(CaptureVariant::Station);
    // In LastPhoto mode the camera belongs to the preview window, which OnCameraButton shows and
    // hides; otherwise it belongs to the picture area under the template frame.
    m_camera->SetOwnerWindow(m_lastPhotoMode ? static_cast<QWidget*>(m_preview) : m_picture);
    // The count is used in step 24: the camera is opened there when a device was found and the
    // station does not start in sign-only mode.
    const int deviceCount = m_camera->chooseStationDevice(
        m_signOnly != 0, ini.GetIValue(section::kCamera, key::kDeviceId), *m_deviceChooser, this);
    m_camera->m_owner = &m_liveState;

    // 8
    g_isVistaOrLater = isVistaOrLater();

    // 9
    m_gifIdle.Load(platform::suitePath(QStringLiteral("images/wedding/Gif/Normal.gif")));

    // 10
    m_penSlider->setRange(1, 20);
    m_penSlider->setValue(m_penWidth);

    // 12
    Label(1023)->SetTextColor(QColor(244, 0, 0));
    Label(1069)->SetTextColor(QColor(0, 0, 244));
    Label(1070)->SetTextColor(QColor(0, 0, 0));

    // 13
    if (m_largeScreen) {
        std::vector<AS_CTRLDATA> rows;
        for (const signing::LayoutRow& r : signing::LargeScreenLayout())
            rows.push_back({r.id, r.anchor, r.percent, r.mode, 0, {}});
        m_layout.AS_InitData(rows.data(), int(rows.size()), this);
    }

    // 14
    const double sx = double(W) / width();
    // Both factors must be taken before setGeometry below, while width() and height() are still
    // the template's. A template 640 wide on a screen 1920 wide gives 3.0; computed afterwards the
    // factor would be 1 and the controls would get no scaling.
    const double sy = double(H) / height();
    m_pictureRect = signing::PictureRect(QSize(W, H));
    // The pen's page of step 29 (white), made meanwhile.
    std::future<QImage> blankPage;
    // Only without the large-screen layout is m_pictureRect final here. With it, the lines below
    // replace the rectangle by the place the layout gives the picture area, and a page made now
    // could have the wrong size.
    if (!m_largeScreen)
        blankPage = std::async(std::launch::async, [size = m_pictureRect.size()] {
            QImage page(size, QImage::Format_ARGB32_Premultiplied);
            page.fill(Qt::white);
            return page;
        });
    setGeometry(primary);
    if (m_largeScreen) {
        m_layout.AS_OnSize(0, W, H);
        // The picture area is where the layout put control 1000.
        m_pictureRect = m_picture->geometry();
    }

    // 15
    m_saveZone =
        signing::SaveZone(ini.GetIValue(section::kSelectZone, key::kLeft),
                          ini.GetIValue(section::kSelectZone, key::kTop),
                          ini.GetIValue(section::kSelectZone, key::kRight),
                          ini.GetIValue(section::kSelectZone, key::kBottom), m_pictureRect);
    // 16
    m_autoMail = ini.GetIValue(section::kConfig, key::kAutoMail);

    // 17
    m_previewSetting[0] = ini.GetIValue(section::kCamera, key::kLeft);
    m_previewSetting[1] = ini.GetIValue(section::kCamera, key::kTop);
    m_previewSetting[2] = ini.GetIValue(section::kCamera, key::kRight);
    m_previewSetting[3] = ini.GetIValue(section::kCamera, key::kBottom);
    // The four settings stay in m_previewSetting because ApplyPictureRect works the preview's
    // place out from them again whenever the picture area changes.
    m_preview->setGeometry(signing::PreviewRect(m_previewSetting[0], m_previewSetting[1],
                                                m_previewSetting[2], m_previewSetting[3],
                                                m_pictureRect));

    // 19
    if (!m_largeScreen) {
        m_picture->setGeometry(m_pictureRect);
        for (const signing::ControlSpec& spec : signing::Controls()) {
            // Control 1000 is the picture area and has just been given m_pictureRect. Scaling it
            // as well could round to a slightly different size than the page in m_penDC, which is
            // painted unscaled in its place.
            if (spec.id != 1000)
                SetControlPosition(Control(spec.id), sx, sy);
        }
    }

    // 20: the idle animation at the list's place as laid out for this screen, never over the
    // picture area.
    m_gifIdle.Create(this, QRect());
    PlaceIdleAnimation();

    // 21
    m_overlay = new CChildDialog(this);
    m_overlay->m_owner = this;
    // A press on the frame works like the photo button. It does not pass through PenDown, so the
    // idle timer has to be restarted here too.
    connect(m_overlay, &CChildDialog::framePressed, this, [this] {
        OnPhotoButton();
        RestartIdleTimer();
    });
    m_overlay->setGeometry(m_pictureRect);
    m_overlay->OnInitDialog();
    m_overlay->setVisible(!m_lastPhotoMode);

    // 22
    const int thumbW = m_templateList->contentsRect().width();
    // The icon size must be set before LoadTemplateList: AddTemplateEntry reads it for the worker
    // threads that draw the thumbnails.
    m_templateList->setIconSize(QSize(thumbW, signing::ThumbnailHeight(thumbW, QSize(W, H))));
    LoadTemplateList();

    // 23
    m_lastShotTime = platform::seams().clock->now();

    // 24
    if (deviceCount > 0 && !m_signOnly)
        m_camera->Open();

    // 25
    ApplySkins();

    // 26
    SetMainWnd(this);

    // 27
    Label(1023)->setText(GetLanStr(39));
    Label(1070)->setText(GetLanStr(103));
    Label(1069)->setText(GetLanStr(104));
    Label(1077)->setText(GetLanStr(116));

    // 28
    InitGlobalParamForConnct(&g_clientConnected, &g_serverRunning);

    // 29
    if (blankPage.valid())
        m_penDC = blankPage.get();
    // The page has the size of the picture area and is painted at the window's origin, so window
    // coordinates serve directly as page coordinates in the pen code. FrozenZone relies on the
    // equal size as well.
    m_pen.SetDibTarget(&m_penDC, m_pictureRect.width(), m_pictureRect.height());
    m_pen.SetPenType(3);
    m_pen.SetWidth(m_penWidth + 8);
    m_pen.SetColor(m_penColor);

    // 30
    if (m_lastPhotoMode) {
        m_templateList->hide();
        Control(1095)->show();
        m_picture->hide();
        m_camera->setViewRect(QRect(QPoint(0, 0), m_preview->size()));
        m_pen.SetBkImage(QStringLiteral("template/1.png"));
        m_pen.Clear();
        // This mode opens with a blank page instead of a live picture, so it counts as frozen from
        // the start and can be written on. OnCameraButton ends that state when it brings up the
        // preview.
        m_photoFrozen = true;
        m_liveState.m_photoFrozen = true;
    } else if (!m_templates.empty()) {
        ShowTemplate(m_templates.front().path);
    }

    // 31
    CountSavedPhotos();
    Label(1013)->setText(
        QString(m_countFormat).replace(QStringLiteral("%d"), QString::number(m_signerCount)));

    // 32
    m_qrRect = Control(1078)->geometry();

    // 33
    if (g_ftpEnabled) {
        // The list is only hidden, not emptied: NextTemplate still walks through m_templates after
        // each save.
        m_templateList->hide();
        Control(1069)->hide();
        Control(1023)->hide();
        Control(1077)->show();
    }

    // 34
    const int displayType = GetDisPlayType();
    m_displayType = displayType;
    if (displayType == 2) {
        m_templateList->hide();
        Control(1006)->hide();
        Control(1069)->hide();
    }

    // 35
    m_panelRect =
        QRect(m_templateList->geometry().topLeft(), Control(1013)->geometry().bottomRight())
            .adjusted(-3, -3, 3, 3);
    // With automatic mailing SaveSignedPhoto opens the mail window itself, so the button for it is
    // taken away.
    if (m_autoMail)
        Control(1007)->hide();
    activateWindow();

    // 36
    if (m_signOnly) {
        // Cleared because the timer ends in ToggleSignOnly, which flips the value: 0 becomes 1
        // after 200 ms. Left at 1 it would be switched off instead. The delay lets the window open
        // before its first page is taken.
        m_signOnly = 0;
        StartTimer(kTimerSignOnly, 200);
    }

    // 37: touch, one point per contact id
    if (IsWindowsVersion7Touch() && allowMultiTouch && displayType != 2) {
        setAttribute(Qt::WA_AcceptTouchEvents);
        // m_multiTouch needs a touch screen that reports at least two contacts. Once set, mouse
        // events that come from the touch screen are left out, and strokes no longer depend on
        // m_mouseCaptured.
        for (const QInputDevice* device : QInputDevice::devices()) {
            const auto* pointing = qobject_cast<const QPointingDevice*>(device);
            if (pointing && device->type() == QInputDevice::DeviceType::TouchScreen &&
                pointing->maximumPoints() >= 2)
                m_multiTouch = 1;
        }
    }

    // 38
    const QString root = m_app ? m_app->StorageRoot() : QString();
    m_tempPhotoPath = root + storage::kTempPhoto;
    // A voice note left by an earlier run belongs to no sign-in of this window.
    m_tempVoicePath = root.isEmpty() ? QString() : root + storage::kTempVoiceNote;
    if (!m_tempVoicePath.isEmpty())
        QFile::remove(m_tempVoicePath);

    // 39-41
    const int hideAll = ini.GetIValue(section::kConfig, key::kHideAllWindow);
    LoadVideoList();
    if (!m_videos.isEmpty())
        Control(1087)->show();
    // The hiding is left to a timer because DoModal calls show() after this method. The window
    // then waits, its loop still running, for WM_SHOW_SIGN_WINDOW.
    if (hideAll)
        StartTimer(kTimerHide, 300);

    // 42
    RestartIdleTimer();

    // 43
    m_dragMode = ini.GetIValue(section::kConfig, key::kDragMode);
    m_workImage = QImage(m_pictureRect.size(), QImage::Format_RGB888);
    // Waits for the worker threads that are not finished yet, so it comes at the very end, when
    // they have had the whole opening for their work.
    ShowTemplateThumbnails();
    m_initialized = true;
    return false;
}

// Only the large-screen layout follows a new size. Without it the places computed in OnInitDialog
// stay.
void CTessalyDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!m_initialized || !m_largeScreen)
        return;
    m_layout.AS_OnSize(0, width(), height());
    ApplyPictureRect();
}

// Carries a changed picture area through to what is measured from it: save zone, preview, saving
// animation, page, drag copy and overlay. The idle animation comes before the comparison, because
// the list whose place it takes may have moved while the picture area stayed the same.
void CTessalyDlg::ApplyPictureRect()
{
    PlaceIdleAnimation();
    const QRect old = m_pictureRect;
    m_pictureRect = m_picture->geometry();
    if (m_pictureRect == old)
        return;
    // A save zone equal to the old area means "the whole picture" and grows or shrinks with it. A
    // smaller zone that was chosen by hand keeps its window coordinates.
    if (m_saveZone == old)
        m_saveZone = m_pictureRect;
    m_preview->setGeometry(signing::PreviewRect(m_previewSetting[0], m_previewSetting[1],
                                                m_previewSetting[2], m_previewSetting[3],
                                                m_pictureRect));
    if (m_lastPhotoMode && m_camera)
        m_camera->setViewRect(QRect(QPoint(0, 0), m_preview->size()));
    if (m_gifSaving.widget())
        m_gifSaving.widget()->setGeometry(QRect(QPoint(0, 0), m_pictureRect.size()));
    // A frozen picture keeps what it shows, at the new size.
    const QImage frozen = m_penDC;
    m_pen.SetDibTarget(&m_penDC, m_pictureRect.width(), m_pictureRect.height());
    if (!frozen.isNull()) {
        m_pen.SetBkImage(frozen);
        m_pen.Clear();
    }
    m_workImage = QImage(m_pictureRect.size(), QImage::Format_RGB888);
    if (m_overlay) {
        m_overlay->setGeometry(m_pictureRect);
        // Each template's hole is found again for the new size.
        const QString shown = m_overlay->GetTemplatePath();
        bool listed = false;
        for (TemplateEntry& entry : m_templates) {
            // Building the entry anew from its path is what renews the hole; the old one was found
            // for the old size. The order of the entries does not change, so they still match the
            // rows of the list.
            entry = TemplateEntry(entry.path);
            listed = listed || entry.path == shown;
        }
        if (listed)
            ShowTemplate(shown);
    }
    update();
}

void CTessalyDlg::PlaceIdleAnimation()
{
    QWidget* idle = m_gifIdle.widget();
    if (!idle)
        return;
    const QRect list = m_templateList->geometry();
    // Takes the column and the size of the list but starts at the top edge of the window, not at
    // the list's own top.
    idle->setGeometry(list.left(), 0, list.width(), list.height());
    // Beneath the list and the panel's labels, which stay usable over it.
    idle->lower();
}

// A button whose skin file is missing is hidden, so the set of pictures in the skin folder also
// decides which buttons a station offers. Each id used here needs an entry in the control table,
// since the spec is used without a test. The methods that show or hide buttons by mode run after
// this one.
void CTessalyDlg::ApplySkins()
{
    const auto skin = [this](int id) {
        const signing::ControlSpec* spec = signing::FindControl(id);
        const QString path = skinPath(QString::fromLatin1(spec->skin));
        if (QFile::exists(path))
            LoadButtonSkin(m_skins[id], path, Button(id));
        else
            Control(id)->hide();
    };
    for (int id : {1001, 1095, 1066, 1087, 1002, 1004})
        skin(id);
    m_background = m_pictureLoads.take(skinPath(QStringLiteral("back.jpg")));
    m_panelBackground = m_pictureLoads.take(skinPath(QStringLiteral("operatebk.jpg")));
    m_helpImage =
        m_pictureLoads.take(platform::suitePath(QStringLiteral("images/wedding/help.jpg")));
    for (int id : {1032, 1033, 1085, 1015, 1016, 1005, 1006, 1012, 1011, 1010,
                   1008, 1067, 1068, 1007, 1072, 1071, 1014, 1018, 1017, 1073})
        skin(id);
    m_cornerIcon = m_pictureLoads.take(skinPath(QStringLiteral("ico.png")));
}

// The leading :: picks the free function of the same name; without it the method would call itself
// without end.
void CTessalyDlg::LoadButtonSkin(CBitmapEx& bitmap, const QString& path, CButtonST* button)
{
    ::LoadButtonSkin(bitmap, path, button);
}

void CTessalyDlg::OnVideoButton()
{
    CDlgMciPlay loop(this);
    // The player works on the window's own list through this pointer. That holds because the
    // player is closed before this method returns.
    loop.m_videoList = &m_videos;
    loop.DoModal();
}

// Fills the list, the thumbnails and m_templates from the files that suit the current display
// type. The overlay must exist already, and the first template is prepared for it because
// OnInitDialog shows that one first.
void CTessalyDlg::LoadTemplateList()
{
    const QString folder = platform::suitePath(QStringLiteral("Template"));
    const QStringList names = signing::TemplateFiles(
        platform::listFolder(folder, platform::ListWhat::Files), GetDisPlayType());
    // Each template is decoded once on a worker thread, for its thumbnail and, the first one,
    // for the overlay, while the window goes on with its opening.
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The relative form, such as "Template/a.png", is the template's identity: it is the text
        // of the list row, the path in m_templates and what the overlay reports back. The full
        // path serves only for reading the file.
        const QString path = QStringLiteral("Template/") + names[i];
        // A shared_future, since up to two readers wait for the same decoded picture: the overlay
        // and the thumbnail's thread. A plain future could be read once.
        const std::shared_future<QImage> picture =
            std::async(std::launch::async, [file = platform::suitePath(path)] {
                return platform::picture::read(file);
            }).share();
        if (i == 0 && m_overlay && !m_lastPhotoMode)
            m_overlay->PrepareTemplate(path, picture);
        AddTemplateEntry(path, picture);
    }
}

// One call adds one element to m_thumbnails, to the list and to m_templates, so the same index
// means the same template in all three. The icon size is copied here, on the GUI thread, because
// the worker must not touch the list widget.
void CTessalyDlg::AddTemplateEntry(const QString& path, const std::shared_future<QImage>& picture)
{
    m_thumbnails.push_back(
        std::async(std::launch::async, [picture, icon = m_templateList->iconSize()] {
            return TemplateThumbnail(picture.get(), icon);
        }));
    m_templateList->addItem(new QListWidgetItem(path));
    m_templates.emplace_back(path);
}

void CTessalyDlg::ShowTemplateThumbnails()
{
    // The list's items and the thumbnails were made in the same order.
    for (size_t i = 0; i < m_thumbnails.size(); ++i) {
        if (QListWidgetItem* item = m_templateList->item(int(i)))
            item->setIcon(QIcon(QPixmap::fromImage(m_thumbnails[i].get())));
    }
    // The futures have been read and hold nothing more; cleared, a second call has nothing to do.
    m_thumbnails.clear();
}

// Runs on worker threads, which is why it works with QImage; the conversion to a QPixmap waits for
// ShowTemplateThumbnails on the GUI thread. The picture is stretched to the whole icon, white
// shows through its transparent parts, and an unreadable file leaves a white icon. An empty icon
// size becomes 1 x 1, because an image without pixels cannot be painted on.
QImage CTessalyDlg::TemplateThumbnail(const QImage& picture, QSize icon)
{
    QImage thumb(icon.isEmpty() ? QSize(1, 1) : icon, QImage::Format_RGB32);
    thumb.fill(Qt::white);
    if (!picture.isNull()) {
        QPainter p(&thumb);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(thumb.rect(), picture);
    }
    return thumb;
}

// Counts the pictures already in today's folder, so the number goes on where it stood when the
// window is opened again during the day. SaveSignedPhoto adds one per sign-in afterwards without
// counting again.
void CTessalyDlg::CountSavedPhotos()
{
    const QString folder = storage::subFolder(DayFolder(), storage::kWithTemplate);
    m_signerCount = int(platform::listFilesWithExtensions(folder, {QStringLiteral("jpg")}).size());
}

void CTessalyDlg::LoadVideoList()
{
    m_videos.clear();
    const QString folder = platform::suitePath(QStringLiteral("vedio"));
    for (const QString& name : platform::listFilesWithExtensions(folder, {QStringLiteral("avi")}))
        m_videos << folder + u'/' + name;
}

// The dialog is not closed: DoModal's loop goes on and the camera is left as it is.
// OnShowSignWindow brings the window back.
void CTessalyDlg::HideSignWindow()
{
    if (m_overlay)
        m_overlay->hide();
    hide();
}

bool CTessalyDlg::IsTimerRunning(int id) const
{
    const auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

// -1 for a timer that was not started yet, the same value that QTimer gives for one that has been
// stopped.
int CTessalyDlg::TimerRemainingMs(int id) const
{
    const auto it = m_timers.find(id);
    return it != m_timers.end() ? it->second->remainingTime() : -1;
}

// Creates the timer for this id at its first use and reuses it afterwards. Starting a running
// timer begins its time again from zero. The timers repeat, so a one-time action has to stop its
// own timer in OnTimer.
void CTessalyDlg::StartTimer(int id, int ms)
{
    QTimer*& t = m_timers[id];
    if (!t) {
        t = new QTimer(this);
        // A coarse timer may end up to 5 % early or late: a minute would vary by seconds.
        t->setTimerType(Qt::PreciseTimer);
        connect(t, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    }
    t->start(ms);
}

void CTessalyDlg::KillTimer(int id)
{
    const auto it = m_timers.find(id);
    if (it != m_timers.end())
        it->second->stop();
}

// The one-time timers are stopped before their action: OnReturnButton, for one, can open a box
// with an event loop of its own, in which a timer still running would fire again. The idle timer
// is left running and repeats until RestartIdleTimer begins its interval anew.
void CTessalyDlg::OnTimer(int id)
{
    switch (id) {
    case kTimerHotCorner:
        KillTimer(id);
        OnReturnButton();
        break;
    case kTimerCountdown:
        KillTimer(id);
        g_countdownRunning = false;
        TakePhoto();
        break;
    case kTimerSignOnly:
        KillTimer(id);
        // WirePhotoAndPens connects this signal to ToggleSignOnly, which turns the mode cleared in
        // step 36 of OnInitDialog on again.
        emit signOnlyDue();
        break;
    case kTimerHide:
        KillTimer(id);
        HideSignWindow();
        break;
    case kTimerIdle:
        // The display program on the extended screen comes forward, or starts again.
        if (m_app && !m_app->ActivateDisplayProgram())
            CTessalyApp::StartDisplayProgram(m_app);
        break;
    default:
        break;
    }
}

void CTessalyDlg::LoadSavingAnimation()
{
    if (m_savingAnimationRead)
        return;
    // Set before the loading, so a missing or unreadable file is not tried again after every save.
    // widget() may then be null, and the users of the animation test for that.
    m_savingAnimationRead = true;
    m_gifSaving.Load(platform::suitePath(QStringLiteral("images/wedding/Gif/Save.gif")));
    m_gifSaving.Create(this, QRect(QPoint(0, 0), m_pictureRect.size()));
    // The animation has to come to an end, since OnGifFinished is what brings the live picture
    // back after a save.
    m_gifSaving.setLoop(false);
    if (m_gifSaving.widget())
        m_gifSaving.widget()->hide();
}

// Work that the first picture of the window does not need. The saving animation and the next
// template are made ready here so that the first save does not have to wait for them.
void CTessalyDlg::AfterFirstPaint()
{
    LoadSavingAnimation();
    if (const QString next = NextTemplatePath(); !next.isEmpty() && m_overlay)
        m_overlay->PrepareTemplate(next);
}

void CTessalyDlg::paintEvent(QPaintEvent*)
{
    if (!m_painted) {
        m_painted = true;
        // A zero timer runs when control is back in the event loop, that is after this paint has
        // ended.
        QTimer::singleShot(0, this, &CTessalyDlg::AfterFirstPaint);
    }
    QPainter painter(this);
    OnEraseBkgnd(painter);
    OnPaint(painter);
}

void CTessalyDlg::OnEraseBkgnd(QPainter& p)
{
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // QRect::right() is the last column inside the rectangle, so the background starts one
    // further: a picture area 1440 wide at x = 0 has right() = 1439 and the background begins at
    // 1440.
    const QRect picture = m_picture->geometry();
    if (!m_background.isNull())
        p.drawImage(QRect(QPoint(picture.right() + 1, 0), QPoint(width() - 1, height() - 1)),
                    m_background);
    if (!m_cornerIcon.isNull())
        p.drawImage(Control(1084)->geometry(), m_cornerIcon);
    if (!m_panelBackground.isNull())
        p.drawImage(m_panelRect, m_panelBackground);
    if (!m_qrBitmap.isNull()) {
        // Smoothing would blur the edges between the dark and light squares of the code and make
        // it harder to scan when it is scaled to m_qrRect.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(m_qrRect, m_qrBitmap);
    }
}

// Draws the page and, while a save zone is being chosen, the red band over it. The time this takes
// goes into m_paintTicks, from which PenMove works out how often a brush stroke may ask for a
// repaint.
void CTessalyDlg::OnPaint(QPainter& p)
{
    QElapsedTimer ticks;
    ticks.start();
    // In LastPhoto mode the page (blank or the last photo) lies behind the camera preview too.
    if ((m_photoFrozen || m_lastPhotoMode) && !m_penDC.isNull()) {
        p.drawImage(QRect(QPoint(0, 0), m_pictureRect.size()), m_penDC);
        if (m_zoneSelecting) {
            p.setPen(QPen(Qt::red, 4));
            p.setBrush(Qt::NoBrush);
            p.drawRect(m_zoneBand);
        }
    }
    m_paintTicks = int(ticks.elapsed());
}

void CTessalyDlg::done(int result)
{
    // Closed from outside (the session's end over the start window): the same end as the exit.
    if (result == Rejected)
        DropTempFiles();
    // Before QDialog::done, which ends the loop in DoModal: by the time the caller goes on, the
    // settings are written and the camera is closed.
    OnDestroy();
    QDialog::done(result);
}

// Runs once, from done() or from the destructor, whichever comes first. It stores what the guest
// or the staff changed in this window: delay, pen colour and pen type.
void CTessalyDlg::OnDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    using namespace settings;
    CIni ini(kConfigFile);
    ini.WriteValue(section::kConfig, key::kDelayPhoto, m_delayPhoto);
    // A Windows colour value: red in the low byte.
    const int colour = m_penColor.red() | (m_penColor.green() << 8) | (m_penColor.blue() << 16);
    // The reverse of the reading in OnInitDialog: red 255, green 200 and blue 0 give 255 + 200 *
    // 256 + 0 = 51455.
    ini.WriteValue(section::kConfig, QStringLiteral("defaultColor"), colour);
    ini.WriteValue(section::kConfig, key::kPenType, m_penType);
    KillTimer(3);
    // The object lives on for a while after it is closed, and these timers would still act on it:
    // one hides the window, the other starts the display program.
    KillTimer(kTimerHide);
    KillTimer(kTimerIdle);
    // A window closed during a countdown leaves none running for the next one.
    g_countdownRunning = false;
    // Working copies that MailSignedPhoto and HandOverToFtp leave in the suite folder; a guest's
    // picture is not kept there past the window.
    QFile::remove(platform::suitePath(QStringLiteral("TempSaveImg.jpg")));
    QFile::remove(platform::suitePath(QStringLiteral("TempSaveImg.bmp")));
    if (m_camera)
        m_camera->Close();
}

// ---- Photo and capture modes ----

void CTessalyDlg::WirePhotoAndPens()
{
    const auto onClick = [this](int id, auto handler) {
        if (CButtonST* b = Button(id))
            connect(b, &QAbstractButton::clicked, this, handler);
    };
    onClick(1001, [this] { OnPhotoButton(); });
    onClick(1066, [this] { OnReturnButton(); });
    onClick(1095, [this] { OnCameraButton(); });
    onClick(1087, [this] { OnVideoButton(); });
    onClick(1004, [this] { ReSign(); });
    onClick(1033, [this] { SelectPencil(); });
    onClick(1032, [this] { SelectHighlighter(); });
    onClick(1068, [this] { SelectBrush(); });
    onClick(1008, [this] { OnCustomColor(); });
    for (const pens::ColourButton& c : pens::kColourButtons) {
        const QColor colour = c.color;
        onClick(c.id, [this, colour] { SelectPenColor(colour); });
    }
    // The width is taken when the slider is let go, not at each step while it is being dragged.
    connect(m_penSlider, &CMySliderControl::captureReleased, this,
            &CTessalyDlg::OnPenWidthReleased);
    connect(m_templateList, &QListWidget::itemClicked, this, &CTessalyDlg::OnTemplateClick);
    connect(this, &CTessalyDlg::signOnlyDue, this, &CTessalyDlg::ToggleSignOnly);
    // Kept as a replaceable function so that the colour dialog can be exchanged. A cancelled
    // dialog gives an invalid colour, which becomes "no choice" and leaves the pen as it was.
    // ReconfigurePrinter is given the same function.
    m_colorChooser = [this](const QColor& current) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(current, this);
        return chosen.isValid() ? std::optional<QColor>(chosen) : std::nullopt;
    };
    // Without tracking, moves arrive only while a button is down, and the pen cursor could not
    // follow a pointer that just enters or leaves the picture area.
    setMouseTracking(true);
}

void CTessalyDlg::SetButtonSkin(int id, const QString& text, const QString& skinFile)
{
    CButtonST* button = Button(id);
    if (!button)
        return;
    button->setText(text);
    // A missing skin leaves the button's previous picture.
    const QString path = skinPath(skinFile);
    if (QFile::exists(path))
        LoadButtonSkin(m_skins[id], path, button);
}

// Keeps the window's flag, the copy the camera sees and the cursor in step. Change the flag
// through this method once the window is open; the page in m_penDC must be ready before it becomes
// true, since OnPaint draws it from then on.
void CTessalyDlg::SetFrozen(bool frozen)
{
    m_photoFrozen = frozen;
    m_liveState.m_photoFrozen = frozen;
    UpdatePenCursor(mapFromGlobal(QCursor::pos()));
}

void CTessalyDlg::StartCountdown()
{
    StartTimer(kTimerCountdown, capture::kCountdownMs);
    g_countdownRunning = true;
    CWave::Play(QStringLiteral("Sound/delaySound.wav"));
}

// One button for two things. On a live picture it takes the photo, at once or after the countdown;
// on a frozen one it cancels the photo. In LastPhoto mode the preview tells the two apart: shown,
// a photo is taken; hidden with the camera switched on, a photo has been taken and is cancelled.
void CTessalyDlg::OnPhotoButton()
{
    if (m_lastPhotoMode) {
        if (m_preview && !m_preview->isHidden()) {
            if (m_photoFrozen || g_countdownRunning)
                return;
            if (m_delayPhoto)
                StartCountdown();
            else
                TakePhoto();
        } else if (m_cameraShown) {
            ResetCapture();
        }
        return;
    }
    if (m_photoFrozen) {
        ResetCapture();
        m_dragArmed = false;
        if (m_overlay)
            m_overlay->RefreshMatrixSignature(1);
    } else if (g_countdownRunning) {
        return;
    } else if (m_delayPhoto) {
        StartCountdown();
    } else {
        // The frame is rendered again at once and the photo composes the window's own
        // layers, so nothing has to reach the screen before the photo is taken.
        if (m_overlay)
            m_overlay->RefreshMatrixSignature(0);
        TakePhotoWhenShown();
    }
    if (QWidget* b = Control(1001))
        b->update();
}

// An open camera that has not yet put a frame on the window gets its photo with the first frame it
// delivers. Without an open camera there is nothing to wait for, and the photo is taken at once.
void CTessalyDlg::TakePhotoWhenShown()
{
    if (!m_camera || !m_camera->isOpened() || m_camera->isShowingFrame()) {
        TakePhoto();
        return;
    }
    // Queued after the camera's own handling of the frame, which puts it on the window.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(
        m_camera.get(), &CCameraCapture::frameCaptured, this,
        [this, once] {
            // One frame answers one press. The handle lives in a shared pointer because the lambda
            // needs it after this method has returned. If two presses waited for the same frame,
            // the second TakePhoto finds the picture frozen and does nothing.
            disconnect(*once);
            TakePhoto();
        },
        Qt::QueuedConnection);
}

// Turns the live picture into the page to be signed. The tests that can refuse the photo come
// first, before strokes, page or flags are touched, so a refusal leaves the live picture as it
// was. After them the order is fixed: compose the picture from the visible widgets, make it the
// page, set the frozen flag, then hide the live widgets.
void CTessalyDlg::TakePhoto()
{
    if (m_photoFrozen)
        return;
    if (m_lastPhotoMode) {
        if (!m_preview || m_preview->isHidden())
            return;
    } else if (m_picture->isHidden() || (m_overlay && m_overlay->isHidden() && m_frameVisible)) {
        // Another part of the window covers the live picture (the save animation); with the
        // frame hidden by its button only the picture area tells.
        return;
    }
    // m_lastShotTime is also set when the window opens and at each save, so a press within the
    // same second as one of these is refused. Sign-only is exempt because its next page is taken
    // right after a save.
    const QDateTime t = platform::seams().clock->now();
    if (!m_signOnly && capture::SameShotSecond(t, m_lastShotTime))
        return;
    // The plain photo first: a photo that cannot be kept is not taken, the live picture stays.
    bool plainKept = false;
    if (m_camera) {
        // The frame the window shows, which the frozen picture below is made of; the camera's
        // newest frame may already be a few frames on. Before the window shows one, the
        // camera's own.
        QImage frame;
        if (m_camera->isShowingFrame())
            m_camera->ShownImage(frame);
        else
            m_camera->ToImage(frame);
        // An open camera that has not delivered its first picture yet: no photo of nothing.
        if (frame.isNull() && m_camera->isOpened())
            return;
        if (!frame.isNull() && !m_tempPhotoPath.isEmpty()) {
            plainKept = KeepTempPhoto(frame);
            // A sign-only page is what the screen shows: without room for its plain photo it
            // is taken all the same, and its sign-in keeps none.
            if (!plainKept && !m_signOnly)
                return;
        }
    }
    // From here on the photo is certain. Strokes of the previous page go now; they would otherwise
    // be saved with the new one.
    m_strokes.clear();
    if (!m_signOnly)
        CWave::Play(QStringLiteral("Sound/cap.wav"));
    m_lastShotTime = t;
    m_plainPhotoKept = plainKept;

    // The picture area as shown, live layers included; rendered before the window paints
    // the frozen picture instead.
    {
        const AnimationsHidden hidden{m_gifIdle.widget(), m_gifSaving.widget()};
        m_pen.SetBkImageFromWnd(m_pictureRect, this);
    }
    // The picture just composed is the pen's background; ReSign later calls Clear alone to get
    // back to it without the writing.
    m_pen.Clear();
    m_lastPoint.Clear();
    SetFrozen(true);
    DropZoneSelection();

    if (m_lastPhotoMode) {
        m_preview->hide();
    } else {
        // Child widgets cover what the window paints itself, so the live picture and the frame
        // must go for the frozen page to be seen.
        m_picture->hide();
        if (m_overlay)
            m_overlay->hide();
    }
    SetButtonSkin(1001, QStringLiteral("取消"), QStringLiteral("cancel.jpg"));
    // Taken again at the end, since the work above can run into the next second. SaveSignedPhoto
    // compares with this time and refuses a save within the second in which the photo was
    // finished.
    m_lastShotTime = platform::seams().clock->now();
    update();
}

bool CTessalyDlg::KeepTempPhoto(const QImage& frame)
{
    // Becomes the plain photo as it is: the same quality as the guest's other pictures. Only
    // this window reads it back, so the guest does not wait for the disk.
    QString reason;
    if (SignSaver::writePicture(m_tempPhotoPath, frame, &reason, SignSaver::Keep::Scratch))
        return true;
    qWarning("station: the photo cannot be kept as %s: %s", qUtf8Printable(m_tempPhotoPath),
             qUtf8Printable(reason));
    // Sign-only has no photo to take again; its page goes on without one.
    if (!m_signOnly)
        ShowGuestMessage(kPhotoNotKeptText);
    return false;
}

void CTessalyDlg::ShowGuestMessage(const QString& text)
{
    platform::MsgBox box;
    box.owner = this;
    box.caption = QStringLiteral("Tips");
    box.text = text;
    box.icon = platform::MsgIcon::Warning;
    platform::messageBox(box);
}

// Gives up the frozen photo and goes back to the live picture. Sign-only mode is left alone,
// because there the next page is taken by the program and no live picture waits for a press. The
// kept photo, the voice note and the strokes go together, so nothing of one guest reaches the next
// guest's save.
void CTessalyDlg::ResetCapture()
{
    if (m_signOnly || !m_photoFrozen)
        return;
    m_plainPhotoKept = false;
    // A voice note kept from a failed save goes with the photo it belonged to.
    if (!m_tempVoicePath.isEmpty())
        QFile::remove(m_tempVoicePath);
    m_strokes.clear();
    m_pen.Clear();
    m_leafNodes.clear();
    m_lastPoint.Clear();
    if (!m_lastPhotoMode) {
        if (!m_tempPhotoPath.isEmpty())
            QFile::remove(m_tempPhotoPath);
        if (m_overlay && m_frameVisible)
            m_overlay->show();
        m_picture->show();
    } else if (m_cameraShown) {
        m_pen.SetBkImage(QStringLiteral("template/1.png"));
        if (m_preview)
            m_preview->show();
    }
    update();
    SetFrozen(false);
    SetButtonSkin(1001, QStringLiteral("拍照"), QStringLiteral("cap.jpg"));
    // A recording still running belongs to the photo being given up, so it ends with it and the
    // button gets its idle picture back.
    if (m_recorder.IsRecording()) {
        m_recorder.StopRecord(QString());
        const QString record = skinPath(QStringLiteral("record.jpg"));
        if (QFile::exists(record))
            LoadButtonSkin(m_skins[1016], record, Button(1016));
    }
    update();
}

// Gives up the photo first, whatever follows. With the hide-all setting the window then waits
// hidden; otherwise the guest is asked and Yes ends it. The setting is read from the file at each
// press, so a change applies without a restart.
void CTessalyDlg::OnReturnButton()
{
    ResetCapture();
    const CIni ini(settings::kConfigFile);
    if (ini.GetIValue(settings::section::kConfig, settings::key::kHideAllWindow)) {
        HideSignWindow();
        return;
    }
    platform::MsgBox box;
    box.owner = this;
    box.text = GetLanStr(40);
    box.caption = QStringLiteral("tips");
    box.buttons = platform::MsgButtons::YesNo;
    if (platform::messageBox(box) == platform::MsgAnswer::Yes)
        ExitSigning();
}

// The paths may be empty when no storage root is known. Removing a file that does not exist is
// harmless: QFile::remove just reports false.
void CTessalyDlg::DropTempFiles()
{
    if (!m_tempPhotoPath.isEmpty())
        QFile::remove(m_tempPhotoPath);
    if (!m_tempVoicePath.isEmpty())
        QFile::remove(m_tempVoicePath);
}

// The regular end of the window, for the return button as well as for the end of the session. The
// camera is released before accept(), whose path through done() and OnDestroy then finds none left
// to close.
void CTessalyDlg::ExitSigning()
{
    DropTempFiles();
    if (m_camera) {
        m_camera->Close();
        m_camera.reset();
    }
    accept();
}

// Switches the camera on and off in LastPhoto mode; in the other mode the button does nothing.
void CTessalyDlg::OnCameraButton()
{
    if (!m_lastPhotoMode || !m_preview)
        return;
    // The preview can be hidden for two reasons. With the camera off it is shown. With the camera
    // on and a photo frozen, the preview was hidden by TakePhoto, and the press means "camera
    // off": the other branch drops the photo and goes back to the blank page.
    if (m_preview->isHidden() && (!m_cameraShown || !m_photoFrozen)) {
        m_preview->show();
        SetButtonSkin(1095, QStringLiteral("隐藏摄像头"), QStringLiteral("camerahide.jpg"));
        SetFrozen(false);
        m_cameraShown = 1;
    } else {
        m_preview->hide();
        SetButtonSkin(1095, QStringLiteral("摄像头"), QStringLiteral("camera.jpg"));
        SetButtonSkin(1001, QStringLiteral("拍照"), QStringLiteral("cap.jpg"));
        // Frozen without a photo: the blank page set below takes the guest's writing just as a
        // photo would.
        SetFrozen(true);
        m_cameraShown = 0;
        m_plainPhotoKept = false;
        if (!m_tempVoicePath.isEmpty())
            QFile::remove(m_tempVoicePath);
        m_strokes.clear();
        m_lastPoint.Clear();
        m_pen.SetBkImage(QStringLiteral("template/1.png"));
        m_pen.Clear();
        update();
    }
}

// Follows m_signOnly as it is at the moment of the call. In sign-only mode the program takes the
// pages itself, so buttons such as photo, frame, voice note and mail are taken away.
void CTessalyDlg::ShowSignOnlyButtons()
{
    for (int id : {1019, 1001, 1006, 1016, 1071, 1007}) {
        if (QWidget* w = Control(id))
            w->setVisible(!m_signOnly);
    }
}

// Switching off acts at once and leaves a frozen page as it is. Switching on takes the first page
// after kSignOnlyWaitMs, and the buttons go only then, so the state is looked at again when the
// wait is over.
void CTessalyDlg::ToggleSignOnly()
{
    m_signOnly = !m_signOnly;
    if (!m_signOnly) {
        ShowSignOnlyButtons();
        return;
    }
    // Each page carries the frame: hidden by its button, it comes back as the button brings it.
    if (!m_frameVisible)
        ShowFrame();
    QTimer::singleShot(capture::kSignOnlyWaitMs, this, [this] {
        // Switched off again meanwhile: no photo.
        if (m_signOnly)
            TakePhoto();
        ShowSignOnlyButtons();
    });
}

// In force at once for this window, but written to the settings file only by OnDestroy.
void CTessalyDlg::ToggleDelayPhoto()
{
    m_delayPhoto = !m_delayPhoto;
    platform::MsgBox box;
    box.owner = this;
    box.caption = QStringLiteral("Tips");
    box.text = GetLanStr(m_delayPhoto ? 109 : 110);
    platform::messageBox(box);
}

int CTessalyDlg::OnShowSignWindow()
{
    show();
    raise();
    activateWindow();
    // The frame is a live layer: a frozen photo or page already holds it, and the guest's
    // writing over it stays in sight (and in the save).
    if (m_overlay && m_frameVisible && !m_photoFrozen)
        m_overlay->show();
    // A page refused while the window was hidden is taken now that the guest sees it.
    if (m_signOnly && !m_photoFrozen)
        TakePhoto();
    return 0;
}

// ---- Commands: keys, remote codes, the idle watchdog, the menu and the other buttons ----

namespace {
// The caption of the boxes that carry the application's title.
const QString kAppTitle = QStringLiteral("Tessaly");
} // namespace

void CTessalyDlg::WireCommands()
{
    const auto onClick = [this](int id, auto handler) {
        if (CButtonST* b = Button(id))
            connect(b, &QAbstractButton::clicked, this, handler);
    };
    onClick(1005, [this] { OnSeatGuide(); });
    onClick(1006, [this] { ToggleFrame(); });
    onClick(1067, [this] { OnAlbumWall(); });
    onClick(1072, [this] { ShowHelpPicture(); });
    onClick(1073, [this] { StartLumbrix(); });
}

// CommandKeys decides from the key and the window's state, CarryOut acts. The result goes back to
// the caller, which has to know whether the key was used up.
CommandKeys::Result CTessalyDlg::HandleSignPageKey(int key)
{
    const CommandKeys::Result r = CommandKeys::SignPageKey(KeyContextNow(m_photoFrozen), key);
    CarryOut(r.action);
    return r;
}

void CTessalyDlg::CarryOut(CommandKeys::Action action)
{
    using Action = CommandKeys::Action;
    switch (action) {
    case Action::None:
        break;
    case Action::TakePhoto:
        TakePhoto();
        break;
    case Action::PhotoButton:
        OnPhotoButton();
        break;
    case Action::ResetCapture:
        ResetCapture();
        break;
    case Action::Save:
        SaveSignedPhoto();
        break;
    case Action::SaveButton:
        OnSaveButton();
        break;
    case Action::ReSign:
        ReSign();
        break;
    case Action::Print:
        PrintSignedPhoto();
        break;
    case Action::Record:
        OnRecordButton();
        break;
    case Action::Menu:
        if (m_overlay)
            m_overlay->ShowPopupMenu(QPoint(200, 200));
        break;
    case Action::SignOnly:
        ToggleSignOnly();
        break;
    case Action::SeatGuide:
        OnSeatGuide();
        break;
    case Action::ToggleFrame:
        ToggleFrame();
        break;
    case Action::Return:
        OnReturnButton();
        break;
    case Action::Pencil:
        SelectPencil();
        break;
    case Action::Highlighter:
        SelectHighlighter();
        break;
    case Action::PenWider:
    case Action::PenNarrower:
    case Action::PenColour:
    case Action::Unanswered:
        // Remote codes only: OnRemoteCommand carries them out with their values.
        break;
    }
}

int CTessalyDlg::OnRemoteCommand(qint64 code)
{
    using Action = CommandKeys::Action;
    const CommandKeys::Remote r = CommandKeys::RemoteCommand(code);
    switch (r.action) {
    case Action::PenWider:
    case Action::PenNarrower:
        // The pencil and the highlighter take m_penWidth afresh for each segment; only the brush
        // has its width stored in m_pen and must be told.
        m_penWidth = CommandKeys::RemotePenWidth(m_penWidth, r.action == Action::PenWider ? 1 : -1);
        if (m_penType == pens::kBrush)
            m_pen.SetWidth(pens::DrawnWidth(pens::kBrush, m_penWidth));
        break;
    case Action::PenColour:
        SelectPenColor(r.colour);
        break;
    case Action::Unanswered: {
        // Codes that keep coming while the box is open add no second one.
        if (m_unansweredShown)
            break;
        m_unansweredShown = true;
        platform::MsgBox box;
        box.owner = this;
        box.text = QStringLiteral("未响应此消息");
        box.caption = kAppTitle;
        platform::messageBox(box);
        m_unansweredShown = false;
        break;
    }
    default:
        CarryOut(r.action);
        break;
    }
    return 0;
}

// Called on pen-down, on a press on the frame and on a save, so the timer runs out only after a
// stretch without these. A zero setting means that no watchdog is started.
void CTessalyDlg::RestartIdleTimer()
{
    const CIni ini(settings::kConfigFile);
    if (ini.GetIValue(settings::section::kConfig, settings::key::kScreenProtect) == 0)
        return;
    StartTimer(kTimerIdle, m_idleTimerMs);
}

void CTessalyDlg::OnSeatGuide()
{
    ShowSearchDlg(this);
}

// A frozen page already holds the frame as part of its picture, so the button has no effect there.
// Without the frame the camera fills the whole picture area; ShowFrame puts it back into the
// template's hole.
void CTessalyDlg::ToggleFrame()
{
    if (m_photoFrozen)
        return;
    if (m_frameVisible) {
        m_frameVisible = 0;
        if (m_overlay)
            m_overlay->hide();
        if (m_camera)
            m_camera->setViewRect(QRect(QPoint(0, 0), m_pictureRect.size()));
    } else {
        ShowFrame();
    }
}

void CTessalyDlg::ShowFrame()
{
    m_frameVisible = 1;
    if (!m_overlay)
        return;
    // A frozen photo keeps its picture; the frame comes back with the next live one.
    if (!m_photoFrozen)
        m_overlay->show();
    // The live picture goes back into the frame's hole at once rather than staying
    // stretched under the frame until the next template.
    m_overlay->PlaceCamera();
}

void CTessalyDlg::OnAlbumWall()
{
    if (GetDisPlayType() == 1) {
        if (m_app)
            m_app->Show3DWall();
    } else {
        BeginDunmere(QString());
    }
}

// Covers the save zone with the help picture until the next pen-down in the writing area. Whether
// the overlay was visible is remembered, so PenDown can restore exactly that state and does not
// show a frame that had been switched off.
void CTessalyDlg::ShowHelpPicture()
{
    if (m_helpImage.isNull())
        return;
    m_overlayWasVisible = m_overlay && !m_overlay->isHidden();
    if (m_overlayWasVisible)
        m_overlay->hide();
    if (!m_helpView) {
        auto* view = new QLabel(this);
        view->setScaledContents(true);
        // The pen-down that removes it belongs to the window.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_helpView = view;
    }
    static_cast<QLabel*>(m_helpView)->setPixmap(QPixmap::fromImage(m_helpImage));
    m_helpView->setGeometry(m_saveZone);
    m_helpView->show();
    m_helpView->raise();
    m_helpShown = true;
}

void CTessalyDlg::StartLumbrix()
{
    ProgramLauncher::StartIfNotRunning(QStringLiteral("Lumbrix.exe"));
}

void CTessalyDlg::ToggleTimeStamp()
{
    m_stampTime = m_stampTime ? 0 : 1;
}

// Flips a setting that counts from the next start; the running window does not change. The value
// comes from the file, not from a member, so two presses in a row give the old state again: 0
// becomes 1, and anything else becomes 0. The text for the box is made from the new value.
void CTessalyDlg::FlipNextStartSetting(const QString& section, const QString& key,
                                       const std::function<QString(int)>& text,
                                       const QString& caption)
{
    CIni ini(settings::kConfigFile);
    const int next = ini.GetIValue(section, key) == 0 ? 1 : 0;
    platform::MsgBox box;
    box.owner = this;
    box.caption = caption;
    box.text = text(next);
    // Said to have changed only when it has.
    if (!ini.WriteValue(section, key, next)) {
        qWarning("station: [%s] %s could not be written to %s", qUtf8Printable(section),
                 qUtf8Printable(key), qUtf8Printable(ini.Path()));
        box.text = QStringLiteral("设置未能保存，请检查设置文件是否可写。");
        box.icon = platform::MsgIcon::Warning;
    }
    platform::messageBox(box);
}

void CTessalyDlg::ToggleFtpUpload()
{
    FlipNextStartSetting(
        settings::section::kAdditional, settings::key::kEnableFtp,
        [](int next) { return GetLanStr(next ? 119 : 120) + GetLanStr(118); },
        QStringLiteral("Tips"));
}

void CTessalyDlg::ToggleStartWindow()
{
    FlipNextStartSetting(
        settings::section::kConfig, settings::key::kShowStart,
        [](int next) { return GetLanStr(next ? 121 : 122) + GetLanStr(118); },
        QStringLiteral("Tips"));
}

void CTessalyDlg::ToggleLastPhotoMode()
{
    // The window was set up for its mode when it opened; switching it now would leave one
    // guest's photo frozen for the next. The file carries the choice to the next start.
    FlipNextStartSetting(
        settings::section::kConfig, settings::key::kLastPhoto,
        [](int) { return QStringLiteral("重启软件生效"); }, kAppTitle);
}

void CTessalyDlg::OnCameraAdjust()
{
    if (m_camera && m_camera->isOpened())
        m_camera->showSettingsPage();
}

// Time stamp, sign-only, photo state and delay show what is in force now. The upload, start window
// and LastPhoto entries are read from the file, because their commands change only the file and
// the menu should show the choice for the next start.
menu::State CTessalyDlg::MenuState() const
{
    using namespace settings;
    const CIni ini(kConfigFile);
    menu::State s;
    s.stampTime = m_stampTime != 0;
    s.signOnly = m_signOnly != 0;
    s.overlayVisible = m_overlay && !m_overlay->isHidden();
    s.photoFrozen = m_photoFrozen;
    s.delayPhoto = m_delayPhoto != 0;
    s.autoShow3DFolder = !m_app || m_app->m_autoShow3DFolder != 0;
    s.ftpEnabled = ini.GetIValue(section::kAdditional, key::kEnableFtp) != 0;
    s.showStart = ini.GetIValue(section::kConfig, key::kShowStart) != 0;
    s.lastPhotoNext = ini.GetIValue(section::kConfig, key::kLastPhoto) != 0;
    return s;
}

void CTessalyDlg::OnMenuCommand(int command)
{
    switch (command) {
    case menu::kReconfigurePrinter:
        ReconfigurePrinter();
        break;
    case menu::kPictureTips:
        ShowPictureTips();
        break;
    case menu::kTimeStamp:
        ToggleTimeStamp();
        break;
    case menu::kCameraAdjust:
        OnCameraAdjust();
        break;
    case menu::kSignOnly:
        ToggleSignOnly();
        break;
    case menu::kSaveZone:
        StartZoneSelection();
        break;
    case menu::kDelayPhoto:
        ToggleDelayPhoto();
        break;
    case menu::kManualView:
        if (m_app)
            m_app->ToggleAuto3DFolder();
        break;
    case menu::kFtpUpload:
        ToggleFtpUpload();
        break;
    case menu::kLastPhoto:
        ToggleLastPhotoMode();
        break;
    case menu::kStartWindow:
        ToggleStartWindow();
        break;
    default:
        break;
    }
}

// ---- Pens ----

bool CTessalyDlg::InWritingArea(QPoint pt) const
{
    // Writing outside the save zone would not be in the saved picture, so the pen does not draw
    // there.
    if (!m_saveZone.contains(pt))
        return false;
    if (m_displayType != 2)
        return true;
    // m_leafRect is measured from the overlay's corner and pt from the window's. A leaf at (10,
    // 20) in an overlay placed at (5, 0) therefore begins at (15, 20) in the window. Display type
    // 2 takes writing on the leaf alone.
    return m_overlay && m_overlay->m_leafRect.translated(m_overlay->pos()).contains(pt);
}

namespace {
qint64 steadyMs();
}

// Contact 0 is the mouse; event() numbers touch points from 1. Drawing begins here only for the
// brush, as pencil and highlighter need a second point and draw in PenMove or PenUp. The start
// point is recorded on a frozen page even outside the writing area, so that a stroke may enter it
// later.
void CTessalyDlg::PenDown(quint32 contact, int x, int y)
{
    const QPoint pt(x, y);
    RestartIdleTimer();
    // Read once at the press, so that the moves of a stroke are judged by one and the same display
    // type.
    m_displayType = GetDisPlayType();
    // A press held in this corner for kHotCornerMs works like the return button. PenMove and PenUp
    // stop the timer when the pointer leaves the corner, and PenUp leaves it running for a release
    // inside.
    if (m_hotCorner.contains(pt))
        StartTimer(kTimerHotCorner, capture::kHotCornerMs);
    if (m_pictureRect.contains(pt) && m_zoneSelecting) {
        if (m_zone && m_zone->press(pt))
            m_zoneBand = QRect(pt, QSize());
    } else if (InWritingArea(pt)) {
        if (m_helpShown) {
            m_helpShown = false;
            if (m_helpView)
                m_helpView->hide();
            if (m_overlay)
                m_overlay->setVisible(m_overlayWasVisible);
            update(m_saveZone);
        } else if (!m_photoFrozen) {
            return;
        } else if (m_penType == pens::kBrush) {
            m_pen.PushStart(pt, contact);
            // A new stroke has handed over no nodes yet, so the count for this contact starts at
            // zero again.
            m_leafTaken[contact] = 0;
            update(m_pen.LastDirtyRect() & m_saveZone);
        }
    }
    if (m_photoFrozen) {
        m_lastPoint.Set(contact, pt);
        // Marks that the running mouse stroke began with a press this window took; PenUp ignores a
        // mouse release without it.
        if (!m_multiTouch && contact == 0)
            m_mouseCaptured = true;
    }
}

// Draws straight into the page, so the segment is part of what will be saved, and repaints only
// the box around it.
void CTessalyDlg::DrawSegmentNow(const StrokeSegment& seg)
{
    if (m_penDC.isNull())
        return;
    QPainter p(&m_penDC);
    // The operation is a bitwise AND of pen and page. With a pen of (255, 255, 0) a pixel (200,
    // 180, 160) becomes (200, 180, 0): white paper takes the pen's colour while black writing
    // stays black, and a second pass over the same place changes nothing.
    if (seg.penType == pens::kHighlighter) {
        // Mask pen: the line keeps only what the colour lets through.
        p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        p.setPen(
            QPen(seg.color, std::max(1, seg.width), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(seg.from, seg.to);
    } else {
        CAlphaPen pen(&p);
        pen.SetLineColor(seg.color);
        pen.SetLineSize(seg.width * pens::kPencilFactor);
        pen.DrawLine(seg.from, seg.to);
    }
    // Half the line's width lies outside the box of its end points; two more pixels cover the
    // rounding and the soft edge. With less, bits of the line would stay unpainted until the next
    // full repaint.
    const int grow = seg.width * pens::kPencilFactor / 2 + 2;
    update(QRect(seg.from, seg.to).normalized().adjusted(-grow, -grow, grow, grow));
}

void CTessalyDlg::PenMove(int buttons, quint32 contact, int x, int y)
{
    const QPoint pt(x, y);
    const bool left = (buttons & 1) != 0;
    // Stands before the test for a running stroke, so even a move without a pressed button ends
    // the wait in the corner.
    if (!(left && m_hotCorner.contains(pt)))
        KillTimer(kTimerHotCorner);
    const std::optional<QPoint> last = m_lastPoint.Last(contact);
    if (!last || !left)
        return;
    if (m_pictureRect.contains(pt) && m_zoneSelecting) {
        if (m_zone && m_zone->anchored()) {
            // The old band is marked for repainting before the new one replaces it, or its lines
            // would stay on the screen. The margin of 4 covers the pen of width 4, half of which
            // lies outside the rectangle.
            update(m_zoneBand.adjusted(-4, -4, 4, 4));
            m_zoneBand = m_zone->band(pt);
            update(m_zoneBand.adjusted(-4, -4, 4, 4));
        }
    } else if (InWritingArea(pt)) {
        StrokeSegment seg{*last, pt, m_penType, m_penColor, m_penWidth};
        // Without multi-touch a mouse stroke must have been taken by a press. A move that finds
        // none begins a stroke at this point instead of joining it to an earlier one.
        if (!m_multiTouch && contact == 0 && !m_mouseCaptured) {
            PenDown(0, x, y);
            return;
        }
        switch (m_penType) {
        case pens::kBrush: {
            if (!m_pen.IsStrokeRunning(contact)) {
                // The press was outside the writing area, or the stroke had not begun for another
                // reason: it starts at the last known point, so the line reaches in from there.
                m_pen.PushStart(*last, contact);
                m_leafTaken[contact] = 0;
            }
            m_pen.Push(pt, contact);
            if (m_displayType == 2) {
                // Only the nodes this move added.
                const std::vector<_PENNODE>& nodes = m_pen.GetPtStack(contact);
                const size_t before = m_leafNodes.size();
                // Example: 12 nodes were taken before and the stack now holds 15, so nodes 12 to
                // 14 are appended and the count becomes 15. A count larger than the stack means
                // that the stack was started anew, and everything in it is new.
                size_t& taken = m_leafTaken[contact];
                if (taken > nodes.size())
                    taken = 0;
                m_leafNodes.insert(m_leafNodes.end(), nodes.begin() + qsizetype(taken),
                                   nodes.end());
                taken = nodes.size();
                // The colour is stored with each node at this moment; a colour chosen later must
                // not change what is already written.
                for (size_t i = before; i < m_leafNodes.size(); ++i)
                    m_leafNodes[i].color = m_penColor;
            }
            seg.width = pens::DrawnWidth(pens::kBrush, m_penWidth);
            // Collects the areas of the moves that are not repainted at once; the next update
            // covers them together.
            m_pendingBrushDirty |= m_pen.LastDirtyRect();
            const qint64 now = steadyMs();
            // Keeps painting from holding up the pen. If a paint took 8 ms, the next request comes
            // more than 18 ms after the last: moves at 5, 10 and 15 ms only add to the area, the
            // one at 20 ms repaints it. While paints take less than a millisecond, each move
            // repaints.
            if (m_paintTicks == 0 || now - g_lastStrokeRedraw > m_paintTicks + 10) {
                update(m_pendingBrushDirty & m_saveZone);
                m_pendingBrushDirty = QRect();
                g_lastStrokeRedraw = now;
            }
            break;
        }
        case pens::kHighlighter:
        case pens::kPencil:
            DrawSegmentNow(seg);
            break;
        default:
            break;
        }
        if (!m_zoneSelecting)
            m_strokes.push_back(seg);
    }
    // A move outside the picture leaves the last point where it was, so a stroke that comes back
    // continues from the place where it left.
    if (m_pictureRect.contains(pt))
        m_lastPoint.Set(contact, pt);
}

// Ends the stroke of one contact. For the mouse only a release that follows a captured press
// counts, so the end of a drag gesture or a release after a press elsewhere draws nothing.
void CTessalyDlg::PenUp(quint32 contact, int x, int y)
{
    const QPoint pt(x, y);
    if (!m_hotCorner.contains(pt))
        KillTimer(kTimerHotCorner);
    if (!m_multiTouch && contact == 0) {
        if (!m_mouseCaptured)
            return;
        m_mouseCaptured = false;
    }
    if (m_pictureRect.contains(pt) && m_zoneSelecting) {
        ZoneRelease(pt);
        return;
    }
    if (InWritingArea(pt)) {
        if (m_penType == pens::kBrush) {
            if (m_pen.IsStrokeRunning(contact)) {
                m_pen.PushEnd(pt, contact);
                update(m_saveZone);
                // The whole save zone is being repainted, which includes the areas still waiting.
                m_pendingBrushDirty = QRect();
            }
        } else if (m_penType == pens::kPencil) {
            // Only a running stroke of this contact ends in a segment.
            if (std::optional<QPoint> from = m_lastPoint.Last(contact)) {
                // A line between equal points has no length. A tap at (100, 100) is therefore
                // drawn from (97, 97) to (100, 100).
                if (*from == pt)
                    *from -= QPoint(3, 3); // a tap leaves a dot
                const StrokeSegment seg{*from, pt, pens::kPencil, m_penColor, m_penWidth};
                DrawSegmentNow(seg);
                m_strokes.push_back(seg);
            }
        }
    }
    m_lastPoint.End(contact);
    m_leafTaken.erase(contact);
}

// The colour stays what it is, unlike with the other two pens: the highlighter sets its own colour
// and the brush goes back to the one in the settings.
void CTessalyDlg::SelectPencil()
{
    m_penType = pens::kPencil;
    m_penWidth = m_defaultPenWidth;
    m_penSlider->setValue(m_penWidth);
}

void CTessalyDlg::SelectHighlighter()
{
    m_penWidth = pens::kHighlighterWidth;
    m_penSlider->setValue(m_penWidth);
    m_penColor = pens::kHighlighterColor;
    m_penType = pens::kHighlighter;
}

// The brush draws through m_pen, which keeps its own width and colour, so both are handed over
// here. Pencil and highlighter draw through DrawSegmentNow from the window's members and need no
// such step.
void CTessalyDlg::SelectBrush()
{
    m_penType = pens::kBrush;
    m_penWidth = pens::kBrushWidth;
    m_penSlider->setValue(m_penWidth);
    const CIni ini(settings::kConfigFile);
    m_penColor = pens::FromColorRef(
        unsigned(ini.GetIValue(settings::section::kConfig, settings::key::kDefaultColor)));
    m_pen.SetWidth(pens::DrawnWidth(pens::kBrush, m_penWidth));
    m_pen.SetColor(m_penColor);
}

void CTessalyDlg::SelectPenColor(const QColor& color)
{
    m_penColor = color;
    if (m_penType == pens::kBrush)
        m_pen.SetColor(color);
}

void CTessalyDlg::OnCustomColor()
{
    if (!m_colorChooser)
        return;
    if (const std::optional<QColor> chosen = m_colorChooser(m_penColor))
        SelectPenColor(*chosen);
}

void CTessalyDlg::OnPenWidthReleased()
{
    m_penWidth = m_penSlider->value();
    if (m_penType == pens::kBrush)
        m_pen.SetWidth(pens::DrawnWidth(pens::kBrush, m_penWidth));
}

// Takes the writing away and keeps the page under it. In LastPhoto mode the blank page is set
// first, so there the photo goes as well.
void CTessalyDlg::ReSign()
{
    if (!m_photoFrozen)
        return;
    m_strokes.clear();
    m_leafNodes.clear();
    m_lastPoint.Clear();
    if (m_lastPhotoMode)
        m_pen.SetBkImage(QStringLiteral("template/1.png"));
    m_pen.Clear();
    update();
}

// Over a live picture the click changes the frame. On a frozen page the template picture itself
// becomes the page to write on. The row's text is the template's path, as AddTemplateEntry stored
// it.
void CTessalyDlg::OnTemplateClick(QListWidgetItem* item)
{
    const QString path = item ? item->text() : QString();
    if (path.isEmpty())
        return;
    DropZoneSelection();
    if (!m_photoFrozen) {
        if (m_overlay)
            ShowTemplate(path);
        return;
    }
    m_pen.SetBkImage(path);
    m_pen.Clear();
    m_lastPoint.Clear();
    update();
}

// The three cursors are drawn at the first call and kept, because this runs on every mouse move
// over the page. The index is the pen type, so the constants must stay within 0 to 2; other values
// get the arrow.
QCursor CTessalyDlg::PenCursor(int penType)
{
    static const std::array<QCursor, 3> cursors = [] {
        std::array<QCursor, 3> made;
        for (int kind = 0; kind < 3; ++kind) {
            QPixmap pix(32, 32);
            pix.fill(Qt::transparent);
            QPainter p(&pix);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::white, 1));
            if (kind == pens::kPencil) {
                p.setBrush(QColor(230, 170, 40));
                p.drawPolygon(QPolygonF({QPointF(1, 30), QPointF(6, 19), QPointF(24, 1),
                                         QPointF(30, 7), QPointF(12, 25)}));
                p.setBrush(Qt::black);
                p.drawPolygon(QPolygonF({QPointF(1, 30), QPointF(3, 25), QPointF(6, 28)}));
            } else if (kind == pens::kHighlighter) {
                p.setBrush(pens::kHighlighterColor);
                p.drawPolygon(QPolygonF({QPointF(1, 30), QPointF(2, 22), QPointF(22, 2),
                                         QPointF(30, 10), QPointF(10, 30)}));
            } else {
                p.setBrush(QColor(120, 70, 30));
                p.drawPolygon(
                    QPolygonF({QPointF(12, 18), QPointF(26, 2), QPointF(30, 6), QPointF(14, 20)}));
                p.setBrush(Qt::black);
                p.drawEllipse(QPointF(6, 25), 5, 5);
            }
            // The painter has to let go of the pixmap before the cursor is made from it. The hot
            // spot (1, 30) is the point where the pencil's and the highlighter's tips are drawn,
            // so the line begins at the tip.
            p.end();
            made[size_t(kind)] = QCursor(pix, 1, 30);
        }
        return made;
    }();
    return penType >= 0 && penType < 3 ? cursors[size_t(penType)] : QCursor(Qt::ArrowCursor);
}

void CTessalyDlg::UpdatePenCursor(QPoint pt)
{
    if (m_photoFrozen && m_pictureRect.contains(pt) && m_penType >= 0 && m_penType < 3)
        setCursor(PenCursor(m_penType));
    else
        unsetCursor();
}

namespace {
// A steady clock, so setting the computer's time cannot make the pause between repaints negative
// or very long.
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
// Mouse events that Qt made from a touch: the touch itself arrives as a touch event.
bool fromTouch(const QMouseEvent* e)
{
    return e->device() && e->device()->type() == QInputDevice::DeviceType::TouchScreen;
}
} // namespace

void CTessalyDlg::mousePressEvent(QMouseEvent* e)
{
    // With multi-touch the finger has already drawn through event(); the mouse event made from the
    // same touch would draw it a second time as contact 0.
    if (e->button() != Qt::LeftButton || (m_multiTouch && fromTouch(e))) {
        QDialog::mousePressEvent(e);
        return;
    }
    const QPoint pt = e->position().toPoint();
    // The drag gesture has the first claim on a press. Once it is armed the pen gets nothing, or
    // the guest would draw a line while dragging the picture away.
    if (DragPress(pt))
        return;
    PenDown(0, pt.x(), pt.y());
}

void CTessalyDlg::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    UpdatePenCursor(pt);
    if (m_multiTouch && fromTouch(e))
        return;
    if (DragMove(pt))
        return;
    PenMove((e->buttons() & Qt::LeftButton) ? 1 : 0, 0, pt.x(), pt.y());
}

void CTessalyDlg::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton && m_overlay) {
        // The menu belongs to the overlay, so the point is converted from window to overlay
        // coordinates.
        m_overlay->ShowPopupMenu(e->position().toPoint() - m_overlay->pos());
        return;
    }
    if (e->button() != Qt::LeftButton || (m_multiTouch && fromTouch(e))) {
        QDialog::mouseReleaseEvent(e);
        return;
    }
    const QPoint pt = e->position().toPoint();
    // Both are called on each release. Without multi-touch the press of a drag gesture did not
    // capture the mouse, so PenUp ignores its release and DragRelease handles it.
    PenUp(0, pt.x(), pt.y());
    DragRelease();
}

void CTessalyDlg::keyPressEvent(QKeyEvent* e)
{
    const CommandKeys::Result r = HandleSignPageKey(e->key());
    // The dialog's own Enter and Esc handling never runs: nothing but the key tables and the
    // return button closes the window.
    if (r.swallowed)
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

// Receives the station's own messages and the touch points. Such a message counts as handled even
// when its number is not known here.
bool CTessalyDlg::event(QEvent* e)
{
    if (e->type() == WindowMessageEvent::eventType()) {
        const auto* m = static_cast<const WindowMessageEvent*>(e);
        switch (m->message()) {
        case WM_SHOW_SIGN_WINDOW:
            OnShowSignWindow();
            break;
        case WM_NEXT_TEMPLATE:
            NextTemplate();
            break;
        case WM_REMOTE_COMMAND:
            OnRemoteCommand(m->wParam());
            break;
        default:
            break;
        }
        return true;
    }
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* touch = static_cast<QTouchEvent*>(e);
        for (const QEventPoint& point : touch->points()) {
            // Touch ids can start at 0, which the pen code reserves for the mouse; with one added,
            // finger 0 becomes contact 1.
            const quint32 contact = quint32(point.id()) + 1;
            const QPoint pt = point.position().toPoint();
            // The system took the touch away. The contact's last point is forgotten, and no
            // closing segment is drawn as after a real release.
            if (e->type() == QEvent::TouchCancel) {
                m_lastPoint.End(contact);
                continue;
            }
            switch (point.state()) {
            case QEventPoint::Pressed:
                PenDown(contact, pt.x(), pt.y());
                break;
            case QEventPoint::Updated:
                PenMove(1, contact, pt.x(), pt.y());
                break;
            case QEventPoint::Released:
                PenUp(contact, pt.x(), pt.y());
                break;
            // A touch event lists the fingers that rest without moving as well; they need no
            // action.
            default:
                break;
            }
        }
        e->accept();
        return true;
    }
    default:
        return QDialog::event(e);
    }
}

// ---- Saving a sign-in ----

void CTessalyDlg::WireSaving()
{
    if (CButtonST* save = Button(1002))
        connect(save, &QAbstractButton::clicked, this, [this] { OnSaveButton(); });
    connect(&m_gifSaving, &CGifImage::gifFinished, this, &CTessalyDlg::OnGifFinished);
    m_ftpUploader = std::make_unique<FtpUploader>(
        FtpUploader::Gui{this, [this] { ShowQrCode(QImage()); }, windowTitle()});
    m_serverSender = std::make_unique<ServerSender>();
}

// In drag mode the button saves nothing yet: it arms the gesture, and the save follows when the
// picture has been dragged and its slide has ended. The zone is handed over at each press, because
// it may have been chosen anew since the gesture object was made.
void CTessalyDlg::OnSaveButton()
{
    if (m_dragMode) {
        setCursor(Qt::ArrowCursor);
        if (!m_drag)
            m_drag = std::make_unique<DragToSave>(m_pictureRect, m_saveZone);
        m_drag->setZone(m_saveZone);
        m_drag->arm();
        m_dragArmed = true;
        return;
    }
    SaveSignedPhoto();
}

// Builds one frame of the drag from the untouched page in m_workImage, so the frames do not pile
// up on each other. A zone at (100, 50) with an offset of (0, -30) is drawn at (100, 20).
void CTessalyDlg::ComposeDragFrame(QPoint offset)
{
    m_penDC = m_workImage.copy();
    QPainter p(&m_penDC);
    p.drawImage(m_saveZone.topLeft() + offset, m_workImage.copy(m_saveZone));
    p.end();
    update(m_pictureRect);
}

// A press that belongs to the gesture (true) never reaches the pen.
bool CTessalyDlg::DragPress(QPoint pt)
{
    if (!m_dragMode || !m_drag)
        return false;
    // While the picture slides away presses are used up, so nothing can write on the page that is
    // about to be saved.
    if (m_drag->animating())
        return true;
    if (!m_drag->armed())
        return false;
    // The page as it was before the gesture. ComposeDragFrame draws from it, and the end of the
    // gesture puts it back.
    if (m_drag->press(pt, m_photoFrozen))
        m_workImage = m_penDC.copy();
    return true;
}

// Returns true when the move belongs to the gesture and must not reach the pen, which includes
// moves between arming and the press.
bool CTessalyDlg::DragMove(QPoint pt)
{
    if (!m_dragMode || !m_drag)
        return false;
    if (m_drag->animating())
        return true;
    if (!m_drag->armed())
        return false;
    if (!m_drag->dragging())
        return true;
    switch (m_drag->move(pt, m_photoFrozen)) {
    case DragToSave::Move::Follow:
        ComposeDragFrame(m_drag->offset());
        break;
    case DragToSave::Move::SlideStarted:
        if (!m_slideTimer) {
            m_slideTimer = new QTimer(this);
            connect(m_slideTimer, &QTimer::timeout, this, [this] {
                // The position follows the time that has passed, not the number of ticks, so late
                // or missed ticks do not make the slide longer.
                const bool ended = m_drag->slideTo(int(m_slideClock.elapsed()));
                if (!ended) {
                    ComposeDragFrame(m_drag->offset());
                    return;
                }
                m_slideTimer->stop();
                // m_penDC still shows the shifted picture. The untouched page must be back before
                // SaveSignedPhoto, which cuts the save zone out of m_penDC.
                m_penDC = m_workImage;
                update(m_pictureRect);
                SaveSignedPhoto();
                m_dragArmed = false;
            });
        }
        m_slideClock.start();
        m_slideTimer->start(DragToSave::kFrameMs);
        break;
    case DragToSave::Move::Ignored:
        break;
    }
    return true;
}

void CTessalyDlg::DragRelease()
{
    if (!m_dragMode || !m_drag || !m_drag->dragging())
        return;
    // Let go before the slide began: the page returns to its place unchanged. The gesture object
    // then says whether it stays armed for another try.
    m_penDC = m_workImage;
    m_drag->release(m_photoFrozen);
    m_dragArmed = m_drag->armed();
    update(m_pictureRect);
}

// Saves the signed page and prepares the window for the next guest. False means that nothing was
// saved: no frozen page, a second request within the same second, or a failed save, after which
// photo, strokes and voice note stay for another try. Counter, last paths and template change only
// after the save has succeeded.
bool CTessalyDlg::SaveSignedPhoto()
{
    RestartIdleTimer();
    if (!m_photoFrozen)
        return false;
    const QDateTime saveTime = platform::seams().clock->now();
    // m_lastShotTime is shared with TakePhoto, so the second half of a double click, or a save in
    // the very second of the photo, is refused.
    if (SignSaver::isSameSecond(m_lastShotTime, saveTime))
        return false;
    m_lastShotTime = saveTime;
    m_saveTime = saveTime;
    CWave::Play(QStringLiteral("Sound/save.wav"));
    // The print copy belongs to one save: a save without a QR code leaves none behind.
    QFile::remove(SignedPhotoPrinter::QrCopyPath());

    // Collects what the save needs as plain values, so that SignSaver does not have to reach into
    // the window.
    SaveSnapshot snapshot;
    snapshot.dayFolder = DayFolder();
    snapshot.saveTime = saveTime;
    snapshot.captured = CaptureSaveZone();
    snapshot.zoneOrigin = m_saveZone.topLeft();
    snapshot.tempPhotoPath = m_tempPhotoPath;
    snapshot.plainPhotoExpected = m_plainPhotoKept;
    snapshot.tempVoicePath = m_tempVoicePath;
    if (m_lastPhotoMode && m_camera)
        m_camera->ToImage(snapshot.cameraFrame);
    snapshot.stampTime = m_stampTime != 0;
    if (snapshot.stampTime)
        snapshot.timeStamp = SignSaver::timeStampLayer(saveTime);
    for (const StrokeSegment& s : m_strokes)
        snapshot.strokes.push_back({s.from, s.to, s.color, s.width});
    snapshot.displayType = GetDisPlayType();
    if (m_overlay)
        snapshot.leafOrigin = m_overlay->m_leafRect.topLeft() + m_overlay->pos();
    for (const _PENNODE& n : m_leafNodes)
        snapshot.leafNodes.push_back({n.pt, n.color});
    const bool recording = m_recorder.IsRecording();
    // The recording is stopped by the saver, because only it knows the name under which the voice
    // note is to be stored.
    if (recording)
        snapshot.stopRecording = [this](const QString& wav) { return m_recorder.StopRecord(wav); };
    // Copied because the snapshot is moved into save() below and must not be read afterwards.
    const int displayType = snapshot.displayType;
    // A client's hand-over is kept before the sign-in's files appear, so that no moment of the
    // save can leave a sign-in here that the server never gets.
    QByteArray handOver;
    if (g_clientConnected)
        snapshot.beforeFilesAppear = [this, &handOver](const SaveResult& planned) {
            // handOver is filled through a reference while save() runs. Finish then gets it
            // together with the outcome, so what was kept for the server is settled for a good and
            // for a failed save alike.
            handOver = m_serverSender->Keep({planned.withTemplatePath, planned.leafPath,
                                             planned.audioPath, planned.noTemplatePath});
        };
    // The QR copy starts from the capture; without it the save stamps the capture in place.
    const bool ftpUp = m_app && m_app->m_ftpConnected && g_ftpEnabled;
    const QImage captured = ftpUp ? snapshot.captured : QImage();

    const SaveResult saved = SignSaver::save(std::move(snapshot));
    m_lastSave = saved;
    m_serverSender->Finish(handOver, saved.ok());
    // The recording has stopped either way; a failed save keeps it for the retry.
    if (recording)
        SetButtonSkin(1016, Button(1016) ? Button(1016)->text() : QString(),
                      QStringLiteral("record.jpg"));
    if (!saved.ok()) {
        // Nothing of the sign-in was kept: the guest's photo and writing stay for a retry.
        qWarning("station: the sign-in was not saved: %s", qUtf8Printable(saved.detail));
        ShowGuestMessage(saved.error);
        return false;
    }
    m_plainPhotoKept = false;
    DropZoneSelection();

    if (ftpUp)
        HandOverToFtp(captured, saved);

    m_lastPicturePath = saved.withTemplatePath;
    m_lastPhotoPath = saved.noTemplatePath;
    m_lastLeafPath = saved.leafPath;
    // Must come before the next template: TakePhoto refuses while the page is frozen, and
    // OnGifFinished would not bring the live picture back.
    if (!m_lastPhotoMode)
        SetFrozen(false);
    if (!m_signOnly)
        SetButtonSkin(1001, QStringLiteral("拍照"), QStringLiteral("cap.jpg"));
    m_lastAudioPath = saved.audioPath;

    ++m_signerCount;
    Label(1013)->setText(
        QString(m_countFormat).replace(QStringLiteral("%d"), QString::number(m_signerCount)));

    if (GetMonitorManager()->IsExtendMonitor()) {
        const QString shown = saved.shownPicture(displayType, IsSendNoTemplate() != 0);
        if (!shown.isEmpty())
            NotifyFileReceive(shown);
    }

    // The next guest.
    if (m_autoMail) {
        DlgSendMail(saved.withTemplatePath, QString());
        // The photo is released: the live picture comes back, the template stays.
        if (!m_lastPhotoMode && !m_photoFrozen) {
            m_picture->show();
            if (m_overlay && m_frameVisible)
                m_overlay->show();
            update();
        }
    } else if (m_lastPhotoMode) {
        ReSign();
        if (m_cameraShown)
            ResetCapture();
    } else {
        NextTemplate();
    }
    // For automatic mailing, which does not pass through NextTemplate, this takes the next page.
    // After NextTemplate the page is frozen already and the call does nothing.
    if (m_signOnly)
        TakePhoto();
    if (m_overlay)
        m_overlay->RefreshMatrixSignature(1);
    return true;
}

// The code is made from the planned upload name and shown before the upload starts, so the guest
// need not wait for it. The copy carrying the code goes to the day folder and to the print copy;
// the upload itself sends the saved picture without the code.
void CTessalyDlg::HandOverToFtp(const QImage& captured, const SaveResult& saved)
{
    const QrPicture qr = MakeQrPicture(m_saveTime, g_qrPrefix, g_qrSuffix);
    m_uploadName = qr.uploadName;
    // A code that could not be made is not replaced by the previous guest's; the copy and
    // the upload go ahead without one.
    ShowQrCode(qr.image);
    if (!qr.ok())
        qWarning("station: no QR code for %s: its address (%lld bytes) does not fit a code",
                 qUtf8Printable(qr.uploadName), static_cast<long long>(qr.text.size()));
    // Time stamp and code are drawn on this picture alone; the capture passed in does not change.
    QImage copy = captured.convertToFormat(QImage::Format_RGB32);
    if (m_stampTime)
        SignSaver::drawTimeStamp(copy, m_saveTime);
    StampQrPicture(copy, qr.image);
    const QString folder = storage::subFolder(DayFolder(), storage::kTwoCodeImg);
    if (QString reason; !platform::makeFolder(folder, &reason))
        qWarning("station: the folder %s cannot be made: %s", qUtf8Printable(folder),
                 qUtf8Printable(reason));
    for (const QString& path : {folder + u'/' + saved.name + QStringLiteral(".jpg"),
                                platform::suitePath(QStringLiteral("TempSaveImg.bmp"))}) {
        QString reason;
        if (!SignSaver::writePicture(path, copy, &reason))
            qWarning("station: the QR copy %s was not written: %s", qUtf8Printable(path),
                     qUtf8Printable(reason));
    }
    m_ftpUploader->start({saved.withTemplatePath, FtpRemotePath(g_ftpRemoteFolder, qr.uploadName)});
}

// A null picture takes the code away. Either the code or the idle animation is visible, not both.
void CTessalyDlg::ShowQrCode(const QImage& code)
{
    m_qrBitmap = code;
    if (QWidget* idle = m_gifIdle.widget())
        idle->setVisible(code.isNull());
    update();
}

// Moves on after a save: clears the page, shows the next template and covers the change with the
// saving animation. In sign-only mode the new page is frozen before the animation appears, so that
// the animation does not cover the picture being taken.
int CTessalyDlg::NextTemplate()
{
    DropZoneSelection();
    m_strokes.clear();
    m_pen.Clear();
    if (const QString next = NextTemplatePath(); !next.isEmpty())
        ShowTemplate(next);
    if (m_signOnly) {
        // The next page: the new template over the picture area, frozen at once.
        m_picture->show();
        if (m_overlay && m_frameVisible)
            m_overlay->show();
        TakePhoto();
    }
    LoadSavingAnimation();
    if (m_gifSaving.widget()) {
        m_gifSaving.widget()->show();
        m_gifSaving.widget()->raise();
        // The hidden picture area is also a signal: TakePhoto refuses while it is hidden, until
        // OnGifFinished shows it again.
        m_picture->hide();
    } else {
        m_picture->show();
        if (m_overlay && m_frameVisible)
            m_overlay->show();
    }
    update();
    return 0;
}

// The template after the one the overlay shows, starting over at the end: with three templates,
// index 2 gives (2 + 1) % 3 = 0. Empty when there are fewer than two, or when the shown one is not
// in the list; callers then keep the present template.
QString CTessalyDlg::NextTemplatePath() const
{
    if (m_templates.size() < 2 || !m_overlay)
        return QString();
    const QString current = m_overlay->GetTemplatePath();
    for (size_t i = 0; i < m_templates.size(); ++i) {
        if (m_templates[i].path == current)
            return m_templates[(i + 1) % m_templates.size()].path;
    }
    return QString();
}

// Needs the overlay; the callers make sure there is one. The new template is set first, because
// NextTemplatePath counts from the one the overlay shows.
void CTessalyDlg::ShowTemplate(const QString& path)
{
    m_overlay->SetTemplate(path);
    // Before the first paint it would take from the window's opening.
    if (const QString next = NextTemplatePath(); !next.isEmpty() && m_painted)
        m_overlay->PrepareTemplate(next);
}

// The end of the saving animation. A page that was frozen meanwhile, as in sign-only mode, stays
// in view; otherwise the live picture and the frame come back.
void CTessalyDlg::OnGifFinished()
{
    if (m_gifSaving.widget())
        m_gifSaving.widget()->hide();
    if (m_photoFrozen)
        return;
    m_picture->show();
    if (m_overlay && m_frameVisible)
        m_overlay->show();
    update();
    // Sign-only switched on while the animation covered the picture has no page yet.
    if (m_signOnly)
        TakePhoto();
}

void CTessalyDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton && m_overlay && m_overlay->m_allowDblClkSave &&
        m_pictureRect.contains(pt)) {
        SaveSignedPhoto();
        return;
    }
    // QWidget's default treats the second press like a single one, so two quick taps while writing
    // both reach the pen.
    QDialog::mouseDoubleClickEvent(event);
}

// ---- Save-zone selection ----

void CTessalyDlg::StartZoneSelection()
{
    // A new object for each selection, so no corner of an abandoned one is left in it. The present
    // zone is passed in and stays in force until an answer replaces it.
    m_zone = std::make_unique<SaveZone>(m_pictureRect, m_saveZone);
    m_zone->startSelection();
    m_zoneSelecting = 1;
    m_zoneBand = QRect();
}

// Ends a selection without changing m_saveZone. Called when a photo is taken, a template is
// changed or a sign-in is saved, since the band was drawn on a picture that is now gone.
void CTessalyDlg::DropZoneSelection()
{
    if (!m_zoneSelecting)
        return;
    m_zone.reset();
    m_zoneSelecting = 0;
    m_zoneBand = QRect();
    update();
}

// A tap clears the band and the selection goes on. A real rectangle leads to the question, and the
// answer decides both the new zone and whether another try follows, so zone() and selecting() are
// read only after answer().
void CTessalyDlg::ZoneRelease(QPoint pt)
{
    if (!m_zone)
        return;
    switch (m_zone->release(pt)) {
    case SaveZone::Release::Ignored:
        return;
    case SaveZone::Release::Tap:
        m_zoneBand = QRect();
        break;
    case SaveZone::Release::Ask: {
        platform::MsgBox box = SaveZone::question();
        box.owner = this;
        const platform::MsgAnswer answer = platform::messageBox(box);
        CIni ini(settings::kConfigFile);
        m_zone->answer(answer, ini.File());
        m_saveZone = m_zone->zone();
        m_zoneSelecting = m_zone->selecting() ? 1 : 0;
        m_zoneBand = QRect();
        break;
    }
    }
    update();
}

// ---- Print, mail and voice notes ----

void CTessalyDlg::WirePrintMailVoice()
{
    const std::pair<int, void (CTessalyDlg::*)()> buttons[] = {
        {1015, &CTessalyDlg::PrintSignedPhoto},
        {1007, &CTessalyDlg::MailSignedPhoto},
        {1016, &CTessalyDlg::OnRecordButton},
        {1071, &CTessalyDlg::OnReRecordButton},
    };
    for (const auto& [id, handler] : buttons) {
        if (CButtonST* b = Button(id))
            connect(b, &QAbstractButton::clicked, this, handler);
    }
}

// Takes the save zone straight from the page when that gives the same picture as the window, and
// otherwise composes the window's layers. The direct way needs no hiding of the animations,
// because it does not look at widgets at all.
QImage CTessalyDlg::CaptureSaveZone()
{
    if (QImage frozen = FrozenZone(); !frozen.isNull())
        return frozen;
    CBitmapEx capture;
    const AnimationsHidden hidden{m_gifIdle.widget(), m_gifSaving.widget()};
    capture.CaptureScreen(m_saveZone, this, 1.0f, 1.0f);
    return capture.image();
}

QImage CTessalyDlg::FrozenZone() const
{
    // The window paints the frozen picture unscaled at its origin; only what lies over it
    // (a child shown there, the zone's rubber band) would make the screen differ.
    if (!(m_photoFrozen || m_lastPhotoMode) || m_penDC.isNull() || m_zoneSelecting ||
        m_penDC.size() != m_pictureRect.size() ||
        !QRect(QPoint(0, 0), m_penDC.size()).contains(m_saveZone))
        return QImage();
    // The other way hides these two before it captures, so they must not count as a difference
    // here; otherwise an idle animation over the zone would rule out the direct way for no reason.
    const QWidget* animations[] = {m_gifIdle.widget(), m_gifSaving.widget()};
    for (const QObject* child : children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        // Windows of their own are no part of this window's picture, and hidden children cover
        // nothing. Any other child that touches the zone makes the result null, which sends
        // CaptureSaveZone to the full capture.
        if (!w || w->isWindow() || w->isHidden() ||
            std::find(std::begin(animations), std::end(animations), w) != std::end(animations))
            continue;
        if (w->geometry().intersects(m_saveZone))
            return QImage();
    }
    // As the window paints it: over its background, with the frozen picture's alpha.
    QImage zone(m_saveZone.size(), QImage::Format_RGB32);
    zone.fill(palette().color(backgroundRole()));
    {
        QPainter p(&zone);
        p.drawImage(QPoint(0, 0), m_penDC, m_saveZone);
    }
    return zone;
}

void CTessalyDlg::PrintSignedPhoto()
{
    SignedPhotoPrinter::Request request;
    request.ftpUp = m_app && m_app->m_ftpConnected && g_ftpEnabled;
    request.signOnly = m_signOnly != 0;
    request.photoFrozen = m_photoFrozen;
    // A function instead of a picture: the zone is captured only if the printer code asks for it.
    request.captureSaveZone = [this] { return CaptureSaveZone(); };
    request.owner = this;
    m_print.m_defaultPrinter = m_defaultPrinter;
    m_print.PrintSignedPhoto(request);
}

void CTessalyDlg::ReconfigurePrinter()
{
    m_print.ReconfigurePrinter(this, m_colorChooser);
}

void CTessalyDlg::ShowPictureTips()
{
    const QList<QRect> screens = platform::seams().monitors->screens();
    platform::MsgBox box;
    box.owner = this;
    box.caption = kSupportLine;
    box.text = PictureTipsText(GetLanStr(53), screens.value(0, geometry()).size(),
                               m_picture->size(), m_templateList->viewport()->size());
    platform::messageBox(box);
}

void CTessalyDlg::MailSignedPhoto()
{
    if (!m_photoFrozen) {
        platform::MsgBox box;
        box.owner = this;
        box.text = GetLanStr(80);
        box.caption = GetLanStr(81);
        platform::messageBox(box);
        return;
    }
    // Written straight as JPEG: the print copy "TempSaveImg.bmp" of a save stays untouched.
    const QString copy = platform::suitePath(QStringLiteral("TempSaveImg.jpg"));
    const QByteArray jpeg = imageenc::jpeg(CaptureSaveZone(), SignSaver::kJpegQuality);
    // If the new copy could not be made, an older file of the same name must not stay, or the mail
    // would carry the previous guest's picture.
    if (jpeg.isEmpty() || !platform::writeWholeFile(copy, jpeg))
        QFile::remove(copy);
    DlgSendMail(copy, m_tempPhotoPath);
}

// VoiceNote decides from the state of the page and of the recorder; a step that has something to
// tell gives a message. The button changes its face only when a recording has really started.
void CTessalyDlg::OnRecordButton()
{
    const VoiceNote::Step step = m_voiceNote.Record(m_photoFrozen, this);
    if (std::optional<platform::MsgBox> box = VoiceNote::Message(step)) {
        box->owner = this;
        platform::messageBox(*box);
    }
    if (step == VoiceNote::Step::Started)
        SetButtonSkin(1016, Button(1016)->text(), VoiceNote::kRecordingFace);
}

// The button of the voice note goes back to its idle face only when ReRecord reports success.
void CTessalyDlg::OnReRecordButton()
{
    if (m_voiceNote.ReRecord())
        SetButtonSkin(1016, Button(1016)->text(), VoiceNote::kIdleFace);
}
