#include "CDLgCamPreview.h"

CDLgCamPreview::CDLgCamPreview(QWidget* parent) : QWidget(parent)
{
    // 244 x 132 dialog units of an 8-point dialog font.
    resize(244 * 3 / 2, 132 * 13 / 8);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}
