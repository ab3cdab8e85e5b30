#pragma once

#include <QByteArray>
#include <QImage>

// Encoders for the pictures a save writes. They hand the image rows straight to libjpeg and
// libpng, without the per-row conversions of QImageWriter. Callable from any thread; an
// empty result means the image could not be encoded.
namespace imageenc {

// Baseline JPEG, 4:2:0, at `quality` (1..100), with the image's resolution as JFIF density.
QByteArray jpeg(const QImage& image, int quality);

// 8-bit RGBA PNG with straight alpha, zlib `level` (0..9) and the "up" row filter.
QByteArray png(const QImage& image, int level);

} // namespace imageenc
