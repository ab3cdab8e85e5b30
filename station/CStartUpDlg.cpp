/*
 * Runs a frameless start window that covers the first screen and leads to signing, the lottery,
 * the settings and several external programs. The constructor builds the buttons from a table and
 * ties each click to its action by control id; DoModal then places and skins those same buttons
 * before it enters the event loop. Clicks, keys and a delayed timer end in the same handlers.
 * While a signing window runs, m_signing points to it: the event filter then swallows input here,
 * a second signing window is refused, and EndSession uses it to close signing first.
 */
#include "CStartUpDlg.h"

#include "ButtonSkin.h"
#include "CDlgManageSheet.h"
#include "CIni.h"
#include "CParamDialog.h"
#include "CTessalyApp.h"
#include "CTessalyDlg.h"
#include "DialogUnits.h"
#include "Display.h"
#include "Paths.h"
#include "PictureGuard.h"
#include "ProgramLauncher.h"
#include "Seams.h"
#include "Settings.h"
#include "StartLayout.h"

#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

const QString kFaceFolder = QStringLiteral("images/wedding/MainWindow/");

} // namespace

CStartUpDlg::CStartUpDlg(CTessalyApp* app, QWidget* parent) : QDialog(parent), m_app(app)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Must come before the connections below, which look the buttons up by id.
    CreateButtons();
    m_settingsTimer.setSingleShot(true);
    connect(&m_settingsTimer, &QTimer::timeout, this, &CStartUpDlg::OnTimer);

    const auto onClick = [this](int id, auto handler) {
        connect(Button(id), &QAbstractButton::clicked, this, handler);
    };
    onClick(1, [this] { OnSignButton(); });
    onClick(1052, [this] { OnLotteryButton(); });
    onClick(5, [this] { OpenSettings(); });
    onClick(2, [this] { reject(); });
    onClick(1053, [] { ShowPictureBy3D(QStringLiteral("3Dtemplate"), 0); });
    onClick(1077, [] { ShowLeafByZephane(QString()); });
    onClick(1080, [] { ShowLeafByZephane(QStringLiteral("-PhotoWall")); });
    onClick(1086, [] { ShowLeafByZephane(QStringLiteral("-NonRegular")); });
    onClick(1097, [] { BeginDunmere(QString()); });
    onClick(1082, [this] { StartLumbrix(); });
    onClick(1084, [this] { StartDualScreenProgram(); });
}

void CStartUpDlg::CreateButtons()
{
    resize(startwindow::TemplateClientSize());
    for (const startwindow::ButtonSpec& spec : startwindow::Buttons()) {
        auto* b = new CButtonST(this);
        b->setText(QString::fromUtf8(spec.caption));
        // Without focus on a button, key presses reach the dialog and so HandleStartKey, and Space
        // or Enter can't click a button by itself.
        b->setFocusPolicy(Qt::NoFocus);
        SetDlgItemId(b, spec.id);
        b->setGeometry(dialog::DluToPixels(spec.dlu));
        b->setVisible(spec.visible);
        // A filter on the dialog alone wouldn't see events sent to its children, so each button
        // gets it too.
        b->installEventFilter(this);
    }
    installEventFilter(this);
}

bool CStartUpDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden signing window is no longer modal to the toolkit; it still holds the input.
    if (m_signing) {
        // Only input is swallowed; painting, timers and other events go on, so the window still
        // redraws during signing.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Wheel:
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

CButtonST* CStartUpDlg::Button(int id) const
{
    // The cast gives null when the control with this id isn't a CButtonST.
    return qobject_cast<CButtonST*>(GetDlgItem(this, id));
}

int CStartUpDlg::DoModal()
{
    // Has to run before exec, so that geometry, positions and faces are set when the window first
    // appears.
    OnInitDialog();
    return exec();
}

bool CStartUpDlg::OnInitDialog()
{
    // 1
    setWindowTitle(QStringLiteral("签到启动窗口"));

    // 2
    const QString background = platform::suitePath(QStringLiteral("images/wedding/background.jpg"));
    // A missing file leaves a null image, and paintEvent then draws nothing of its own.
    m_backgroundImage = QFile::exists(background) ? platform::picture::read(background) : QImage();

    // 3
    const QRect primary = platform::seams().monitors->screens().value(0, QRect(0, 0, 1920, 1080));
    m_screen = primary.size();
    const auto [sx, sy] = startwindow::ScaleFactors(m_screen);
    setGeometry(primary);

    // 4
    for (int id : {1084, 1, 1052, 2, 5, 1053, 1082, 1077, 1080, 1086, 1097})
        SetControlPosition(Button(id), sx, sy);

    // 6: a face never shows a button its template hides.
    for (int id : {1, 1052, 5, 2, 1053, 1086, 1077, 1080, 1084, 1082, 1097}) {
        // The table entry is dereferenced unchecked, so every id in this list needs one.
        const QString face =
            platform::suitePath(kFaceFolder + QString::fromUtf8(startwindow::FindButton(id)->face));
        if (QFile::exists(face))
            LoadButtonSkin(m_skins[id], face, Button(id));
        else
            Button(id)->hide();
    }

    // 5, 7
    update();
    activateWindow();
    raise();
    return true;
}

void CStartUpDlg::paintEvent(QPaintEvent*)
{
    if (m_backgroundImage.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretches the picture to the full screen size without keeping its aspect ratio.
    p.drawImage(QRect(QPoint(0, 0), m_screen), m_backgroundImage);
}

void CStartUpDlg::OnSignButton()
{
    // Signing runs inside this call, so a second request can arrive before the first has returned.
    if (m_signing)
        return;
    // A new window each time: it reads its settings afresh.
    CTessalyDlg signing(m_app, this);
    // Points to a local object, so it must be null again before this method returns.
    m_signing = &signing;
    // Clears the pointer as soon as the dialog finishes, so input is accepted again even before
    // DoModal returns; the assignment after the call covers a return without that signal.
    connect(&signing, &QDialog::finished, this, [this] { m_signing = nullptr; });
    signing.DoModal();
    m_signing = nullptr;
}

void CStartUpDlg::EndSession()
{
    // Signing runs in a call nested inside this window's own loop, so it has to end before exec
    // can return.
    if (m_signing)
        m_signing->ExitSigning();
    reject();
}

void CStartUpDlg::OnLotteryButton()
{
    if (m_app)
        OpenLottery(m_app, this);
}

void CStartUpDlg::OpenSettings()
{
    CDlgManageSheet sheet(m_app, this);
    sheet.DoModal();
}

void CStartUpDlg::Show3DWall()
{
    if (m_app)
        m_app->Show3DWall();
}

void CStartUpDlg::StartLumbrix()
{
    ProgramLauncher::StartIfNotRunning(QStringLiteral("Lumbrix.exe"));
}

void CStartUpDlg::StartDualScreenProgram()
{
    ProgramLauncher::StartIfNotRunning(QStringLiteral("Quorvik.exe"));
}

void CStartUpDlg::AskQuit()
{
    platform::MsgBox box;
    box.owner = this;
    box.caption = QStringLiteral("Tips");
    box.text = QStringLiteral("是否确认退出?");
    box.icon = platform::MsgIcon::Warning;
    box.buttons = platform::MsgButtons::YesNo;
    if (platform::messageBox(box) == platform::MsgAnswer::Yes)
        reject();
}

bool CStartUpDlg::HandleStartKey(int key)
{
    // Read at every key: a change on the settings page counts at once.
    const CIni ini(settings::kConfigFile);
    const int control = ini.GetIValue(settings::section::kConfig, settings::key::kControl);
    switch (key) {
    case Qt::Key_Escape:
    case Qt::Key_Space:
        // Consumed here because QDialog would otherwise close the window on Escape.
        return true;
    case Qt::Key_A:
        // Pressing A again during the delay restarts it, so quick repeats open the settings once.
        m_settingsTimer.start(kSettingsDelayMs);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The dialog's default command: the photo button.
        OnSignButton();
        return true;
    default:
        break;
    }
    // With a control value of 0, D, N and Z are left to QDialog; the keys above work either way.
    if (!control)
        return false;
    switch (key) {
    case Qt::Key_D:
        Show3DWall();
        return true;
    case Qt::Key_N:
        // Queued, so this key event is finished before the lottery opens.
        QMetaObject::invokeMethod(this, &CStartUpDlg::OnLotteryButton, Qt::QueuedConnection);
        return true;
    case Qt::Key_Z:
        AskQuit();
        return true;
    default:
        return false;
    }
}

void CStartUpDlg::keyPressEvent(QKeyEvent* event)
{
    if (HandleStartKey(event->key()))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

void CStartUpDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_quitCorner.contains(event->position().toPoint()))
        AskQuit();
    QDialog::mousePressEvent(event);
}

void CStartUpDlg::OnTimer()
{
    m_settingsTimer.stop();
    OpenSettings();
}
