/*
 * Paints a flat button from one of three pictures, chosen by whether it is pressed or under the
 * pointer; the pointer entering or leaving changes that state and asks for a repaint.
 */
#include "CButtonEx.h"

#include <QPainter>

namespace UICONTROL {

CButtonEx::CButtonEx(QWidget* parent) : QPushButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setFlat(true);
}

void CButtonEx::setOwnCursor(const QCursor& cursor)
{
    m_cursor = cursor;
    setCursor(cursor);
}

void CButtonEx::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect client = rect();
    if (!m_transparent) {
        p.setPen(Qt::black);
        p.setBrush(m_background);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so without
        // the cut its right and bottom edges would fall outside the button.
        p.drawRect(client.adjusted(0, 0, -1, -1));
    }
    CBitmapEx* picture = isDown() ? &m_pressed : (m_hovering ? &m_hover : &m_normal);
    // A button given only its normal picture keeps it under the pointer and while pressed.
    if (picture->image().isNull())
        picture = &m_normal;
    picture->Draw(&p, client, m_blackKey ? QColor(Qt::black) : QColor(Qt::white));
}

void CButtonEx::enterEvent(QEnterEvent* event)
{
    if (!m_hovering) {
        m_hovering = true;
        update();
    }
    QPushButton::enterEvent(event);
}

void CButtonEx::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QPushButton::leaveEvent(event);
}

} // namespace UICONTROL
