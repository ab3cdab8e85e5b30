/*
 * Turns keys, writing state and settings into small decisions for the wall, and draws its cursors.
 * The functions keep no state, so a result follows from the arguments alone. cursorFor picks a
 * kind of cursor from the state, and makeCursor paints that kind and sets its hot spot.
 */
#include "WallInput.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace vemo::wall {

KeyAction keyAction(int control, int qtKey)
{
    // Control 0 is tested alone, so a negative or large setting gets the Z, F and L keys below.
    if (control == 0) {
        switch (qtKey) {
        case Qt::Key_Escape:
            return KeyAction::Exit;
        case Qt::Key_A:
            return KeyAction::PreviousPicture;
        case Qt::Key_B:
            return KeyAction::NextPicture;
        default:
            return KeyAction::None;
        }
    }
    switch (qtKey) {
    case Qt::Key_Z:
        return KeyAction::Exit;
    case Qt::Key_F:
        return KeyAction::PreviousPicture;
    case Qt::Key_L:
        return KeyAction::NextPicture;
    default:
        return KeyAction::None;
    }
}

// The tests run in order of precedence: outside the focus nothing else counts, and the eraser wins
// over the brush.
WallCursor cursorFor(const CursorInputs& in)
{
    if (!in.insideFocus)
        return WallCursor::Arrow;
    if (!in.writingMode)
        return WallCursor::Default;
    if (in.eraser)
        return WallCursor::Eraser;
    // One zone with showCursor 0 also ends as BrushZones, the hollow circle.
    if (in.brush)
        return in.zoneCount == 1 && in.showCursor != 0 ? WallCursor::BrushSingle
                                                       : WallCursor::BrushZones;
    return WallCursor::Pen;
}

QCursor makeCursor(WallCursor kind)
{
    // Default leaves here, so the default branch of the switch below draws only the pen.
    if (kind == WallCursor::Default)
        return QCursor(Qt::ArrowCursor);
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPoint hot(0, 0);
    switch (kind) {
    case WallCursor::Arrow: {
        QPainterPath arrow;
        arrow.moveTo(1, 1);
        arrow.lineTo(1, 22);
        arrow.lineTo(7, 17);
        arrow.lineTo(11, 26);
        arrow.lineTo(14, 25);
        arrow.lineTo(10, 16);
        arrow.lineTo(18, 16);
        arrow.closeSubpath();
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        break;
    }
    case WallCursor::Eraser:
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(QColor(250, 200, 210));
        p.drawRect(8, 8, 16, 16);
        hot = QPoint(16, 16);
        break;
    case WallCursor::BrushSingle:
    case WallCursor::BrushZones:
        p.setPen(QPen(Qt::black, 1.5));
        p.setBrush(kind == WallCursor::BrushSingle ? QColor(40, 40, 40) : QColor(Qt::transparent));
        p.drawEllipse(QPoint(16, 16), 5, 5);
        hot = QPoint(16, 16);
        break;
    default: // pen
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(2, 30, 26, 6);
        // The hot spot is the lower end of the line, where the pen touches.
        hot = QPoint(2, 30);
        break;
    }
    p.end();
    return QCursor(pm, hot.x(), hot.y());
}

int zoneCount(unsigned touchPoints, int maxZoneSetting)
{
    // A negative setting becomes a huge unsigned number and sets no limit: 10 points with -1 give
    // 10, then 4.
    unsigned zones = std::min(touchPoints, static_cast<unsigned>(maxZoneSetting));
    if (zones > 4)
        zones = 4;
    return zones == 0 ? 1 : int(zones);
}

} // namespace vemo::wall
