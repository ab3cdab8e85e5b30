#include "FormatCheck.h"

#include <cstdlib>

namespace platform::picture {

FormatCheck inspectBmp(const uchar* data, qint64 size)
{
    FormatCheck result;
    result.format = "bmp";
    result.plan.format = 'b';
    int bits = 32;
    if (size >= 26 && qFromLittleEndian<quint32>(data + 14) == 12) {
        bits = le16(data + 24);
        result.pixels = QSize(le16(data + 18), le16(data + 20));
    } else if (size >= 30) {
        bits = le16(data + 28);
        // A negative height: the rows run top down.
        const qint64 width = qFromLittleEndian<qint32>(data + 18);
        const qint64 height = qFromLittleEndian<qint32>(data + 22);
        if (width > 0 && width <= 0x7FFFFFFF && height != 0 && height >= -0x7FFFFFFF)
            result.pixels = QSize(int(width), int(std::abs(height)));
    }
    // Qt makes one bit a pixel of two colours, a byte of a palette (RLE too), 32 bits of more.
    result.plan.decodedBits = bits == 1 ? 1 : bits <= 8 ? 8 : 32;
    return result;
}

} // namespace platform::picture
