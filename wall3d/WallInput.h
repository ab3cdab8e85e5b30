#pragma once

#include <QCursor>

namespace vemo::wall {

enum class KeyAction { None, Exit, PreviousPicture, NextPicture };
// [config] control 0: Esc exits, A previous, B next; otherwise Z exits, F previous, L next.
KeyAction keyAction(int control, int qtKey);

enum class WallCursor { Arrow, Default, Eraser, BrushSingle, BrushZones, Pen };
struct CursorInputs {
    bool insideFocus = false;
    bool writingMode = false;
    bool eraser = false;
    bool brush = true;
    int zoneCount = 1;
    int showCursor = 1;
};
WallCursor cursorFor(const CursorInputs& in);
// The wall's own cursor pictures, drawn here.
QCursor makeCursor(WallCursor kind);

// Writing zones: the smaller of the digitizer's points and [config] MaxZone compared as
// unsigned numbers, at most 4 and at least 1.
int zoneCount(unsigned touchPoints, int maxZoneSetting);

} // namespace vemo::wall
