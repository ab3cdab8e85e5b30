/*
 * Tracks the gesture from armed to dragging to sliding and back to idle. A press starts the drag,
 * moves update the offset until the threshold hands over to the slide, and repeated slideTo calls
 * finish it. Slide positions are computed from the starting offset and frame number, so a late
 * timer tick skips frames without changing the path.
 */
#include "DragToSave.h"

#include <cstdlib>

bool DragToSave::press(const QPoint& point, bool photoFrozen)
{
    if (m_dragAnimating)
        return true;
    if (!m_armed)
        return false;
    if (photoFrozen && m_zone.contains(point)) {
        m_dragStart = point;
        m_offset = QPoint();
        m_dragging = true;
    }
    // An armed press outside the zone starts no drag but is still claimed, so it leaves no ink.
    return true;
}

DragToSave::Move DragToSave::move(const QPoint& point, bool photoFrozen)
{
    if (m_dragAnimating || !m_armed || !m_dragging || !photoFrozen)
        return Move::Ignored;
    m_offset = point - m_dragStart;
    // Doubling avoids rounding: at width 101, an offset of 50 still follows and 51 starts the
    // slide. Either axis is enough.
    if (2 * std::abs(m_offset.x()) > m_zone.width() ||
        2 * std::abs(m_offset.y()) > m_zone.height()) {
        m_dragging = false;
        m_dragAnimating = true;
        m_slideStart = m_offset;
        return Move::SlideStarted;
    }
    return Move::Follow;
}

void DragToSave::release(bool photoFrozen)
{
    // Once the slide has begun m_dragging is false, so lifting the finger does not interrupt it.
    if (!m_dragging)
        return;
    m_dragging = false;
    m_offset = QPoint();
    if (!photoFrozen)
        m_armed = false;
}

QPoint DragToSave::slideOffset(const QPoint& start, int frame)
{
    // From (60, -15) the frames run (70, -5), (80, 5), (90, 5): the downward step stops once y is
    // above zero.
    QPoint offset = start;
    int vertical = kFirstVerticalStepPx;
    for (int i = 0; i < frame; ++i) {
        if (offset.y() > 0)
            vertical = 0;
        offset += QPoint(kSlideStepPx, vertical);
    }
    return offset;
}

int DragToSave::slideFrames(const QPoint& start, const QRect& zone, const QRect& pictureRect)
{
    const int pictureRight = pictureRect.x() + pictureRect.width();
    int frame = 0;
    // Ends because x grows with each frame. With zone x 100, start x 60 and right edge 200, frame
    // 4 only touches the edge and frame 5 is the result.
    while (zone.x() + slideOffset(start, frame).x() <= pictureRight)
        ++frame;
    return frame;
}

bool DragToSave::slideTo(int elapsedMs)
{
    if (!m_dragAnimating)
        return false;
    const int last = slideFrames();
    // Negative times count as zero and late ones stop at the last frame; 10 ms gives frame 2.
    const int frame = std::min(last, std::max(0, elapsedMs) / kFrameMs);
    m_offset = slideOffset(m_slideStart, frame);
    if (frame < last)
        return false;
    m_dragAnimating = false;
    m_dragging = false;
    m_armed = false;
    // The offset is cleared before returning true, so the caller then reads zero, not the final
    // slide position.
    m_offset = QPoint();
    return true;
}
