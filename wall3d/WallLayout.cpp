/*
 * Computes where the wall's cubes stand and how large their pictures are, without any state. An x
 * is a column number times the step; the y picks one of two rows. buildSlot fills row after row,
 * while arrivalSlot and columnExtent count two items to a column.
 */
#include "WallLayout.h"

#include <algorithm>
#include <cstdint>

namespace vemo::wall {

double layoutStep(int screenWidthPx)
{
    return screenWidthPx * 600.0 / 1440.0;
}

Slot buildSlot(int index, int count, double step)
{
    // Five items give 3 columns: 0 to 2 on top, 3 and 4 below. A count of 0 would divide by zero
    // without the next test.
    const int cols = (count + 1) / 2;
    if (cols <= 0)
        return {};
    const int row = index / cols;
    return {static_cast<float>(step * (index % cols)), row == 0 ? kTopRowY : kBottomRowY};
}

Slot arrivalSlot(int nodeCount, double step)
{
    return {static_cast<float>(step * (nodeCount / 2)),
            nodeCount % 2 == 0 ? kTopRowY : kBottomRowY};
}

int columnExtent(int index, double step)
{
    return static_cast<int>(step * (index / 2));
}

QSize fitToBox(QSize picture, QSize box)
{
    const int64_t w = picture.width(), h = picture.height();
    const int64_t fw = box.width(), fh = box.height();
    if (w <= 0 || h <= 0 || fw <= 0 || fh <= 0)
        return {};
    // 4000 x 3000 in 640 x 360 gives quotients 6 and 8, so the height fills the box: 480 x 360.
    const int64_t qw = w / fw, qh = h / fh;
    if (qw < qh)
        return {static_cast<int>(std::max<int64_t>(1, w * fh / h)), static_cast<int>(fh)};
    if (qh < qw)
        return {static_cast<int>(fw), static_cast<int>(std::max<int64_t>(1, h * fw / w))};
    return box;
}

QSize thumbnailBox(QSize photo)
{
    return {photo.width() / 3, photo.height() / 3};
}

QSize thumbnailSize(QSize picture, QSize photo)
{
    return fitToBox(picture, thumbnailBox(photo));
}

bool isImageFile(QStringView name)
{
    if (name.size() < 3)
        return false;
    const QStringView ext = name.right(3);
    for (const char* known : {"bmp", "jpg", "png"})
        if (ext.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace vemo::wall
