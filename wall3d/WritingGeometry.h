#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

// The writing wall's geometry and names: plain functions, any thread.
namespace vemo::wall {

inline constexpr int kMaxZones = 4;
using ZoneWidths = std::array<int, kMaxZones>;
using ZoneRects = std::array<QRect, kMaxZones>;

// Widths of the writing zones of a page `photoWidth` wide whose left edge is at `pageLeft`.
// Rule nonzero: n equal parts of the page. Rule 0: the zone borders fall on the screen's n
// equal columns and the first and last zone end at the page's edges; a page that ends inside
// the first column (which would give the first zone no width) is split equally instead.
ZoneWidths zoneWidths(int rule, int zoneCount, int photoWidth, int screenWidth, int pageLeft);
// The four zones side by side from the page's left edge, each spanning the page's height.
ZoneRects zoneRects(const QRect& page, const ZoneWidths& widths);
// The bit (1, 2, 4, 8) of the first zone holding the point; 0 for none.
int zoneBitAt(const ZoneRects& zones, QPoint point);
// The page-pixel strip of zone k (1 to 4): from the sum of the widths before it.
QRect zoneStrip(int zone, const ZoneWidths& widths, int photoHeight);

// The eraser's square around a point: half a side of trunc(factor x 5) pixels, clipped to
// the page.
QRect eraserSquare(QPoint at, double penWidthFactor, const QRect& page);

// The blank page of a page: the text from the last "-" up to the last "." removed when the
// name holds both ("page-3.png" gives "page.png").
QString blankPageName(const QString& name);
// The first free path for `name` in `folder`: the name itself, else base-1.ext, base-2.ext ...
// The missing folders of a name with a folder part are made below `folder`.
QString makeUniqueName(const QString& folder, const QString& name);

// The voice note of a picture shown from `folder` (empty when it has none): writing pages
// have none; "jpg" becomes "wav" in the name; a prize folder R/lottery/date/level finds the
// notes in R/Storage/date/Audio; a day folder's "WithTemplate" pictures in its "Audio".
QString voiceNotePath(const QString& folder, const QString& name);

// Where a picture goes on a printed page: stretched over it, or (fit) whole at its own
// proportions, centred.
QRect printFitRect(QSize picture, QSize page, bool fit);

// What a save of the writing rectangle takes from the zone-written bits.
struct ZoneSave {
    bool save = false; // false: nothing to save
    int bits = 0;      // the bits after the save
};
ZoneSave decideZoneSave(const QRect& writingRect, int photoWidth, const ZoneWidths& widths,
                        int bits);

} // namespace vemo::wall
