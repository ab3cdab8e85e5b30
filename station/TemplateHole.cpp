/*
 * Finds the rectangle a camera picture fills behind a frame template, and lays signature pictures
 * out in a grid. FindTemplateHole scans for sufficiently transparent pixels, widens their bounding
 * box, then grows it to the camera's proportions, with fitSide keeping each side inside the
 * picture. MatrixPlacement is independent of it and works from sizes alone.
 */
#include "TemplateHole.h"

#include <algorithm>

namespace {

struct Span {
    int pos;
    int size;
};

// Centres the grown side on the box, inside [0, limit).
Span fitSide(int boxMin, int boxSize, int newSize, int limit)
{
    if (boxMin + newSize > limit) {
        if (newSize <= limit)
            return {limit - newSize, newSize};
        return {0, limit};
    }
    const int half = (newSize - boxSize) / 2;
    return {half > boxMin ? 0 : boxMin - half, newSize};
}

} // namespace

std::optional<QRect> FindTemplateHole(const QImage& composite, int maxAlpha, QSize cameraFrame)
{
    if (composite.isNull() || !composite.hasAlphaChannel())
        return std::nullopt;
    // The scan reads 32-bit QRgb values, so other alpha formats are converted first.
    const QImage img = composite.format() == QImage::Format_ARGB32
                           ? composite
                           : composite.convertToFormat(QImage::Format_ARGB32);
    const int width = img.width();
    const int height = img.height();
    const unsigned limit = static_cast<unsigned>(maxAlpha);

    int minX = width, minY = height, maxX = -1, maxY = -1;
    for (int y = 0; y < height; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x) {
            if (static_cast<unsigned>(qAlpha(row[x])) <= limit) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first >= 0) {
            minX = std::min(minX, first);
            maxX = std::max(maxX, last);
            minY = std::min(minY, y);
            maxY = y;
        }
    }
    // Without a matching pixel the box collapses to the origin, and the margin below then applies
    // to that point.
    if (maxX < 0)
        minX = minY = maxX = maxY = 0;

    // Each edge moves only when the full 10 pixels fit: in a 640-wide picture, 600 becomes 610 but
    // 635 stays.
    if (maxX + 10 < width)
        maxX += 10;
    if (minX - 10 > 0)
        minX -= 10;
    if (maxY + 10 < height)
        maxY += 10;
    if (minY - 10 > 0)
        minY -= 10;
    const int w = maxX - minX;
    const int h = maxY - minY;
    const int a = cameraFrame.width();
    const int b = cameraFrame.height();

    int x, y, newW, newH;
    // A hole smaller than the camera frame in both directions takes the frame's own size from the
    // hole's corner, shifted back at the far edge: minX 1500 with a 640 frame in 1920 gives x
    // 1280.
    if (w < a && h < b) {
        newW = a;
        newH = b;
        x = minX + a > width ? width - a : minX;
        y = minY + b > height ? height - b : minY;
    } else {
        // The box only grows, so the hole stays covered. For a 640 x 480 frame, an 800 x 400 box
        // becomes 800 x 600 and a 400 x 600 box becomes 800 x 600. The products use long long to
        // avoid int overflow.
        if (a <= 0 || b <= 0 || h <= 0 || double(a) / b <= double(w) / h) {
            newW = w;
            newH = a > 0 ? int(static_cast<long long>(w) * b / a) : h;
        } else {
            newH = h;
            newW = int(static_cast<long long>(h) * a / b);
        }
        const Span vertical = fitSide(minY, h, newH, height);
        const Span horizontal = fitSide(minX, w, newW, width);
        x = horizontal.pos;
        newW = horizontal.size;
        y = vertical.pos;
        newH = vertical.size;
    }
    // A frame larger than the picture can give a negative start above; it is set to 0 and the size
    // is then cut to the picture.
    if (x < 1)
        x = 0;
    if (y < 1)
        y = 0;
    if (x + newW > width)
        newW = width - x;
    if (y + newH > height)
        newH = height - y;
    return QRect(x, y, newW, newH);
}

std::vector<QRect> MatrixPlacement(const MatrixSettings& m, const std::vector<QSize>& pictures)
{
    std::vector<QRect> out;
    if (m.rows < 1 || m.cols < 1 || m.cellW <= 0 || m.cellH <= 0)
        return out;
    int x = m.startX;
    int y = m.startY;
    int count = 0;
    for (const QSize& picture : pictures) {
        // An empty picture uses no cell and adds no result, so results can't be matched to
        // pictures by index when one was skipped.
        if (picture.isEmpty())
            continue;
        // The smaller ratio fits both sides: a 400 x 400 picture in a 200 x 100 cell scales by
        // 0.25 to 100 x 100.
        const double scale =
            std::min(double(m.cellW) / picture.width(), double(m.cellH) / picture.height());
        out.emplace_back(x, y, int(picture.width() * scale), int(picture.height() * scale));
        ++count;
        if (count % m.cols != 0) {
            x += m.cellW;
        } else {
            // With 3 columns and 2 rows, the third picture starts a new row and the sixth ends the
            // loop; later pictures get no place.
            if (count / m.cols >= m.rows)
                break;
            y += m.cellH;
            x = m.startX;
        }
    }
    return out;
}
