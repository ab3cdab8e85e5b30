/*
 * Paints a frame picture over the camera view and routes input by its alpha. A template path goes
 * through CompositeOf, which reuses the kept composite, takes the one PrepareTemplate asked for or
 * makes one at once. RenderLayer copies it into the layer bitmap, and ApplyTemplateHole places the
 * camera in the hole. Painting and hit testing both use that bitmap, so what is seen and what
 * takes clicks agree. OnInitDialog has to run before a template is set, since it loads the leaf
 * picture and the alpha limit that composites use.
 */
#include "CChildDialog.h"

#include "CCameraCapture.h"
#include "CIni.h"
#include "Display.h"
#include "Language.h"
#include "Paths.h"
#include "PictureGuard.h"
#include "SafeWrite.h"
#include "Seams.h"
#include "SeatGuide.h"
#include "Settings.h"
#include "StorageTree.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

#include <algorithm>
#include <future>

int g_templateAreaShown = 1;

namespace {
const QString kLeafTemp = QStringLiteral("LeafTemp.png");
const QString kLeafSource = QStringLiteral("images/leaf/leaf.png");
bool windowShown(const QString& title)
{
    // An empty title would match a visible window that has none.
    if (title.isEmpty())
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [&](const QWidget* w) {
        return w->isVisible() && w->windowTitle() == title;
    });
}
} // namespace

CommandKeys::Context KeyContextNow(bool frozen)
{
    const CIni ini(settings::kConfigFile);
    CommandKeys::Context c;
    c.control = ini.GetIValue(settings::section::kConfig, settings::key::kControl);
    c.mailShown = windowShown(GetLanStr(87));
    c.seatGuideShown = windowShown(kSeatGuideTitle);
    c.frozen = frozen;
    return c;
}

CChildDialog::CChildDialog(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("签到摄像头窗口"));
    setAttribute(Qt::WA_AcceptTouchEvents);
}

// After this body the m_nextComposite future waits for a worker still running, as futures from
// std::async do.
CChildDialog::~CChildDialog()
{
    QFile::remove(platform::suitePath(kLeafTemp));
}

bool CChildDialog::OnInitDialog()
{
    using namespace settings;
    const CIni ini(kConfigFile);
    m_maxAlpha = ini.GetIValue(section::kConfig, key::kMaxAlpha);
    const int left = ini.GetIValue(section::kLeafSign, key::kLeft);
    const int right = ini.GetIValue(section::kLeafSign, key::kRight);
    const int top = ini.GetIValue(section::kLeafSign, key::kTop);
    const int bottom = ini.GetIValue(section::kLeafSign, key::kBottom);
    // The right and bottom settings lie just outside the leaf: left 10 and right 110 give a width
    // of 100, and equal edges give 0 and so no leaf.
    m_leafRect = QRect(left, top, right - left, bottom - top);
    m_maskPopMenu = ini.GetIValue(section::kConfig, key::kMaskPopMenu);

    const QString leafPath = platform::suitePath(kLeafSource);
    // A leaf rectangle with right < left or bottom < top gives no leaf picture.
    if (QFile::exists(leafPath) && m_leafRect.width() > 0 && m_leafRect.height() > 0) {
        const QImage leaf = platform::picture::read(leafPath);
        if (!leaf.isNull()) {
            m_leafPicture =
                leaf.scaled(m_leafRect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Written whole or not at all; a failure is logged with the system's reason.
            QByteArray png;
            QBuffer buffer(&png);
            if (buffer.open(QIODevice::WriteOnly) && m_leafPicture.save(&buffer, "PNG"))
                platform::writeWholeFile(platform::suitePath(kLeafTemp), png);
        }
    }
    // Composites made before took other settings.
    m_composite = Composite();
    return true;
}

void CChildDialog::SetTemplate(const QString& path)
{
    m_templatePath = path;
    m_layerBitmap = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_layerBitmap.fill(Qt::transparent);
    // Signatures drawn earlier are gone after this, until RefreshMatrixSignature draws them again.
    RenderLayer(path, 255, false);
    // The hole may have moved the camera's view, which this widget does not paint, so the parent
    // is repainted too.
    if (parentWidget())
        parentWidget()->update();
    update();
}

void CChildDialog::RefreshMatrixSignature(int showMatrix)
{
    const CIni ini(settings::kConfigFile);
    if (ini.GetIValue(settings::section::kMatrixSigna, settings::key::kIsOpen) != 1)
        return;
    // The composite overwrites the layer before the signatures are drawn, so repeated calls do not
    // pile them up and showMatrix 0 clears them.
    RenderLayer(m_templatePath, 255, showMatrix != 0);
    update();
}

void CChildDialog::PrepareTemplate(const QString& path, std::shared_future<QImage> picture)
{
    if (m_composite.path == path && m_composite.size == size())
        return;
    // The inputs are gathered here on the GUI thread; the worker gets its own copies and touches
    // neither the members nor the owner.
    CompositeInput in = InputFor(path);
    in.picture = std::move(picture);
    // Assigning over the old future waits for an earlier worker still running and drops its
    // composite.
    m_nextComposite = std::async(std::launch::async, &CChildDialog::Compose, std::move(in));
}

CChildDialog::CompositeInput CChildDialog::InputFor(const QString& path) const
{
    CompositeInput in;
    in.path = path;
    in.size = size();
    if (GetDisPlayType() == 2) {
        in.leaf = m_leafPicture;
        in.leafRect = m_leafRect;
    }
    in.maxAlpha = m_maxAlpha;
    // findHole starts as true, so a path without a table entry is searched as well; a known hole
    // saves the worker the search.
    if (m_owner) {
        for (const TemplateEntry& entry : m_owner->Templates()) {
            if (entry.path == path)
                in.findHole = !entry.holeKnown();
        }
    }
    in.cameraFrame = CameraFrame();
    return in;
}

QSize CChildDialog::CameraFrame() const
{
    const CCameraCapture* camera = m_owner ? m_owner->Camera() : nullptr;
    return camera ? QSize(camera->width(), camera->height()) : QSize(640, 480);
}

CChildDialog::Composite CChildDialog::Compose(const CompositeInput& in)
{
    Composite out;
    out.path = in.path;
    out.size = in.size;
    // The template stretched over the whole window; one that cannot be read leaves the
    // composite fully transparent.
    const QImage picture = in.picture.valid()
                               ? in.picture.get()
                               : platform::picture::read(platform::suitePath(in.path));
    // A picture without alpha gives an RGB32 image, whose pixels count as fully opaque, so the
    // whole overlay then takes clicks. An unreadable one gets alpha, so its empty pixels let them
    // through.
    const bool alpha = picture.isNull() || picture.hasAlphaChannel();
    out.picture = QImage(in.size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    out.picture.fill(alpha ? Qt::transparent : Qt::black);
    {
        // The inner block ends the painter before the hole search reads the pixels.
        QPainter p(&out.picture);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!picture.isNull())
            p.drawImage(out.picture.rect(), picture);
        if (!in.leaf.isNull())
            p.drawImage(in.leafRect, in.leaf);
    }
    if (in.findHole) {
        out.hole = FindTemplateHole(out.picture, in.maxAlpha, in.cameraFrame);
        // Set with an empty hole it means searched and not found, so ApplyTemplateHole does not
        // search the same picture again.
        out.holeSearched = true;
    }
    return out;
}

const CChildDialog::Composite& CChildDialog::CompositeOf(const QString& path)
{
    // The reference returned is to m_composite, whose content changes with the next call for
    // another path or size.
    if (m_composite.path == path && m_composite.size == size())
        return m_composite;
    if (m_nextComposite.valid()) {
        // get() waits for the worker and empties the future, so a prepared composite can be taken
        // once. One made for 800 by 600 is dropped if the overlay has since grown to 1024 by 768,
        // and is made anew below.
        Composite next = m_nextComposite.get();
        if (next.path == path && next.size == size()) {
            m_composite = std::move(next);
            return m_composite;
        }
    }
    m_composite = Compose(InputFor(path));
    return m_composite;
}

void CChildDialog::RenderLayer(const QString& path, int constantAlpha, bool withMatrix)
{
    if (m_layerBitmap.size() != size()) {
        m_layerBitmap = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_layerBitmap.fill(Qt::transparent);
    }
    const Composite& composite = CompositeOf(path);
    {
        QPainter p(&m_layerBitmap);
        // Source mode copies the alpha too; the default mode would let the old frame show through
        // the transparent pixels of the new one.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, composite.picture);
    }
    ApplyTemplateHole(composite);
    if (withMatrix)
        DrawMatrix(m_layerBitmap);
    m_constantAlpha = constantAlpha;
}

void CChildDialog::ApplyTemplateHole(const Composite& composite)
{
    if (!m_owner)
        return;
    for (TemplateEntry& entry : m_owner->Templates()) {
        if (entry.path != composite.path)
            continue;
        if (!entry.holeKnown()) {
            const std::optional<QRect> hole =
                composite.holeSearched
                    ? composite.hole
                    : FindTemplateHole(composite.picture, m_maxAlpha, CameraFrame());
            if (hole) {
                // The edges go into the owner's table, so later renders need no search. Right and
                // bottom lie just outside the hole: x 100 and width 640 store right 740, and 740 -
                // 100 gives 640 again, whereas QRect::right() would be 739.
                entry.left = hole->x();
                entry.top = hole->y();
                entry.right = hole->x() + hole->width();
                entry.bottom = hole->y() + hole->height();
            }
        }
        // A hidden frame leaves the camera on the whole picture area; showing the frame
        // again places it in the hole.
        if (!m_owner->FrameShown())
            return;
        if (CCameraCapture* camera = m_owner->Camera())
            camera->setViewRect(
                QRect(entry.left, entry.top, entry.right - entry.left, entry.bottom - entry.top));
        return;
    }
}

void CChildDialog::DrawMatrix(QImage& layer)
{
    if (!m_owner)
        return;
    using namespace settings;
    const CIni ini(kConfigFile);
    MatrixSettings m;
    m.startX = ini.GetIValue(section::kMatrixSigna, key::kStartX);
    m.startY = ini.GetIValue(section::kMatrixSigna, key::kStartY);
    m.cellW = ini.GetIValue(section::kMatrixSigna, key::kWidth);
    m.cellH = ini.GetIValue(section::kMatrixSigna, key::kHeight);
    m.rows = ini.GetIValue(section::kMatrixSigna, key::kRows);
    m.cols = ini.GetIValue(section::kMatrixSigna, key::kCols);
    // This also guards the size_t product below, where a negative count would become huge.
    if (m.rows < 1 || m.cols < 1)
        return;

    // In file-name order; files that are no pictures take no cell.
    const QString folder = storage::subFolder(m_owner->DayFolder(), storage::kLetter);
    std::vector<QImage> pictures;
    std::vector<QSize> sizes;
    const size_t most = size_t(m.rows) * size_t(m.cols);
    for (const QString& name : platform::listFolder(folder, platform::ListWhat::Files)) {
        if (pictures.size() >= most)
            break;
        QImage img = platform::picture::read(folder + u'/' + name);
        if (img.isNull())
            continue;
        sizes.push_back(img.size());
        pictures.push_back(std::move(img));
    }
    const std::vector<QRect> cells = MatrixPlacement(m, sizes);
    QPainter p(&layer);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Index i must mean the same picture in both lists, so MatrixPlacement has to keep the order
    // of sizes and return no more cells than it was given.
    for (size_t i = 0; i < cells.size(); ++i)
        p.drawImage(cells[i], pictures[i]);
}

bool CChildDialog::HitsLayer(QPoint pt) const
{
    // valid() is false outside the layer and for a null one, where pixel() must not be called.
    if (!m_layerBitmap.valid(pt))
        return false;
    return qAlpha(m_layerBitmap.pixel(pt)) > 0;
}

void CChildDialog::paintEvent(QPaintEvent*)
{
    if (m_layerBitmap.isNull())
        return;
    QPainter p(this);
    p.setOpacity(m_constantAlpha / 255.0);
    p.drawImage(0, 0, m_layerBitmap);
}

void CChildDialog::mousePressEvent(QMouseEvent* event)
{
    if (!HitsLayer(event->position().toPoint())) {
        event->ignore();
        return;
    }
    // A click on the frame gives it the keyboard: its own key table applies.
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton)
        emit framePressed();
}

void CChildDialog::mouseReleaseEvent(QMouseEvent* event)
{
    // The menu opens when the right button is released; other releases go on to the parent, so a
    // stroke that ends over the frame still ends for it.
    if (event->button() == Qt::RightButton && HitsLayer(event->position().toPoint())) {
        ShowPopupMenu(event->position().toPoint());
        return;
    }
    event->ignore();
}

void CChildDialog::mouseDoubleClickEvent(QMouseEvent* event)
{
    // On the frame the double click is accepted and does nothing. Qt's default handler would call
    // mousePressEvent and emit framePressed a second time.
    if (!HitsLayer(event->position().toPoint()))
        event->ignore();
}

void CChildDialog::mouseMoveEvent(QMouseEvent* event)
{
    // Strokes belong to the window beneath, also where they cross the frame.
    event->ignore();
}

bool CChildDialog::event(QEvent* e)
{
    // Touches on the transparent hole belong to the window beneath.
    if (e->type() == QEvent::TouchBegin || e->type() == QEvent::TouchUpdate ||
        e->type() == QEvent::TouchEnd) {
        auto* touch = static_cast<QTouchEvent*>(e);
        const auto& points = touch->points();
        // The first touch point decides for the whole touch, wherever further fingers lie.
        if (!points.isEmpty() && !HitsLayer(points.first().position().toPoint())) {
            e->ignore();
            return false;
        }
    }
    return QWidget::event(e);
}

void CChildDialog::PlaceCamera()
{
    if (!m_owner)
        return;
    for (const TemplateEntry& entry : m_owner->Templates()) {
        if (entry.path != m_templatePath)
            continue;
        // An unknown hole takes a full SetTemplate, which searches it and places the camera; a
        // known one saves the rendering. FrameShown() must be true by then, or ApplyTemplateHole
        // leaves the camera where it is.
        if (!entry.holeKnown()) {
            SetTemplate(m_templatePath);
        } else if (CCameraCapture* camera = m_owner->Camera()) {
            camera->setViewRect(
                QRect(entry.left, entry.top, entry.right - entry.left, entry.bottom - entry.top));
        }
        return;
    }
}

// ---- The right-click menu and the frame's keys ----

void CChildDialog::ShowPopupMenu(QPoint at)
{
    const CIni ini(settings::kConfigFile);
    if (ini.GetIValue(settings::section::kConfig, settings::key::kMaskPopMenu) != 0)
        return;
    menu::State state = m_owner ? m_owner->MenuState() : menu::State();
    state.allowDblClkSave = m_allowDblClkSave != 0;
    state.maskPopMenu = m_maskPopMenu != 0;

    QMenu popup(this);
    popup.setTitle(QStringLiteral("弹出菜单"));
    // Large enough to read and to hit on a touch screen.
    QFont font = popup.font();
    // pointSize() is -1 for a font sized in pixels, which setPointSize would reject; std::max
    // makes it 13.
    font.setPointSize(std::max(font.pointSize(), 13));
    popup.setFont(font);
    for (const menu::Item& item : menu::Items(state)) {
        QAction* action = popup.addAction(GetLanStr(item.textId));
        action->setData(item.command);
        // Only a checked item shows a mark, as on the station's own system.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
    }
    const QPoint screenPos = mapToGlobal(at);
    // 0 stands for a menu closed without a choice, so no item can use it as its command.
    int command = 0;
    if (m_menuRunner) {
        command = m_menuRunner(popup, screenPos);
    } else if (const QAction* chosen = popup.exec(screenPos)) {
        command = chosen->data().toInt();
    }
    switch (command) {
    case 0:
        break;
    case menu::kAllowDblClkSave:
        OnAllowDblClkSave();
        break;
    case menu::kHotKeyHelp:
        OnHotKeyHelp();
        break;
    case menu::kToggleTemplateArea:
        OnToggleTemplateArea();
        break;
    case menu::kRightMenu:
        OnToggleRightMenu();
        break;
    default:
        if (m_owner)
            m_owner->OnMenuCommand(command);
        break;
    }
}

void CChildDialog::OnAllowDblClkSave()
{
    // Switching off asks nothing; switching on needs a Yes, and another answer leaves the flag at
    // 0.
    if (m_allowDblClkSave) {
        m_allowDblClkSave = 0;
        return;
    }
    platform::MsgBox box;
    box.owner = this;
    box.text = GetLanStr(58);
    box.caption = QStringLiteral("Tips");
    box.buttons = platform::MsgButtons::YesNo;
    box.icon = platform::MsgIcon::Warning;
    if (platform::messageBox(box) == platform::MsgAnswer::Yes)
        m_allowDblClkSave = 1;
}

void CChildDialog::OnHotKeyHelp()
{
    platform::MsgBox box;
    box.owner = this;
    box.text = GetLanStr(54);
    box.caption = QStringLiteral("Tips");
    platform::messageBox(box);
}

void CChildDialog::OnToggleTemplateArea()
{
    g_templateAreaShown = g_templateAreaShown ? 0 : 1;
}

void CChildDialog::OnToggleRightMenu()
{
    // Once 1 is written, ShowPopupMenu reads it from the file and does not open, until the file
    // holds 0 again.
    m_maskPopMenu = m_maskPopMenu ? 0 : 1;
    CIni ini(settings::kConfigFile);
    ini.WriteValue(settings::section::kConfig, settings::key::kMaskPopMenu, m_maskPopMenu);
}

CommandKeys::Result CChildDialog::HandleHotKey(int key)
{
    if (!m_owner)
        return {};
    const CommandKeys::Result r =
        CommandKeys::OverlayKey(KeyContextNow(m_owner->PhotoFrozen()), key);
    if (r.action != CommandKeys::Action::None)
        m_owner->CarryOut(r.action);
    // keyPressEvent needs the result even after CarryOut has run, to decide whether the key goes
    // on to the window.
    return r;
}

void CChildDialog::keyPressEvent(QKeyEvent* event)
{
    const CommandKeys::Result r = HandleHotKey(event->key());
    // A key the frame acted on is not acted on again by the window; one in neither of its
    // tables goes on to the window's table.
    if (r.action == CommandKeys::Action::None && !r.swallowed)
        event->ignore();
    else
        event->accept();
}
