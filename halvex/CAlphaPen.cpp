/*
 * Draws one line between a save and a restore, so the caller's pen and render hints survive.
 */
#include "CAlphaPen.h"

#include <QPainter>

void CAlphaPen::DrawLine(QPoint from, QPoint to)
{
    if (!m_dc || !m_dc->isActive() || m_size < 1)
        return;
    m_dc->save();
    m_dc->setRenderHint(QPainter::Antialiasing);
    m_dc->setPen(QPen(m_color, m_size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    m_dc->drawLine(from, to);
    m_dc->restore();
}
