/*
 * Covers the screen with the picture wall and translates window events into PrintWall calls.
 * Start-up reads the grid settings, builds the wall, loads its skins and the day's pictures, and
 * only then starts listening for messages. A click goes to PrintWall, whose returned action
 * decides whether the window repaints, closes or opens a preview. A message with a new picture
 * takes a similar path and ends in a repaint. The window and its previews share one printer
 * object, which is deleted with the window.
 */
#include "CDunmereDlg.h"

#include "CAutoSizePrinter.h"
#include "CIni.h"
#include "CPrintPreviewDlg.h"
#include "FrameLog.h"
#include "Ipc.h"
#include "Language.h"
#include "MonitorManager.h"
#include "Paths.h"
#include "PhotoSettings.h"
#include "Seams.h"
#include "Settings.h"
#include "StorageTree.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

CAutoSizePrinter* g_printer = nullptr;

CDunmereDlg::CDunmereDlg(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Window),
      m_endpoint(std::make_unique<platform::ipc::Endpoint>())
{
    // CDunmereApp makes the printer before the window; a window built without it makes its own
    // here.
    if (!g_printer)
        g_printer = new CAutoSizePrinter(99);
    // The preview runs its own modal loop, so this call returns only after the preview has closed.
    // g_printer is read at the time of the click.
    m_openPreview = [this](const QString& path) {
        CPrintPreviewDlg preview(path, g_printer, this);
        preview.exec();
    };
    OnInitDialog();
}

CDunmereDlg::~CDunmereDlg()
{
    // The handlers capture this window and reach m_wall, so the endpoint is closed while both
    // still exist.
    m_endpoint->close();
    delete g_printer;
    // Without the reset, a later window would find a non-null pointer and use the deleted printer.
    g_printer = nullptr;
}

void CDunmereDlg::OnInitDialog()
{
    setWindowTitle(kTitle);
    CMonitorManager* monitors = GetMonitorManager();
    if (!monitors->GetExtendRect(m_screen))
        m_screen = monitors->m_rcScreen;
    setGeometry(m_screen);
    const QSize client = m_screen.size();

    namespace key = settings::key;
    const QString& section = settings::section::kDunmere;
    const CIni ini(SuiteConfigPath());
    PrintWallLayout::Settings grid;
    grid.left = ini.GetIValue(section, key::kLeft);
    grid.top = ini.GetIValue(section, key::kTop);
    grid.right = ini.GetIValue(section, key::kRight);
    grid.bottom = ini.GetIValue(section, key::kBottom);
    grid.columns = ini.GetIValue(section, key::kColNum);
    grid.rows = ini.GetIValue(section, key::kRowNum);
    grid.columnSpace = ini.GetIValue(section, key::kColSpace);
    grid.rowSpace = ini.GetIValue(section, key::kRowSpace);
    // Must come before the picture list, the ready connection and the handlers, which all use
    // m_wall.
    m_wall = std::make_unique<PrintWall>(grid, client);
    m_wall->LoadSkins(platform::suitePath(QStringLiteral("images/Dunmere")));

    const QString root = storage::rootFromLastPath(
        ini.GetSValue(settings::section::kStoragePath, settings::key::kLastPath), GetLanStr(56));
    // With no storage path set, the wall starts without a list and can still gain pictures through
    // OnCopyData.
    if (!root.isEmpty()) {
        const bool oneFolder = ini.GetIValue(settings::section::kConfig, key::kSaveOneFolder) != 0;
        const QDate today = platform::seams().clock->now().date();
        m_wall->LoadPictureList(
            PrintWall::PictureFolder(root, today, oneFolder, IsSendNoTemplate() != 0));
    }
    m_backBuffer = QImage(client, QImage::Format_RGB32);
    // PaintWall leaves a slot undrawn while its thumbnail is missing; this signal brings the
    // repaint that fills it in.
    connect(&m_wall->Thumbnails(), &ThumbnailCache::ready, this, qOverload<>(&QWidget::update));

    m_endpoint->setCopyDataHandler(
        [this](quint64, const QByteArray& data) { return OnCopyData(data); });
    m_endpoint->setActivateHandler([this] {
        raise();
        activateWindow();
    });
    // Listening starts after both handlers are set, so no message can arrive without one.
    m_endpoint->listen(kTitle);

    // Some window managers place a new window on the primary screen first.
    if (monitors->IsExtendMonitor()) {
        m_replace.setSingleShot(true);
        connect(&m_replace, &QTimer::timeout, this, [this] { setGeometry(m_screen); });
        m_replace.start(500);
    }
}

bool CDunmereDlg::IsListening() const
{
    return m_endpoint->isListening();
}

// The reply is 0 whether or not the picture was taken; only an accepted one causes a repaint.
int CDunmereDlg::OnCopyData(const QByteArray& data)
{
    if (m_wall->OnCopyData(data))
        update();
    return 0;
}

void CDunmereDlg::paintEvent(QPaintEvent*)
{
    if (m_backBuffer.isNull())
        return;
    // Cleared on each paint, since PaintWall skips missing skins and thumbnails and the previous
    // page would otherwise show through there.
    m_backBuffer.fill(Qt::black);
    {
        // The inner block ends this painter before the buffer is drawn to the window.
        QPainter buffer(&m_backBuffer);
        m_wall->PaintWall(buffer);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_backBuffer);
    if (platform::FrameLog::instance().enabled())
        platform::FrameLog::instance().note(
            std::chrono::steady_clock::now(),
            QByteArray("page " + QByteArray::number(m_wall->DrawnOnLastPaint()) + ' ' +
                       QByteArray::number(m_wall->Shown().size()))
                .constData());
}

void CDunmereDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter closes the wall as Esc does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDunmereDlg::closeEvent(QCloseEvent* event)
{
    // The window system's close request (Alt+F4, a close button) does not end the wall; its
    // back button, Enter and Esc do.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CDunmereDlg::mousePressEvent(QMouseEvent* event)
{
    OnLButtonDown(event->position().toPoint());
}

void CDunmereDlg::OnLButtonDown(QPoint point)
{
    // For Repaint, PrintWall has already moved to the other page, so the window only has to
    // redraw.
    const PrintWall::ClickResult click = m_wall->OnLButtonDown(point);
    switch (click.action) {
    case PrintWall::Click::Repaint:
        update();
        break;
    case PrintWall::Click::Close:
        accept();
        break;
    case PrintWall::Click::Preview:
        m_openPreview(click.path);
        break;
    case PrintWall::Click::None:
        break;
    }
}
