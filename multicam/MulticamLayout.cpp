/*
 * Computes the rectangles and animation steps of a two-camera screen from its size and the
 * settings. ReadSettings feeds ComputeLayout, whose views bound the band that ComputeWall divides
 * into cells. BuildLinePath makes the point list that StepFlight and StepShrink walk, one call per
 * animation step, and WallTarget gives a place aligned with the scrolling columns. The functions
 * keep nothing between calls: progress lives in the caller's step, rectangle and Shrink.
 */
#include "MulticamLayout.h"

#include "Ini.h"
#include "Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace multicam {
namespace {

constexpr int kFlightStride = 10;
constexpr float kShrinkPercent = 2.0f;
constexpr int kBandMarginPx = 20;
constexpr int kWallInsetPx = 10;
// These two match the insets PictureWall takes off a cell, 5 + 5 pixels in height and 2 + 2 in
// width, so that the picture area inside keeps the view's proportions. Change them together with
// those insets.
constexpr int kCellPadPx = 10;
constexpr int kCellExtraPx = 4;
constexpr QSize kSmallScreenView(320, 240);

// Half a size at a scale in percent, to the nearest pixel.
int HalfAt(int size, float scale)
{
    return RoundHalfAway(float(size) * scale / 100.0f / 2.0f);
}

// The result is an even 2 * hw by 2 * hh, so Centre() gives back exactly `c` and repeated
// shrinking about the centre does not drift.
QRect AroundCentre(QPoint c, int hw, int hh)
{
    return RectLTRB(c.x() - hw, c.y() - hh, c.x() + hw, c.y() + hh);
}

} // namespace

Settings ReadSettings(const QString& configPath)
{
    namespace key = settings::key;
    namespace defaults = settings::defaults;
    const platform::IniFile ini(configPath);
    const QString& quorvik = settings::section::kQuorvik;
    const QString& camera = settings::section::kCamera;
    Settings s;
    s.rows = ini.readInt(quorvik, key::kRows, defaults::kQuorvikRows);
    s.switchCameras = ini.readInt(quorvik, key::kSwitch, defaults::kQuorvikSwitch);
    s.left = ini.readInt(quorvik, key::kLeft, defaults::kQuorvikLeft);
    s.top = ini.readInt(quorvik, key::kTop, defaults::kQuorvikTop);
    s.width = ini.readInt(quorvik, key::kWidth, defaults::kQuorvikWidth);
    s.height = ini.readInt(quorvik, key::kHeight, defaults::kQuorvikHeight);
    s.cameraWidth = ini.readInt(camera, key::kWidth, defaults::kMulticamWidth);
    s.cameraHeight = ini.readInt(camera, key::kHeight, defaults::kMulticamHeight);
    return s;
}

Layout ComputeLayout(QSize screen, const Settings& settings)
{
    const int sw = screen.width();
    int cw = settings.cameraWidth;
    int ch = settings.cameraHeight;
    // With the default width of 350, a 1280 pixel screen gives 320 < 350 and switches to 320 x
    // 240, while 1400 gives 350 and keeps the configured size. Both dimensions are replaced
    // together.
    if (sw / 4.0 < double(cw)) {
        cw = kSmallScreenView.width();
        ch = kSmallScreenView.height();
    }
    // The wall's cell width divides by the view height.
    ch = std::max(ch, 1);
    const int l = settings.left;
    const int t = settings.top;

    Layout layout;
    layout.viewSize = QSize(cw, ch);
    layout.view[0] = RectLTRB(l, t, l + cw, t + ch);
    layout.view[1] = RectLTRB(sw - l - cw, t, sw - l, t + ch);
    const int buttonTop = t + ch;
    // The snapshot button is centred in the view's left half, and the microblog button starts
    // midway between there and the view's right edge. With left 200 and view width 320, x0 = 200 +
    // (160 - 109) / 2 = 225 and the second button starts at 225 + (520 - 225) / 2 = 372.
    const int x0 = l + (cw / 2 - kButtonSize.width()) / 2;
    const int x1 = (sw - l - cw) + (cw / 2 - kButtonSize.width()) / 2;
    layout.snapshot[0] = QRect(QPoint(x0, buttonTop), kButtonSize);
    layout.microblog[0] = QRect(QPoint(x0 + ((l + cw) - x0) / 2, buttonTop), kButtonSize);
    layout.snapshot[1] = QRect(QPoint(x1, buttonTop), kButtonSize);
    layout.microblog[1] = QRect(QPoint(x1 + ((sw - l) - x1) / 2, buttonTop), kButtonSize);
    return layout;
}

int DeviceForView(int view, bool switched, int count)
{
    if (count <= 0)
        return -1;
    // Switching needs a second device; with one, view 0 keeps device 0 and view 1 gets none. Any
    // other view number, kNoView included, also gives -1.
    if (view == 0)
        return switched && count > 1 ? 1 : 0;
    if (view == 1 && count >= 2)
        return switched ? 0 : 1;
    return -1;
}

// Derives the cell from the wall's height and the view's proportions. With the default settings on
// 1920 x 1080, the band runs from 550 to 1370 and the wall from 560 to 1360; three rows make cells
// 1040 / 3 = 346 high and 350 * 336 / 370 + 4 = 321 wide.
WallGeometry ComputeWall(QSize screen, const Layout& layout, int rows)
{
    WallGeometry g;
    g.band = RectLTRB(layout.view[0].left() + layout.view[0].width(), kBandMarginPx,
                      layout.view[1].left(), screen.height() - kBandMarginPx);
    g.wall =
        RectLTRB(g.band.left() + kWallInsetPx, g.band.top(),
                 g.band.left() + g.band.width() - kWallInsetPx, g.band.top() + g.band.height());
    g.rows = std::max(rows, 1);
    g.cellHeight = g.wall.height() / g.rows;
    const QSize view = layout.viewSize;
    g.cellWidth =
        view.width() * (g.cellHeight - kCellPadPx) / std::max(view.height(), 1) + kCellExtraPx;
    g.side[0] = RectLTRB(0, 0, layout.view[0].left() + layout.view[0].width(), screen.height());
    g.side[1] = RectLTRB(layout.view[1].left(), 0, screen.width(), screen.height());
    // Overlapping views leave a band narrower than a cell, and a wall of no columns.
    g.valid = g.cellWidth > 0 && g.cellHeight > kCellPadPx && g.band.width() >= g.cellWidth;
    // An invalid wall still has its band and side areas set, but has no columns and an empty base
    // cell.
    if (!g.valid)
        return g;
    // Rounded up so the columns cover the whole wall: 800 pixels at 321 a cell give 3. The base
    // cell then starts at 560 + 3 * 321 = 1523, at or beyond the wall's right edge, so a picture
    // there is still hidden.
    g.columns = (g.wall.width() + g.cellWidth - 1) / g.cellWidth;
    const int baseLeft = g.wall.left() + g.columns * g.cellWidth;
    g.baseCell = QRect(baseLeft, g.wall.top(), g.cellWidth, g.cellHeight);
    return g;
}

int RoundHalfAway(double value)
{
    return int(std::lround(value));
}

std::vector<QPoint> BuildLinePath(QPoint from, QPoint to)
{
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    const int n = std::max(std::abs(dx), std::abs(dy));
    std::vector<QPoint> path;
    path.reserve(size_t(n) + 1);
    path.push_back(from);
    // Without this return the step sizes below would divide by zero.
    if (n == 0)
        return path;
    // Dividing by the longer axis keeps each step within one pixel on both axes. From (0, 0) to
    // (4, 2) the steps are 1 and 0.5, giving (1, 1), (2, 1), (3, 2) and (4, 2).
    const float stepX = float(dx) / float(n);
    const float stepY = float(dy) / float(n);
    float x = float(from.x());
    float y = float(from.y());
    for (int i = 1; i <= n; ++i) {
        x += stepX;
        y += stepY;
        path.emplace_back(RoundHalfAway(x), RoundHalfAway(y));
    }
    return path;
}

QRect WallTarget(const WallGeometry& wall, const QRect& scrollCell)
{
    // Never positive; C++'s remainder keeps the sign, so the target is 0 to cell width - 1
    // pixels left of the base cell.
    const int m =
        wall.cellWidth > 0 ? (scrollCell.left() - wall.baseCell.left()) % wall.cellWidth : 0;
    return wall.baseCell.translated(m, 0);
}

bool StepFlight(const std::vector<QPoint>& path, int& step, QRect& moving)
{
    // A path of 25 points is visited at 0, 10 and 20; the next call returns false and leaves
    // `moving` at point 20.
    if (step < 0 || size_t(step) >= path.size())
        return false;
    moving.moveTopLeft(path[size_t(step)]);
    step += kFlightStride;
    return true;
}

ShrinkStep StepShrink(Shrink& shrink, const std::vector<QPoint>& path, QSize moving,
                      int baseCellWidth)
{
    shrink.scale -= kShrinkPercent;
    // For a 640 pixel picture and a 320 pixel cell the minimum is 50 %, so the 25th call returns
    // Done. `current` then still holds the 52 % rectangle of the call before.
    const float minimum = float(baseCellWidth) * 100.0f / float(std::max(moving.width(), 1));
    if (shrink.scale <= minimum)
        return ShrinkStep::Done;
    // Sizes are taken from the unscaled `moving`, not from `current`, so rounding does not add up
    // over the steps.
    const int hw = HalfAt(moving.width(), shrink.scale);
    const int hh = HalfAt(moving.height(), shrink.scale);
    if (shrink.step >= 0 && size_t(shrink.step) < path.size()) {
        shrink.current = AroundCentre(path[size_t(shrink.step)], hw, hh);
        shrink.step += kFlightStride;
        return ShrinkStep::Moved;
    }
    // Only the centre of `current` matters here, so with an empty path the caller has to set it
    // before the first step.
    shrink.current = AroundCentre(Centre(shrink.current), hw, hh);
    return ShrinkStep::Shrunk;
}

} // namespace multicam
