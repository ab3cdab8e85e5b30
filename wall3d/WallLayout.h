#pragma once

#include <QSize>
#include <QStringView>

// The wall's geometry: two rows of cubes, one engine unit per thumbnail pixel.
namespace vemo::wall {

constexpr float kTopRowY = 270.0f;
constexpr float kBottomRowY = -270.0f;

struct Slot {
    float x = 0;
    float y = 0;
    bool operator==(const Slot& o) const { return x == o.x && y == o.y; }
};

// Distance between two columns for a primary screen width: width x 600 / 1440.
double layoutStep(int screenWidthPx);
// Item i of a folder of n pictures: the first half (rounded up) fills the top row.
Slot buildSlot(int index, int count, double step);
// The next free slot after `nodeCount` placed cubes.
Slot arrivalSlot(int nodeCount, double step);
// The x of the column holding item i, as a whole number: step x (i / 2).
int columnExtent(int index, double step);

// Fits a picture into a box with whole-number quotients: the smaller quotient decides which
// side fills the box; equal quotients stretch to the whole box. An empty picture or box
// gives an empty size.
QSize fitToBox(QSize picture, QSize box);
// The box a wall thumbnail fits into: a third of the photo size.
QSize thumbnailBox(QSize photo);
// The wall thumbnail of a picture.
QSize thumbnailSize(QSize picture, QSize photo);

// The last three characters are bmp, jpg or png in any case.
bool isImageFile(QStringView name);

} // namespace vemo::wall
