#include "CChildDialog.h"

#include "CCameraCapture.h"
#include "CIni.h"
#include "Display.h"
#include "Paths.h"
#include "PictureGuard.h"
#include "Settings.h"
#include "StorageTree.h"

#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

namespace {
const QString kLeafTemp = QStringLiteral("LeafTemp.png");
const QString kLeafSource = QStringLiteral("images/leaf/leaf.png");
} // namespace

CChildDialog::CChildDialog(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("签到摄像头窗口"));
    setAttribute(Qt::WA_AcceptTouchEvents);
}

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
    m_leafRect = QRect(left, top, right - left, bottom - top);
    m_maskPopMenu = ini.GetIValue(section::kConfig, key::kMaskPopMenu);

    const QString leafPath = platform::suitePath(kLeafSource);
    // A leaf rectangle with right < left or bottom < top gives no leaf picture.
    if (QFile::exists(leafPath) && m_leafRect.width() > 0 && m_leafRect.height() > 0) {
        const QImage leaf(leafPath);
        if (!leaf.isNull()) {
            m_leafPicture =
                leaf.scaled(m_leafRect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_leafPicture.save(platform::suitePath(kLeafTemp), "PNG");
        }
    }
    return true;
}

void CChildDialog::SetTemplate(const QString& path)
{
    m_templatePath = path;
    m_layerBitmap = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_layerBitmap.fill(Qt::transparent);
    RenderLayer(path, 255, false);
    if (parentWidget())
        parentWidget()->update();
    update();
}

void CChildDialog::RefreshMatrixSignature(int showMatrix)
{
    const CIni ini(settings::kConfigFile);
    if (ini.GetIValue(settings::section::kMatrixSigna, settings::key::kIsOpen) != 1)
        return;
    RenderLayer(m_templatePath, 255, showMatrix != 0);
    update();
}

void CChildDialog::RenderLayer(const QString& path, int constantAlpha, bool withMatrix)
{
    if (m_layerBitmap.size() != size()) {
        m_layerBitmap = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        m_layerBitmap.fill(Qt::transparent);
    }
    // The template stretched over the whole window; one that cannot be read leaves the
    // composite fully transparent.
    const QImage picture(platform::suitePath(path));
    const bool alpha = picture.isNull() || picture.hasAlphaChannel();
    QImage composite(size(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    composite.fill(alpha ? Qt::transparent : Qt::black);
    {
        QPainter p(&composite);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!picture.isNull())
            p.drawImage(composite.rect(), picture);
        if (GetDisPlayType() == 2 && !m_leafPicture.isNull())
            p.drawImage(m_leafRect, m_leafPicture);
    }
    {
        QPainter p(&m_layerBitmap);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, composite);
    }
    ApplyTemplateHole(composite, path);
    if (withMatrix)
        DrawMatrix(m_layerBitmap);
    m_constantAlpha = constantAlpha;
}

void CChildDialog::ApplyTemplateHole(const QImage& composite, const QString& path)
{
    if (!m_owner)
        return;
    for (TemplateEntry& entry : m_owner->Templates()) {
        if (entry.path != path)
            continue;
        CCameraCapture* camera = m_owner->Camera();
        const QSize frame = camera ? QSize(camera->width(), camera->height()) : QSize(640, 480);
        if (!entry.holeKnown()) {
            if (const auto hole = FindTemplateHole(composite, m_maxAlpha, frame)) {
                entry.left = hole->x();
                entry.top = hole->y();
                entry.right = hole->x() + hole->width();
                entry.bottom = hole->y() + hole->height();
            }
        }
        if (camera)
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
    for (size_t i = 0; i < cells.size(); ++i)
        p.drawImage(cells[i], pictures[i]);
}

bool CChildDialog::HitsLayer(QPoint pt) const
{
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
    if (event->button() == Qt::LeftButton)
        emit framePressed();
}

void CChildDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && HitsLayer(event->position().toPoint())) {
        emit frameRightReleased(event->position().toPoint());
        return;
    }
    event->ignore();
}

void CChildDialog::mouseDoubleClickEvent(QMouseEvent* event)
{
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
        if (!points.isEmpty() && !HitsLayer(points.first().position().toPoint())) {
            e->ignore();
            return false;
        }
    }
    return QWidget::event(e);
}
