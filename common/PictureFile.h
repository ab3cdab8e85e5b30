#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Every picture the display programs read from a file (the storage tree's pictures, pictures
// sent by a station, their skins) is decoded by this one function, so what guards the reading
// of outside pictures stands in one place.
namespace pictures {

struct DecodeOptions {
    // Picks the size to decode to from the picture's own (upright) size; an empty answer, or
    // no function, decodes the whole picture.
    std::function<QSize(QSize)> sizeFor;
    // Turns the picture upright as its EXIF orientation says (as every display shows it);
    // false keeps it as stored.
    bool upright = true;
};

// Decodes a picture file at the size asked for: a JPEG is decoded at the nearest of its
// built-in scales first, so a thumbnail costs a fraction of the whole picture. RGB32 or
// ARGB32; null when the file cannot be read as a picture, or the picture guard refuses it (or
// it would need more memory than the image reader's allocation limit). Any thread.
QImage decode(const QString& path, const DecodeOptions& options = {});

// The size of the picture in a file, upright unless asked otherwise (empty when it cannot be
// read or the picture guard refuses it). Reads only as much of the file as it needs.
QSize sizeOf(const QString& path, bool upright = true);

} // namespace pictures
