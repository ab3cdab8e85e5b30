#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace testsupport {

// Writes a still clip with FFmpeg's libraries: `picture` (even width and height) as MPEG-4
// video in AVI, `frames` frames at `fps`, no sound. False when it could not be written.
bool writeClip(const QString& path, const QImage& picture, int frames, int fps = 25);
// A clip of one solid colour.
bool writeSolidClip(const QString& path, QSize size, QColor colour, int frames, int fps = 25);

} // namespace testsupport
