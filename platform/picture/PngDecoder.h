#pragma once

#include <QByteArray>
#include <QImage>

namespace platform::picture {

// Decodes a PNG row by row straight into 32 bits a pixel: 16-bit channels lose their low
// byte, grey and palettes become colour, transparency an alpha channel.
QImage decodePng(const QByteArray& bytes);

} // namespace platform::picture
