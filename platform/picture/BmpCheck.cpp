#include "Inspection.h"

namespace platform::picture {

Inspection inspectBmp(const uchar* data, qint64 size)
{
    Inspection result;
    result.format = "bmp";
    result.plan.format = 'b';
    int bits = 32;
    if (size >= 26 && qFromLittleEndian<quint32>(data + 14) == 12)
        bits = le16(data + 24);
    else if (size >= 30)
        bits = le16(data + 28);
    // Qt makes one bit a pixel of two colours, a byte of a palette (RLE too), 32 bits of more.
    result.plan.decodedBits = bits == 1 ? 1 : bits <= 8 ? 8 : 32;
    return result;
}

} // namespace platform::picture
