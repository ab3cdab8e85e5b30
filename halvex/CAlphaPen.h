#pragma once

#include <QColor>
#include <QPoint>

class QPainter;

// Halvex's pencil: one antialiased, round-capped line of a colour and size on a painter.
// GUI thread (or any thread owning the painter's device).
class CAlphaPen {
public:
    explicit CAlphaPen(QPainter* dc) : m_dc(dc) {}
    void SetLineSize(int size) { m_size = size; }
    void SetLineColor(const QColor& color) { m_color = color; }
    void DrawLine(QPoint from, QPoint to);

private:
    QPainter* m_dc;
    int m_size = 1;
    QColor m_color = Qt::black;
};
