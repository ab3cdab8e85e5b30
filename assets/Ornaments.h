#pragma once

// Shapes the asset generators share.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ornaments {

// The suite's look: ivory and blush grounds, rose and gold ornaments, CJK captions. Button
// faces never use pure black (the buttons take black as their transparent colour).
inline const QString kFontFamily = QStringLiteral("Noto Sans CJK SC");
inline const QColor kIvory(255, 248, 242);
inline const QColor kBlush(247, 221, 225);
inline const QColor kRose(201, 93, 108);
inline const QColor kRoseLight(232, 142, 154);
inline const QColor kRoseDeep(160, 62, 80);
inline const QColor kGold(201, 162, 74);
inline const QColor kGoldLight(230, 204, 138);
inline const QColor kWhite(255, 255, 255);

inline QFont font(double pixelSize, bool bold)
{
    QFont f(kFontFamily);
    f.setPixelSize(int(std::lround(pixelSize)));
    f.setWeight(bold ? QFont::Bold : QFont::Medium);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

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
