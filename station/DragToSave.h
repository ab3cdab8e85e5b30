#pragma once

#include <QPoint>
#include <QRect>

// Drag-to-save: the guest pushes the save zone's picture off the picture area to save it.
// Holds the gesture's state and the slide-out's geometry as a function of its frame; the
// window paints the zone at `offset()` and drives the frames with a timer. Plain class,
// GUI thread.
class DragToSave {
public:
    enum class Move { Ignored, Follow, SlideStarted };

    static constexpr int kSlideStepPx = 10;
    static constexpr int kFirstVerticalStepPx = 10;
    static constexpr int kFrameMs = 4;

    DragToSave(const QRect& pictureRect, const QRect& zone) : m_picture(pictureRect), m_zone(zone)
    {}

    void setZone(const QRect& zone) { m_zone = zone; }
    bool armed() const { return m_armed; }
    bool dragging() const { return m_dragging; }
    bool animating() const { return m_dragAnimating; }
    QPoint offset() const { return m_offset; }

    // The save button arms the gesture.
    void arm() { m_armed = true; }
    // A press while armed: starts a drag when inside the zone with a photo frozen. True when
    // the press belongs to the gesture (it must not reach the pen then).
    bool press(const QPoint& point, bool photoFrozen);
    // A move while dragging: the zone follows; past half the zone's width or height (strictly)
    // the slide-out starts.
    Move move(const QPoint& point, bool photoFrozen);
    // A release before the slide: the picture snaps back; disarmed when no photo is frozen.
    void release(bool photoFrozen);

    // The zone's offset in slide frame `frame` (0 = where the drag passed the threshold):
    // 10 px right per frame, and 10 px down per frame until the zone's top lies below its
    // place.
    static QPoint slideOffset(const QPoint& start, int frame);
    // The first frame whose shifted zone lies right of the picture area.
    static int slideFrames(const QPoint& start, const QRect& zone, const QRect& pictureRect);
    int slideFrames() const { return slideFrames(m_slideStart, m_zone, m_picture); }
    // Advances the slide to the frame due after `elapsedMs`; true once it has ended, and then
    // the gesture is idle and the window saves.
    bool slideTo(int elapsedMs);

private:
    QRect m_picture;
    QRect m_zone;
    bool m_armed = false;
    bool m_dragging = false;
    bool m_dragAnimating = false;
    QPoint m_dragStart;
    QPoint m_offset;
    QPoint m_slideStart;
};
