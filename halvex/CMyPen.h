#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <map>
#include <vector>

class QWidget;

// One node of a brush stroke: where the pen passed, its colour there and the stroke's width.
struct _PENNODE {
    QPoint pt;
    QColor color;
    float width = 0;
    quint32 contact = 0;
};

// Halvex's brush: draws calligraphy strokes into a target picture over a background. A stroke
// runs per contact id (0 = mouse) from PushStart to PushEnd; it follows a smoothed curve
// through the points and swells when the pen slows down, thins when it hurries, and tapers
// at both ends. GUI thread.
class CMyPen {
public:
    // The picture the pen draws into (not owned) and its size.
    void SetDibTarget(QImage* target, int width, int height);
    void SetPenType(int type) { m_penType = type; }
    int PenType() const { return m_penType; }
    void SetWidth(int width) { m_width = width; }
    int Width() const { return m_width; }
    // Returns the previous colour.
    QColor SetColor(const QColor& color);
    QColor Color() const { return m_color; }
    // The background the target shows under the strokes: a picture file (relative paths
    // below the suite folder), stretched over the target. False when it cannot be read.
    bool SetBkImage(const QString& path);
    void SetBkImage(const QImage& picture);
    const QImage& BkImage() const { return m_background; }
    // The background becomes what `window` shows in `rect` (window coordinates), rendered
    // with its child widgets. False for an empty rectangle or no window.
    bool SetBkImageFromWnd(const QRect& rect, QWidget* window);
    // Puts the background (white without one) back into the target and ends every stroke.
    void Clear();

    void PushStart(QPoint pt, quint32 contact);
    void Push(QPoint pt, quint32 contact);
    void PushEnd(QPoint pt, quint32 contact);
    // The nodes of the contact's running stroke, oldest first (empty when none runs).
    const std::vector<_PENNODE>& GetPtStack(quint32 contact = 0) const;
    bool IsStrokeRunning(quint32 contact) const { return m_strokes.count(contact) != 0; }
    // The target area painted by the last PushStart, Push or PushEnd.
    QRect LastDirtyRect() const { return m_dirty; }

private:
    struct Stroke {
        QPointF last;    // last point given
        QPointF drawnTo; // where the drawn curve ends (midpoint of the last two points)
        float radius = 0;
        std::vector<_PENNODE> nodes;
    };
    void DrawCurve(Stroke& s, QPointF control, QPointF to, float toRadius, quint32 contact);
    float BaseRadius() const { return std::max(0.5f, float(m_width) / 2.0f); }

    std::map<quint32, Stroke> m_strokes;
    QRect m_dirty;
    QImage* m_target = nullptr;
    QSize m_size;
    QImage m_background;
    int m_penType = 0;
    int m_width = 1;
    QColor m_color = Qt::black;
};
