#pragma once

#include <QRect>

// Dialog templates are laid out in dialog units of their font; every window of the suite
// converts them the same way.
namespace dialog {

// Dialog units to pixels: horizontal 7/4, vertical 15/8, rounded.
QRect DluToPixels(const QRect& dlu);

} // namespace dialog
