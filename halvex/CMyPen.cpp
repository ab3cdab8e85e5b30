/*
 * Turns the pointer positions of each contact into smoothed strokes of varying width on an image
 * passed in by pointer, and records the points drawn. PushStart opens a stroke, Push extends it to
 * the midpoint of the last two positions, and PushEnd draws the remaining half and removes the
 * stroke. Each of them resets m_dirty, so it covers the latest call alone. Set the target before
 * the background, which is scaled to the size known at that moment.
 */
#include "CMyPen.h"

#include "Paths.h"
#include "PictureGuard.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// GetPtStack returns a reference, so an unknown contact needs an empty list that outlives the
// call.
const std::vector<_PENNODE> kNoNodes;
// Sub-steps of the drawn curve, in pixels.
constexpr float kStepPx = 2.0f;
// Start and end of a stroke as parts of the full width.
constexpr float kTaperIn = 0.55f;
constexpr float kTaperOut = 0.3f;

float distance(QPointF a, QPointF b)
{
    return float(std::hypot(a.x() - b.x(), a.y() - b.y()));
}
} // namespace

void CMyPen::SetDibTarget(QImage* target, int width, int height)
{
    m_target = target;
    m_size = QSize(std::max(0, width), std::max(0, height));
    // A target of another size is replaced by a white image; one that already fits keeps its
    // pixels and format.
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
    const QImage picture = platform::picture::read(platform::suitePath(path));
    if (picture.isNull())
        return false;
    SetBkImage(picture);
    return true;
}

void CMyPen::SetBkImage(const QImage& picture)
{
    // Only stored here; the picture reaches the target at the next Clear.
    m_background = m_size.isEmpty()
                       ? picture
                       : picture.scaled(m_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool CMyPen::SetBkImageFromWnd(const QRect& rect, QWidget* window)
{
    if (!window || rect.isEmpty())
        return false;
    QImage picture(rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return false;
    picture.fill(Qt::black);
    const QRect source = rect & window->rect();
    // Parts of the rectangle outside the window stay black. For a rectangle starting at x = -10,
    // the window's left edge lands at x = 10 in the picture.
    if (!source.isEmpty())
        window->render(&picture, source.topLeft() - rect.topLeft(), QRegion(source));
    SetBkImage(picture);
    return true;
}

void CMyPen::Clear()
{
    // A contact still down loses its stroke too, so its next moves draw nothing until a new
    // PushStart.
    m_strokes.clear();
    if (!m_target || m_target->isNull())
        return;
    m_target->fill(Qt::white);
    if (!m_background.isNull()) {
        QPainter p(m_target);
        p.drawImage(0, 0, m_background);
    }
}

const std::vector<_PENNODE>& CMyPen::GetPtStack(quint32 contact) const
{
    const auto it = m_strokes.find(contact);
    return it == m_strokes.end() ? kNoNodes : it->second.nodes;
}

void CMyPen::PushStart(QPoint pt, quint32 contact)
{
    Stroke& s = m_strokes[contact];
    // A contact number reused without a PushEnd must not inherit the old nodes and width.
    s = Stroke{};
    s.last = s.drawnTo = QPointF(pt);
    s.radius = BaseRadius() * kTaperIn;
    s.nodes.push_back({pt, m_color, 2 * s.radius, contact});
    m_dirty = QRect();
    if (!m_target || m_target->isNull())
        return;
    QPainter p(m_target);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawEllipse(s.last, s.radius, s.radius);
    const int r = int(std::ceil(s.radius)) + 1;
    m_dirty = QRect(pt - QPoint(r, r), pt + QPoint(r, r));
}

void CMyPen::Push(QPoint pt, quint32 contact)
{
    const auto it = m_strokes.find(contact);
    m_dirty = QRect();
    if (it == m_strokes.end())
        return;
    Stroke& s = it->second;
    const QPointF now(pt);
    const float step = distance(s.last, now);
    // Positions are whole pixels, so this skips just repeated ones.
    if (step < 0.5f)
        return;
    // Slow pens lay more ink: the width follows the step length, smoothed over a few points.
    const float speedFactor = std::clamp(1.2f - step / 40.0f, 0.45f, 1.2f);
    // A step of 20 pixels gives 1.2 - 0.5 = 0.7 of the base radius; from 30 pixels on it stays at
    // 0.45.
    const float target = BaseRadius() * speedFactor;
    // Moves 40% of the way to the target: from 0.55 towards 0.7 gives 0.61 of the base radius.
    const float radius = s.radius + (target - s.radius) * 0.4f;
    const QPointF mid = (s.last + now) / 2.0;
    // The previous position is the control point and the midpoint the end, so neighbouring curves
    // meet in the same direction, without a corner. After (0,0) and (10,0), a move to (10,10)
    // draws from (5,0) to (10,5), bent towards (10,0).
    DrawCurve(s, s.last, mid, radius, contact);
    s.last = now;
}

void CMyPen::PushEnd(QPoint pt, quint32 contact)
{
    const auto it = m_strokes.find(contact);
    m_dirty = QRect();
    if (it == m_strokes.end())
        return;
    Push(pt, contact);
    // The DrawCurve below overwrites m_dirty, so the area of the Push is kept and merged back.
    const QRect before = m_dirty;
    Stroke& s = it->second;
    DrawCurve(s, (s.drawnTo + s.last) / 2.0, s.last, BaseRadius() * kTaperOut, contact);
    m_dirty |= before;
    // From here on GetPtStack returns an empty list for this contact.
    m_strokes.erase(it);
}

void CMyPen::DrawCurve(Stroke& s, QPointF control, QPointF to, float toRadius, quint32 contact)
{
    const QPointF from = s.drawnTo;
    const float fromRadius = s.radius;
    const float length = distance(from, control) + distance(control, to);
    // The path through the control point is never shorter than the curve, so it is a safe upper
    // estimate: length 7 gives 4 steps. The minimum of 1 prevents a division by zero for a stroke
    // without movement.
    const int steps = std::max(1, int(std::ceil(length / kStepPx)));
    QPainter p;
    const bool drawing = m_target && !m_target->isNull() && p.begin(m_target);
    if (drawing) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
    }
    QRectF dirty;
    QPointF prev = from;
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        const double u = 1 - t;
        const QPointF at = u * u * from + 2 * u * t * control + t * t * to;
        const float r = fromRadius + (toRadius - fromRadius) * float(t);
        if (drawing) {
            p.setPen(QPen(m_color, 2 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(prev, at);
        }
        dirty |= QRectF(at - QPointF(r, r), at + QPointF(r, r));
        // Recorded even when there is no target to draw on; the node holds the full width, not the
        // radius.
        s.nodes.push_back({at.toPoint(), m_color, 2 * r, contact});
        prev = at;
    }
    // The loop adds only the end of each piece, so the round cap at the start is added here.
    dirty |= QRectF(from - QPointF(fromRadius, fromRadius), from + QPointF(fromRadius, fromRadius));
    m_dirty = dirty.toAlignedRect().adjusted(-1, -1, 1, 1);
    s.drawnTo = to;
    s.radius = toRadius;
}
