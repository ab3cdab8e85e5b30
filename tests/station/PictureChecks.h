#pragma once

// Pixel checks for the station's pictures: the synthetic camera's colours, ink along a
// written line, the date stamp of a save.

#include "SignSaver.h"

#include <QDateTime>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace testsupport {

// The largest difference of one colour channel.
inline int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// The synthetic camera's colour bars.
inline const QRgb kCameraBars[] = {qRgb(235, 235, 235), qRgb(235, 235, 16), qRgb(16, 235, 235),
                                   qRgb(16, 235, 16),   qRgb(235, 16, 235), qRgb(235, 16, 16),
                                   qRgb(16, 16, 235),   qRgb(16, 16, 16)};

// How many of the camera's six coloured bars cover at least 1 % of `area`.
inline int cameraBarsSeen(const QImage& picture, QRect area)
{
    area &= picture.rect();
    int counts[8] = {};
    int samples = 0;
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3) {
            ++samples;
            for (int i = 0; i < 8; ++i)
                counts[i] += channelDistance(picture.pixel(x, y), kCameraBars[i]) <= 30;
        }
    }
    int seen = 0;
    for (int i = 1; i < 7; ++i)
        seen += samples > 0 && counts[i] * 100 >= samples;
    return seen;
}

// Share of the points along a line (every 4 px, the ends left out) whose colour is within
// `tolerance` of `ink`.
inline double inkShare(const QImage& picture, QPoint from, QPoint to, QRgb ink, int tolerance = 60)
{
    const int steps = std::max(1, int(std::hypot(to.x() - from.x(), to.y() - from.y()) / 4));
    int hits = 0;
    int total = 0;
    for (int i = 2; i < steps - 1; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        if (!picture.valid(p))
            continue;
        ++total;
        hits += channelDistance(picture.pixel(p), ink) <= tolerance;
    }
    return total ? double(hits) / total : 0.0;
}

inline bool isStampRed(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110;
}

// Share of the red text pixels of the date stamp of `time` that the saved picture shows red.
inline double stampMatch(const QImage& saved, const QDateTime& time)
{
    QImage expected(saved.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    SignSaver::drawTimeStamp(expected, time);
    const QRect area = SignSaver::stampArea(saved.size()) & saved.rect();
    int text = 0;
    int shown = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!isStampRed(expected.pixel(x, y)))
                continue;
            ++text;
            shown += isStampRed(saved.pixel(x, y));
        }
    }
    return text ? double(shown) / text : 0.0;
}

} // namespace testsupport
