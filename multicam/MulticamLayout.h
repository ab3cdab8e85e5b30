#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <vector>

// The two-camera screen's geometry: settings, the two views with their buttons, the picture
// wall between them and the paths the sign-in animations follow. Plain values, no widgets;
// any thread.
//
// Rectangles are (left, top, right, bottom) with right and bottom exclusive, kept as QRect
// built from a position and a size.
namespace multicam {

constexpr int kViews = 2;
constexpr int kNoView = 2; // "none" for the active view
constexpr QSize kButtonSize(109, 67);

// [Quorvik] and [camera] of Bin/config.ini as read, with the program's own defaults.
struct Settings {
    int rows = 3;
    int switchCameras = 0;
    int left = 200;
    int top = 160;
    int width = 320;  // read, no effect
    int height = 240; // read, no effect
    int cameraWidth = 350;
    int cameraHeight = 370;
};
Settings ReadSettings(const QString& configPath);

// The rectangle (left, top, right, bottom).
inline QRect RectLTRB(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}
// The centre as ((left + right) / 2, (top + bottom) / 2), right and bottom exclusive.
inline QPoint Centre(const QRect& r)
{
    return QPoint((r.left() + r.left() + r.width()) / 2, (r.top() + r.top() + r.height()) / 2);
}

struct Layout {
    QSize viewSize;                      // cw x ch after the small-screen rule
    std::array<QRect, kViews> view;      // 0 left, 1 right
    std::array<QRect, kViews> snapshot;  // snapshot buttons under the views
    std::array<QRect, kViews> microblog; // microblog buttons beside them
};
// The views and buttons on a screen of `screen` size: a view is cw x ch (320 x 240 when a
// quarter of the screen width is less than cw; a height below 1 counts as 1), L from the
// screen's side edge at top T; the buttons stand under the views.
Layout ComputeLayout(QSize screen, const Settings& settings);

// The camera device a view shows with `count` devices: -1 for none. One camera goes to the
// left view whatever `switched` says.
int DeviceForView(int view, bool switched, int count);

// The picture wall in the band between the views.
struct WallGeometry {
    bool valid = false; // false: no wall (the band is narrower than a cell)
    QRect band;         // (view 0 right, 20, view 1 left, SH - 20)
    QRect wall;         // the band less 10 pixels left and right
    int rows = 1;
    int cellWidth = 0;
    int cellHeight = 0;
    int columns = 0;
    QRect baseCell;                 // one cell just right of the wall
    std::array<QRect, kViews> side; // the screen beside each view's inner edge
};
// `rows` below 1 counts as 1.
WallGeometry ComputeWall(QSize screen, const Layout& layout, int rows);

// Nearest integer, halves away from zero.
int RoundHalfAway(double value);

// One point per pixel of the longer axis from `from` to `to`, both included (n + 1 points);
// from = to gives the single point `from`.
std::vector<QPoint> BuildLinePath(QPoint from, QPoint to);

// Where a resting picture shrinks to: the base cell moved left by the scroll cell's offset
// within one cell width, lined up with the wall's columns.
QRect WallTarget(const WallGeometry& wall, const QRect& scrollCell);

// The flight to the middle: the next point of `path` (every 10th) moves `moving`; false when
// the path is used up.
bool StepFlight(const std::vector<QPoint>& path, int& step, QRect& moving);

// The shrink into the wall: the scale drops by 2 % a step down to the base cell's share of
// the moving width; while path points are left the rectangle follows them (every 10th),
// then it shrinks about its centre.
struct Shrink {
    float scale = 100.0f;
    int step = 0;
    QRect current;
};
enum class ShrinkStep { Moved, Shrunk, Done };
ShrinkStep StepShrink(Shrink& shrink, const std::vector<QPoint>& path, QSize moving,
                      int baseCellWidth);

} // namespace multicam
