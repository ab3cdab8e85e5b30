/*
 * Scans the frame picture for its fully transparent pixels and returns their bounding box, widened
 * by a margin and cut to the picture.
 */
#include "VideoHole.h"

#include <limits>

std::optional<QRect> FindVideoHole(const QImage& composite)
{
    // Both formats store 32-bit pixels with alpha in the same place, so the rows can be read as
    // QRgb without conversion. A null image has neither format and fails here too.
    if (composite.format() != QImage::Format_ARGB32 &&
        composite.format() != QImage::Format_ARGB32_Premultiplied)
        return std::nullopt;
    const int width = composite.width();
    const int height = composite.height();
    int minX = std::numeric_limits<int>::max();
    int minY = std::numeric_limits<int>::max();
    int maxX = -1;
    int maxY = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(composite.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) != 0)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // No transparent pixel is no hole: an empty box would put the player in the top-left
    // corner under an opaque frame.
    if (maxX < 0)
        return std::nullopt;

    constexpr int kMargin = 200;
    // An edge moves by the whole margin or not at all. In a 1920-wide picture, a hole from 300 to
    // 1600 becomes 100 to 1800, so w is 1700; a left edge at 150 would stay at 150.
    if (maxX + kMargin < width)
        maxX += kMargin;
    if (minX - kMargin > 0)
        minX -= kMargin;
    if (maxY + kMargin < height)
        maxY += kMargin;
    if (minY - kMargin > 0)
        minY -= kMargin;

    const int x = minX < 1 ? 0 : minX;
    const int y = minY < 1 ? 0 : minY;
    int w = maxX - minX;
    if (x + w > width)
        w = width - x;
    int h = maxY - minY;
    if (y + h > height)
        h = height - y;
    return QRect(x, y, w, h);
}
