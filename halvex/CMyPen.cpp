#include "CMyPen.h"

#include "Paths.h"

#include <QPainter>

void CMyPen::SetDibTarget(QImage* target, int width, int height)
{
    m_target = target;
    m_size = QSize(std::max(0, width), std::max(0, height));
    if (m_target && m_target->size() != m_size) {
        *m_target = QImage(m_size, QImage::Format_ARGB32_Premultiplied);
        m_target->fill(Qt::white);
    }
}

QColor CMyPen::SetColor(const QColor& color)
{
    const QColor old = m_color;
    m_color = color;
    return old;
}

bool CMyPen::SetBkImage(const QString& path)
{
    const QImage picture(platform::suitePath(path));
    if (picture.isNull())
        return false;
    SetBkImage(picture);
    return true;
}

void CMyPen::SetBkImage(const QImage& picture)
{
    m_background = m_size.isEmpty() ? picture
                                    : picture.scaled(m_size, Qt::IgnoreAspectRatio,
                                                     Qt::SmoothTransformation);
}

void CMyPen::Clear()
{
    if (!m_target || m_target->isNull())
        return;
    m_target->fill(Qt::white);
    if (!m_background.isNull()) {
        QPainter p(m_target);
        p.drawImage(0, 0, m_background);
    }
}
