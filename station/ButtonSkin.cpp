/*
 * Stretches a picture over a white face of the button's size and sets it on the button; an
 * unreadable picture leaves plain white, and a null button changes nothing.
 */
#include "ButtonSkin.h"

#include "CBitmapEx.h"
#include "Controls.h"
#include "PictureGuard.h"

#include <QPainter>

void LoadButtonSkin(CBitmapEx& bitmap, const QString& path, CButtonST* button)
{
    if (!button)
        return;
    const QImage picture = platform::picture::read(path);
    QImage face(button->size(), QImage::Format_RGB32);
    face.fill(Qt::white);
    if (!picture.isNull()) {
        QPainter p(&face);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(face.rect(), picture);
    }
    bitmap.setImage(face);
    button->SetBitmaps(bitmap.image(), qRgb(0, 0, 0));
    button->SetAlign(CButtonST::ST_ALIGN_HORIZ);
}
