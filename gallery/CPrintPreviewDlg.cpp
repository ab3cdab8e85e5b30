/*
 * Shows one picture over the whole screen and prints it on request. The constructor decodes the
 * photo and background once, then sets the geometry, works out the photo's rectangle, loads the
 * buttons and starts the idle timer. Painting and hit testing afterwards work from these stored
 * images. A click restarts the timer and may run PrintPhoto, which stops it while the user is
 * being asked something and either closes the window or starts the timer again.
 */
#include "CPrintPreviewDlg.h"

#include "CAutoSizePrinter.h"
#include "CIni.h"
#include "Language.h"
#include "MonitorManager.h"
#include "Paths.h"
#include "PictureFile.h"
#include "Seams.h"
#include "Settings.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

QImage readPicture(const QString& path)
{
    pictures::DecodeOptions options;
    options.upright = true;
    return pictures::decode(path, options);
}

const QString kTips = QStringLiteral("提示");

} // namespace

CPrintPreviewDlg::CPrintPreviewDlg(const QString& photoPath, CAutoSizePrinter* printer,
                                   QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Window), m_path(photoPath), m_printer(printer),
      m_photo(readPicture(photoPath)),
      m_background(readPicture(platform::suitePath(QStringLiteral("images/Dunmere/bkPhoto.jpg"))))
{
    // The interval is set before OnInitDialog, which starts the timer without giving one.
    m_idle.setInterval(kIdleCloseMs);
    connect(&m_idle, &QTimer::timeout, this, &QDialog::accept);
    OnInitDialog();
}

void CPrintPreviewDlg::OnInitDialog()
{
    setWindowTitle(QStringLiteral("PrintPreviewDlg"));
    CMonitorManager* monitors = GetMonitorManager();
    QRect screen;
    if (!monitors->GetExtendRect(screen))
        screen = monitors->m_rcScreen;
    setGeometry(screen);
    // Needs the geometry set above, because the photo is centred in the current window size.
    ComputeZoomRect();
    m_printButton.LoadBmpFile(platform::suitePath(QStringLiteral("images/Dunmere/print.bmp")));
    m_returnButton.LoadBmpFile(platform::suitePath(QStringLiteral("images/Dunmere/return.bmp")));
    m_idle.start();
}

QRect CPrintPreviewDlg::ComputeZoomRect(int percentZoom, QSize photo, QSize client)
{
    // Example: 200 percent of a 600x400 photo is 1200x800, too large for a 1000x700 client, so it
    // is halved to 600x400. Around the centre (500, 350) that gives left 200, top 150, right 800
    // and bottom 550.
    const float zoom = percentZoom / 100.0f;
    int w = int(zoom * photo.width());
    int h = int(zoom * photo.height());
    // One side being too large is enough to halve both, which keeps the proportions. There is no
    // second halving: a 3000x2000 result becomes 1500x1000 and still reaches past a 1000x700
    // client on all sides.
    if (w > client.width() || h > client.height()) {
        w /= 2;
        h /= 2;
    }
    const int cx = client.width() / 2;
    const int cy = client.height() / 2;
    // Integer halves drop a remainder, so a width of 301 becomes 150 on each side, 300 in total.
    const int left = cx - w / 2, top = cy - h / 2, right = cx + w / 2, bottom = cy + h / 2;
    return QRect(left, top, right - left, bottom - top);
}

void CPrintPreviewDlg::ComputeZoomRect()
{
    const CIni ini(SuiteConfigPath());
    const int percent = ini.GetIValue(settings::section::kDunmere, settings::key::kPercentZoom);
    m_zoom = percent / 100.0f;
    m_photoRect = ComputeZoomRect(percent, m_photo.size(), size());
}

CPrintPreviewDlg::PrintOutcome CPrintPreviewDlg::PrintPhoto()
{
    // Printing an empty page and closing would look like success.
    if (m_photo.isNull()) {
        tellUser(QStringLiteral("无法读取这张照片，没有打印。"));
        return PrintOutcome::PhotoUnreadable;
    }
    // No idle close while the printer dialog or the question waits for the user.
    m_idle.stop();
    // Applies whenever the question below is skipped, that is, when the shared printer object
    // already has a printer. A stretch answer therefore lasts for one print.
    m_stretch = false;
    if (m_printer->IsNullPrinter()) {
        if (!m_printer->ChoosePrinter(this)) {
            m_idle.start();
            return PrintOutcome::Cancelled;
        }
        platform::MsgBox box;
        box.owner = this;
        box.text = GetLanStr(6);
        box.caption = GetLanStr(7);
        box.buttons = platform::MsgButtons::YesNo;
        box.icon = platform::MsgIcon::Warning;
        // Only an explicit No selects stretching; any other answer keeps the picture fitted.
        m_stretch = platform::messageBox(box) == platform::MsgAnswer::No;
    }
    if (!m_printer->StartDocW(QFileInfo(m_path).fileName())) {
        tellUser(printing::kCannotStart);
        m_idle.start();
        return PrintOutcome::StartFailed;
    }
    m_printer->StartPage();
    if (QPainter* page = m_printer->GetGraphics())
        CAutoSizePrinter::DrawPicture(
            *page, m_photo, QSize(m_printer->m_pageWidth, m_printer->m_pageHeight), m_stretch);
    m_printer->EndPage();
    // A failure at the end of the job is also reported as StartFailed, and the window stays open
    // so that the user can try again.
    if (!m_printer->EndDoc()) {
        tellUser(printing::kNotFinished);
        m_idle.start();
        return PrintOutcome::StartFailed;
    }
    accept();
    return PrintOutcome::Printed;
}

void CPrintPreviewDlg::tellUser(const QString& text)
{
    platform::MsgBox box;
    box.owner = this;
    box.caption = kTips;
    box.text = text;
    box.icon = platform::MsgIcon::Warning;
    platform::messageBox(box);
}

// Must match the position used in paintEvent, 30 pixels from the left. Without a loaded face the
// rectangle is null.
QRect CPrintPreviewDlg::PrintButtonRect() const
{
    const QImage& face = m_printButton.image();
    return face.isNull() ? QRect() : QRect(QPoint(30, CBitmapEx::kDrawAtTopPx), face.size());
}

// Mirrors the print button, 30 pixels from the right edge: a 200 pixel face in a 1920 pixel window
// starts at x = 1690.
QRect CPrintPreviewDlg::ReturnButtonRect() const
{
    const QImage& face = m_returnButton.image();
    return face.isNull()
               ? QRect()
               : QRect(QPoint(width() - face.width() - 30, CBitmapEx::kDrawAtTopPx), face.size());
}

// Starting with a value also replaces the interval, so later restarts after a click use `ms` too.
void CPrintPreviewDlg::SetIdleCloseMs(int ms)
{
    m_idle.start(ms);
}

void CPrintPreviewDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_background.isNull())
        painter.drawImage(rect(), m_background);
    else
        painter.fillRect(rect(), Qt::black);
    // A zoom of 0 gives an empty rectangle, and then no photo is drawn.
    if (!m_photo.isNull() && !m_photoRect.isEmpty())
        painter.drawImage(m_photoRect, m_photo);
    // Drawn after the photo, so that a large picture cannot cover the buttons.
    m_printButton.DrawAt(30, &painter);
    m_returnButton.DrawAt(width() - m_returnButton.image().width() - 30, &painter);
}

void CPrintPreviewDlg::mousePressEvent(QMouseEvent* event)
{
    // Restarted before the buttons are tried, because PrintPhoto stops the timer and may close the
    // window; a restart afterwards would leave it running on a closed preview.
    m_idle.start();
    const QPoint p = event->position().toPoint();
    if (!m_printButton.image().isNull() && m_printButton.HitTest(p))
        PrintPhoto();
    else if (!m_returnButton.image().isNull() && m_returnButton.HitTest(p))
        accept();
    else
        QDialog::mousePressEvent(event);
}

void CPrintPreviewDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
