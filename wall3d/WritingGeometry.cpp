/*
 * Splits a page into side-by-side writing zones and works out names and paths for pages, pictures
 * and voice notes. The widths from zoneWidths() feed zoneRects(), in the coordinates of the page
 * rectangle, and zoneStrip(), in page pixels. zoneBitAt() turns a point into a zone mark, and
 * decideZoneSave() weighs such marks against the left edge of a rectangle. Only makeUniqueName()
 * touches the disk.
 */
#include "WritingGeometry.h"

#include "Paths.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vemo::wall {

ZoneWidths zoneWidths(int rule, int zoneCount, int photoWidth, int screenWidth, int pageLeft)
{
    const int n = std::clamp(zoneCount, 1, kMaxZones);
    ZoneWidths w;
    w.fill(photoWidth / n);
    if (rule != 0)
        return w;
    const int column = screenWidth / n;
    const int first = column - pageLeft;
    if (first <= 0)
        return w; // the page lies inside the inner columns
    // With a screen 1920 wide, 4 zones and the page at 200, a column is 480 and the widths are
    // 280, 480, 480, 280. Reusing the first width for the last zone meets the right edge only when
    // the page is centred, here 1520 wide.
    w.fill(column);
    w[0] = first;
    w[size_t(n - 1)] = first;
    return w;
}

ZoneRects zoneRects(const QRect& page, const ZoneWidths& widths)
{
    ZoneRects zones;
    int left = page.left();
    for (size_t k = 0; k < zones.size(); ++k) {
        zones[k] = QRect(left, page.top(), widths[k], page.height());
        left += widths[k];
    }
    return zones;
}

int zoneBitAt(const ZoneRects& zones, QPoint point)
{
    for (size_t k = 0; k < zones.size(); ++k)
        if (zones[k].contains(point))
            return 1 << k;
    return 0;
}

QRect zoneStrip(int zone, const ZoneWidths& widths, int photoHeight)
{
    // Zones count from 1 here, bits from 0: with widths 280, 480, 480, 280, zone 3 starts at 760.
    const int k = std::clamp(zone, 1, kMaxZones);
    int left = 0;
    for (int i = 0; i < k - 1; ++i)
        left += widths[size_t(i)];
    return QRect(left, 0, widths[size_t(k - 1)], photoHeight);
}

QRect eraserSquare(QPoint at, double penWidthFactor, const QRect& page)
{
    // Factor 2.0 gives e = 10, a square of 20 by 20; off the page the intersection is empty.
    const int e = int(penWidthFactor * 5);
    return QRect(at.x() - e, at.y() - e, 2 * e, 2 * e) & page;
}

QString blankPageName(const QString& name)
{
    const qsizetype dash = name.lastIndexOf(QLatin1Char('-'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dash < 0 || dot < 0)
        return name;
    return name.left(dash) + name.mid(dot);
}

QString makeUniqueName(const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name;
    if (QFileInfo::exists(path)) {
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // A dot before the last slash belongs to a folder, so "a.b/page" goes on to "a.b/page-1".
        const bool hasExtension = dot > slash;
        const QString base = hasExtension ? path.left(dot) : path;
        const QString extension = hasExtension ? path.mid(dot) : QString();
        for (int n = 1;; ++n) {
            const QString candidate = base + QStringLiteral("-%1").arg(n) + extension;
            if (!QFileInfo::exists(candidate))
                return candidate;
        }
    }
    const QString parent = QFileInfo(path).path();
    if (!QFileInfo::exists(parent))
        platform::makePathOrWarn(parent);
    return path;
}

QString voiceNotePath(const QString& folder, const QString& name)
{
    static const QString kWithTemplate = QStringLiteral("WithTemplate");
    if (folder.contains(QLatin1String("3Dtemplate")))
        return QString();
    QString note = name;
    note.replace(QLatin1String("jpg"), QLatin1String("wav"));
    if (folder.contains(QLatin1String("lottery"))) {
        QString storage = folder;
        storage.replace(QLatin1String("lottery"), QLatin1String("Storage"));
        const qsizetype slash = storage.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return QString();
        return storage.left(slash + 1) + QStringLiteral("Audio/") + note;
    }
    // A bare name gets the folder in front. A name that already holds the folder is a path whose
    // own slash follows "WithTemplate", hence "Audio" without one below.
    if (!note.contains(folder)) {
        QString audio = folder;
        audio.replace(kWithTemplate, QStringLiteral("Audio/"));
        return audio + note;
    }
    return note.replace(kWithTemplate, QStringLiteral("Audio"));
}

QRect printFitRect(QSize picture, QSize page, bool fit)
{
    const int pw = page.width(), ph = page.height();
    if (!fit || picture.isEmpty() || ph <= 0)
        return QRect(0, 0, pw, ph);
    const double a = double(picture.width()) / picture.height();
    const double r = double(pw) / ph;
    // A 1600 x 900 picture on a 1000 x 1000 page fills the width and is 562 high, starting at 219.
    if (r <= a) {
        const int height = int(pw / a);
        return QRect(0, (ph - height) / 2, pw, height);
    }
    const int width = int(ph * a);
    return QRect((pw - width) / 2, 0, width, ph);
}

ZoneSave decideZoneSave(const QRect& writingRect, int photoWidth, const ZoneWidths& widths,
                        int bits)
{
    if (bits == 0)
        return {false, bits};
    if (writingRect.width() == photoWidth)
        return {true, 0};
    int left = 0;
    for (int k = 0; k < kMaxZones; ++k) {
        if (writingRect.left() == left) {
            const int bit = 1 << k;
            if (!(bits & bit))
                return {false, bits};
            // Widths 280, 480, 480, 280, left edge 760 and bits 5: k is 2 and its bit 4 is set, so
            // 1 stays for the first zone.
            return {true, bits & ~bit};
        }
        left += widths[size_t(k)];
    }
    // No zone starts at this left edge: the save goes ahead and the marks stay.
    return {true, bits};
}

} // namespace vemo::wall
