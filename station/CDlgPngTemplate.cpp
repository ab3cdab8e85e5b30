/*
 * Renders a frame picture into an image the size of the widget and works out from it where the
 * video goes and which colour suits the surroundings. OnInitDialog has to place the widget first,
 * since the size of the layer and the hole follow from its geometry. Painting then only copies the
 * finished layer.
 */
#include "CDlgPngTemplate.h"

#include "Paths.h"
#include "PictureGuard.h"
#include "VideoHole.h"

#include <QPainter>

CDlgPngTemplate::CDlgPngTemplate(QWidget* parent) : QWidget(parent) {}

bool CDlgPngTemplate::OnInitDialog()
{
    if (!m_placeRect.isNull()) {
        const QPoint topLeft = parentWidget() ? parentWidget()->mapFromGlobal(m_placeRect.topLeft())
                                              : m_placeRect.topLeft();
        setGeometry(QRect(topLeft, m_placeRect.size()));
    }
    // The default hole is the whole place; RenderFrame replaces it only if it finds one in the
    // picture.
    m_holeRect = QRect(mapFromGlobal(m_placeRect.topLeft()), m_placeRect.size());
    m_layer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_layer.fill(Qt::transparent);
    RenderFrame(platform::suitePath(QStringLiteral("images/wedding/vedio/vediotemplate.png")), 255);
    return true;
}

void CDlgPngTemplate::RenderFrame(const QString& path, int constantAlpha)
{
    const QImage picture = platform::picture::read(path);
    m_layer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_layer.fill(Qt::transparent);
    m_edgeColour = QColor();
    // Leaves here with a clear layer, an invalid edge colour and the hole as it was.
    if (picture.isNull() || size().isEmpty()) {
        update();
        return;
    }
    // In the picture's own kind of pixels: one without alpha gives no hole.
    QImage composite(size(),
                     picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    composite.fill(Qt::transparent);
    {
        QPainter p(&composite);
        // Source mode copies alpha instead of blending it, so the picture's transparent pixels
        // stay transparent for the hole search.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(composite.rect(), picture);
    }
    {
        QPainter p(&m_layer);
        // An alpha of 128 gives an opacity of about 0.5; values outside 0 to 255 are clamped.
        p.setOpacity(qBound(0, constantAlpha, 255) / 255.0);
        p.drawImage(0, 0, composite);
    }
    // Smoothly scaling the bottom row to one pixel averages it, after RGB32 has dropped the alpha.
    m_edgeColour = composite.copy(0, composite.height() - 1, composite.width(), 1)
                       .convertToFormat(QImage::Format_RGB32)
                       .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .pixelColor(0, 0);
    // Searched in the composite, not in m_layer, so constantAlpha does not affect the result.
    const std::optional<QRect> hole = FindVideoHole(composite);
    if (hole && hole->x() + hole->width() != 0 && hole->y() + hole->height() != 0)
        m_holeRect = *hole;
    update();
}

void CDlgPngTemplate::paintEvent(QPaintEvent*)
{
    QPainter(this).drawImage(0, 0, m_layer);
}
