#pragma once

// Picture files built byte by byte, for the checks on pictures from outside.

#include <QByteArray>
#include <QtEndian>

namespace testsupport::forged {

inline quint32 crc32(const QByteArray& bytes)
{
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

// A PNG chunk; `claimed` replaces the true data length in its header.
inline QByteArray chunk(const QByteArray& type, const QByteArray& data, qint64 claimed = -1)
{
    return be32(quint32(claimed >= 0 ? claimed : data.size())) + type + data +
           be32(crc32(type + data));
}

inline const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// An RGBA header of width x height.
inline QByteArray header(quint32 width, quint32 height)
{
    return chunk("IHDR", be32(width) + be32(height) + QByteArray("\x08\x06\0\0\0", 5));
}

inline QByteArray emptyData()
{
    return chunk("IDAT", QByteArray("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
}

// About a hundred bytes whose compressed text chunk claims 1.5 GB: Qt's reader allocates it
// all and works for minutes.
inline QByteArray textBombPng()
{
    return kPngSignature + header(16, 16) + chunk("zTXt", QByteArray("a\0\0xxxx", 7), 0x5FFFFFF0) +
           emptyData() + chunk("IEND", {});
}

} // namespace testsupport::forged
