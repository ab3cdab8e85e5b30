#pragma once

// Picture files built byte by byte, for the checks on pictures from outside.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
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

// `image` encoded in `format` ("PNG", "JPG").
inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray repeated(const QByteArray& bytes, int times)
{
    QByteArray out;
    out.reserve(bytes.size() * times);
    for (int i = 0; i < times; ++i)
        out += bytes;
    return out;
}

// The zlib stream of `data`, as PNG chunks hold it.
inline QByteArray deflated(const QByteArray& data)
{
    return qCompress(data, 9).mid(4);
}

// A PNG of width x height pixels of one RGBA colour, with `before` between its header and its
// image data and `after` between its image data and its end.
inline QByteArray png(quint32 width, quint32 height, const QByteArray& before = {},
                      const QByteArray& after = {}, QRgb colour = 0xFF3366CCu)
{
    const char pixel[4] = {char(qRed(colour)), char(qGreen(colour)), char(qBlue(colour)),
                           char(qAlpha(colour))};
    QByteArray rows;
    for (quint32 y = 0; y < height; ++y) {
        rows += '\0';
        for (quint32 x = 0; x < width; ++x)
            rows.append(pixel, 4);
    }
    return kPngSignature + header(width, height) + before + chunk("IDAT", deflated(rows)) + after +
           chunk("IEND", {});
}

// An interlaced RGBA PNG whose pixel (x, y) is interlacedColour(x, y).
inline QRgb interlacedColour(int x, int y)
{
    return qRgba(x * 7 % 256, y * 5 % 256, (x + y) * 3 % 256, 255 - x % 64);
}
inline QByteArray interlacedPng(int width, int height, const QByteArray& before = {})
{
    constexpr int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray rows;
    for (const auto& p : passes) {
        if (p[0] >= width || p[1] >= height)
            continue;
        for (int y = p[1]; y < height; y += p[3]) {
            rows += '\0';
            for (int x = p[0]; x < width; x += p[2]) {
                const QRgb c = interlacedColour(x, y);
                rows += char(qRed(c));
                rows += char(qGreen(c));
                rows += char(qBlue(c));
                rows += char(qAlpha(c));
            }
        }
    }
    const QByteArray head = chunk("IHDR", be32(quint32(width)) + be32(quint32(height)) +
                                              QByteArray("\x08\x06\0\0\x01", 5));
    return kPngSignature + head + before + chunk("IDAT", deflated(rows)) + chunk("IEND", {});
}

// A JPEG segment: marker and data.
inline QByteArray segment(uchar marker, const QByteArray& data)
{
    QByteArray s("\xFF", 1);
    s += char(marker);
    s += char((data.size() + 2) >> 8);
    s += char((data.size() + 2) & 0xFF);
    return s + data;
}

// An Exif segment's data holding only the orientation tag.
inline QByteArray exifOrientation(quint16 orientation)
{
    QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    tiff += char(orientation & 0xFF);
    tiff += char(orientation >> 8);
    tiff += QByteArray(6, '\0'); // padding, then no next directory
    return QByteArray("Exif\0\0", 6) + tiff;
}

// `jpeg` with `segments` right after its start marker.
inline QByteArray withSegments(const QByteArray& jpeg, const QByteArray& segments)
{
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// `image` as a progressive JPEG: several scans.
inline QByteArray progressiveJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

// `jpeg` with `segments` before its second scan.
inline QByteArray betweenScans(const QByteArray& jpeg, const QByteArray& segments)
{
    const qsizetype second = jpeg.indexOf("\xFF\xDA", jpeg.indexOf("\xFF\xDA") + 2);
    return jpeg.left(second) + segments + jpeg.mid(second);
}

// An icon file holding one picture (a PNG, as icons may).
inline QByteArray icon(const QByteArray& picture)
{
    QByteArray directory("\0\0\x01\0\x01\0", 6);
    QByteArray entry("\x01\x01\0\0\x01\0\x20\0", 8);
    QByteArray size(4, '\0');
    qToLittleEndian(quint32(picture.size()), size.data());
    QByteArray offset(4, '\0');
    qToLittleEndian(quint32(6 + 16), offset.data());
    return directory + entry + size + offset + picture;
}

// About a hundred bytes whose compressed text chunk claims 1.5 GB: Qt's reader allocates it
// all and works for minutes.
inline QByteArray textBombPng()
{
    return kPngSignature + header(16, 16) + chunk("zTXt", QByteArray("a\0\0xxxx", 7), 0x5FFFFFF0) +
           emptyData() + chunk("IEND", {});
}

} // namespace testsupport::forged
