#pragma once

#include <QImage>
#include <QString>

class QImageReader;

namespace platform::picture {

// Pictures that arrive from folders and client stations are outside input: a forged header
// or chunk can make an image reader allocate gigabytes and work for seconds. Every such
// picture is checked here before it is decoded.

// The most pixels of a picture any program decodes (8192 x 8192), and Qt's image allocation
// limit that lets exactly such a picture decode at 32 bits per pixel.
constexpr qint64 kMaxPixels = 8192LL * 8192LL;
constexpr int kAllocationLimitMb = int(kMaxPixels * 4 / (1024 * 1024));

// Sets Qt's image allocation limit for the process. Called at every program's start.
void setDecodeLimits();

// True when `reader` may decode its picture. Refuses a PNG file whose chunk lengths run past
// the end of the file, and a picture whose header gives more than kMaxPixels pixels; says
// why in a warning. Call it on a fresh reader (before size() or read()); the reader's options
// (scaled size, transformation) are left to the caller. Any thread.
bool admit(QImageReader& reader);

// Reads a picture from outside through admit(), turned by its orientation tag; null when
// refused or unreadable. Any thread.
QImage read(const QString& path);

// The checks of admit() on a file's bytes: empty when they pass, else the reason.
QString pngChunkProblem(const uchar* data, qint64 size);

} // namespace platform::picture
