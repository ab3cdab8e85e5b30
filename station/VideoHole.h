#pragma once

#include <QImage>
#include <QRect>

#include <optional>

// Where the video goes under the video loop's frame picture: the bounding box of the fully
// transparent pixels (alpha exactly 0), grown by 200 pixels on each side where the picture
// leaves room, as x, y, width, height. Fails for a picture that is not 32-bit ARGB and for
// one without any fully transparent pixel.
std::optional<QRect> FindVideoHole(const QImage& composite);
