/*
 * Converts through double and rounds halves away from zero, so 10 horizontal units, 17.5, become
 * 18 pixels.
 */
#include "DialogUnits.h"

#include <cmath>

namespace dialog {

QRect DluToPixels(const QRect& dlu)
{
    const auto px = [](int v, int num, int den) { return int(std::lround(double(v) * num / den)); };
    return QRect(px(dlu.x(), 7, 4), px(dlu.y(), 15, 8), px(dlu.width(), 7, 4),
                 px(dlu.height(), 15, 8));
}

} // namespace dialog
