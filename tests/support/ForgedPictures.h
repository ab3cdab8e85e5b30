#pragma once

// Picture files built byte by byte, for the checks on pictures from outside.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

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

// Grain no encoder can shrink: every pixel, alpha included, from a linear congruential sequence.
inline QImage noise(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = seed = seed * 1664525u + 1013904223u;
    }
    return image;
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

// The zlib stream of `row` repeated `times` times, made without holding them all.
inline QByteArray deflatedRows(const QByteArray& row, qint64 times)
{
    z_stream z{};
    deflateInit(&z, 6);
    QByteArray out;
    QByteArray buffer(1 << 16, '\0');
    for (qint64 i = 0; i <= times; ++i) {
        const bool last = i == times;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        z.avail_in = last ? 0 : uInt(row.size());
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer.constData(), buffer.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
    }
    deflateEnd(&z);
    return out;
}

// A PNG of `depth` bits a channel and PNG colour type `type` (0 grey, 2 RGB, 3 palette,
// 4 grey and alpha, 6 RGBA), its rows a gradient across; a palette PNG has `PLTE` of
// two colours, red and blue.
inline QByteArray pngOf(quint32 width, quint32 height, int depth, int type)
{
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    const qint64 rowBytes = (qint64(width) * channels * depth + 7) / 8;
    QByteArray row(1 + rowBytes, '\0');
    for (qint64 i = 1; i < row.size(); ++i)
        row[i] = char(type == 3 ? (i * 8 / qMax<qint64>(1, row.size())) % 2 : i * 255 / row.size());
    QByteArray ihdr = be32(width) + be32(height);
    ihdr += char(depth);
    ihdr += char(type);
    ihdr += QByteArray(3, '\0');
    QByteArray out = kPngSignature + chunk("IHDR", ihdr);
    if (type == 3)
        out += chunk("PLTE", QByteArray("\xFF\0\0\0\0\xFF", 6));
    return out + chunk("IDAT", deflatedRows(row, height)) + chunk("IEND", {});
}

// An 8-bit BMP of width x height whose RLE data ends at once: a few hundred bytes.
inline QByteArray rleBmp(qint32 width, qint32 height)
{
    QByteArray info(40, '\0');
    qToLittleEndian(quint32(40), info.data());
    qToLittleEndian(width, info.data() + 4);
    qToLittleEndian(height, info.data() + 8);
    qToLittleEndian(quint16(1), info.data() + 12);
    qToLittleEndian(quint16(8), info.data() + 14);
    qToLittleEndian(quint32(1), info.data() + 16); // RLE8
    qToLittleEndian(quint32(256), info.data() + 32);
    const QByteArray palette(256 * 4, '\x40');
    const QByteArray data("\0\x01", 2); // end of the picture
    QByteArray file("BM", 2);
    file += QByteArray(12, '\0');
    qToLittleEndian(quint32(14 + 40 + palette.size() + data.size()), file.data() + 2);
    qToLittleEndian(quint32(14 + 40 + palette.size()), file.data() + 10);
    return file + info + palette + data;
}

// GIF: little-endian words, and LZW data in sub-blocks.
inline QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(quint16(v), b.data());
    return b;
}

inline QByteArray subBlocks(const QByteArray& data)
{
    QByteArray out;
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray part = data.mid(at, 255);
        out += char(part.size());
        out += part;
    }
    return out + '\0';
}

// LZW codes of 4 colours that draw `pixels` pixels of colour 0 (or at least that many) in few
// bytes: each code is the one the decoder is about to define, one pixel longer than the last,
// until the table is full; then the longest again and again.
inline QByteArray lzwOfPixels(qint64 pixels)
{
    QByteArray bytes;
    quint32 bits = 0;
    int held = 0;
    auto put = [&](int code, int width) {
        bits |= quint32(code) << held;
        held += width;
        while (held >= 8) {
            bytes += char(bits & 0xFF);
            bits >>= 8;
            held -= 8;
        }
    };
    int width = 3;
    int next = 6; // after the clear (4) and end (5) codes
    put(4, width);
    put(0, width);
    qint64 drawn = 1;
    qint64 last = 1;
    while (drawn < pixels) {
        if (next < 4096) {
            put(next, width);
            last += 1;
            ++next;
            if (next == (1 << width) && width < 12)
                ++width;
        } else {
            put(4095, width);
        }
        drawn += last;
    }
    put(5, width);
    if (held > 0)
        bytes += char(bits & 0xFF);
    return bytes;
}

// A GIF with a screen of screenWidth x screenHeight and `frames` frames of frameWidth x
// frameHeight, each drawing `pixels` pixels.
inline QByteArray gifOf(int screenWidth, int screenHeight, int frameWidth, int frameHeight,
                        int frames = 1, qint64 pixels = -1)
{
    QByteArray out("GIF89a", 6);
    out += le16(screenWidth) + le16(screenHeight) + QByteArray("\x81\0\0", 3);
    out += QByteArray("\xFF\0\0\0\0\xFF\0\0\0\xFF\xFF\xFF", 12); // 4 colours
    const QByteArray data =
        subBlocks(lzwOfPixels(pixels >= 0 ? pixels : qint64(frameWidth) * frameHeight));
    for (int i = 0; i < frames; ++i) {
        out += QByteArray("\x21\xF9\x04\x04\x01\0\0\0", 8); // 10 ms, kept
        out += '\x2C' + le16(0) + le16(0) + le16(frameWidth) + le16(frameHeight) + '\0';
        out += '\x02' + data;
    }
    return out + '\x3B';
}

// A JPEG with its last scan repeated `times` times more, or with `times` scans that have a
// header and no data.
inline QByteArray withScans(const QByteArray& jpeg, int times, bool empty)
{
    const qsizetype last = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    const qsizetype headerEnd = last + 2 + (quint8(jpeg[last + 2]) << 8 | quint8(jpeg[last + 3]));
    const QByteArray scan = jpeg.mid(last, (empty ? headerEnd : end) - last);
    return jpeg.left(end) + repeated(scan, times) + jpeg.mid(end);
}

// `jpeg` with its frame header claiming width x height.
inline QByteArray claiming(QByteArray jpeg, int width, int height)
{
    for (const char* sof : {"\xFF\xC0", "\xFF\xC2"}) {
        const qsizetype at = jpeg.indexOf(sof);
        if (at < 0)
            continue;
        qToBigEndian(quint16(height), jpeg.data() + at + 5);
        qToBigEndian(quint16(width), jpeg.data() + at + 7);
    }
    return jpeg;
}

} // namespace testsupport::forged
