#pragma once

#include <QSize>

// The photo size the display programs enlarge a picture to: the display screen (the
// extended one when present, else the primary) less a margin of [connect] percent of each
// dimension at every edge; a percent outside 5 to 30 counts as 10.
QSize GetAdjustPhotoSize();
QSize AdjustPhotoSizeFor(const QSize& screen, int percent);

// Nonzero when the display programs show, and the station sends, the plain photo instead of
// the captured picture: [Halvex] SendNoTemplate of the settings file (default 0).
int IsSendNoTemplate();

// Touch input with contact ids is always available here.
inline bool IsWindowsVersion7Touch()
{
    return true;
}
