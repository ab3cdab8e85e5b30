#pragma once

// Shapes the asset generators share.

#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace ornaments {

inline QPainterPath heart(QPointF c, double size)
{
    QPainterPath p;
    p.moveTo(c.x(), c.y() + size * 0.35);
    p.cubicTo(c.x() - size * 0.9, c.y() - size * 0.25, c.x() - size * 0.35, c.y() - size * 0.95,
              c.x(), c.y() - size * 0.4);
    p.cubicTo(c.x() + size * 0.35, c.y() - size * 0.95, c.x() + size * 0.9, c.y() - size * 0.25,
              c.x(), c.y() + size * 0.35);
    return p;
}

// A flower of `petals` petals around a round centre, turned by `turn` degrees.
inline void flower(QPainter& g, QPointF c, double r, QColor petal, QColor centre, double turn,
                   int petals, double petalWidth, double centreRadius)
{
    g.save();
    g.translate(c);
    g.rotate(turn);
    g.setPen(Qt::NoPen);
    g.setBrush(petal);
    for (int i = 0; i < petals; ++i) {
        g.drawEllipse(QPointF(0, -r * 0.55), r * petalWidth, r * 0.55);
        g.rotate(360.0 / petals);
    }
    g.setBrush(centre);
    g.drawEllipse(QPointF(0, 0), r * centreRadius, r * centreRadius);
    g.restore();
}

} // namespace ornaments
