/*
 * Builds JPEG and BMP files in memory from a QImage and returns the finished bytes. The JPEG path
 * sets up a libjpeg compressor, derives colour space, sampling and scan order from its arguments,
 * then feeds it one converted row at a time; the BMP path writes its header fields at fixed
 * offsets and copies the rows itself. Both read scan lines as QRgb, so the image has to be in a
 * 32-bit format such as RGB32, and alpha is dropped.
 */
#pragma once

// Pictures as cameras, phones and editors write them, encoded by libjpeg itself: progressive
// scripts, chroma sampling, CMYK and grey, and top-down BMPs.

#include <QByteArray>
#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace testsupport::honest {

enum class JpegKind { Colour420, Colour444, Cmyk, Grey };

// `image` as a progressive JPEG of `kind` at `quality`: libjpeg's own progression, or, for grey
// with `greyScans` of 30, a script of 30 scans (the DC in three, nine bands of the AC in three
// steps each). `progressive` false gives a baseline one.
inline QByteArray libjpegEncoded(const QImage& image, JpegKind kind, int quality = 95,
                                 bool progressive = true, int greyScans = 0)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before jpeg_create_compress, which already reports
    // through it. The standard one ends the process on a fatal error, so no failure value comes
    // back.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // Given a null buffer, libjpeg allocates one with malloc and grows it as needed; it belongs to
    // this function, which frees it below.
    jpeg_mem_dest(&c, &out, &outSize);
    c.image_width = JDIMENSION(image.width());
    c.image_height = JDIMENSION(image.height());
    c.input_components = kind == JpegKind::Grey ? 1 : kind == JpegKind::Cmyk ? 4 : 3;
    c.in_color_space = kind == JpegKind::Grey   ? JCS_GRAYSCALE
                       : kind == JpegKind::Cmyk ? JCS_CMYK
                                                : JCS_RGB;
    // The defaults depend on in_color_space, so this follows it, and it would overwrite quality,
    // sampling or scans set earlier. For RGB input it chooses YCbCr with chroma halved both ways,
    // which Colour420 keeps.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (kind == JpegKind::Colour444 || kind == JpegKind::Cmyk) {
        for (int i = 0; i < c.num_components; ++i)
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    }
    // Declared out here because the compressor keeps a pointer to its data until the file is
    // finished.
    std::vector<jpeg_scan_info> script;
    if (progressive && kind == JpegKind::Grey && greyScans == 30) {
        const auto scan = [&](int ss, int se, int ah, int al) {
            jpeg_scan_info s{};
            s.comps_in_scan = 1;
            s.component_index[0] = 0;
            s.Ss = ss;
            s.Se = se;
            s.Ah = ah;
            s.Al = al;
            script.push_back(s);
        };
        // Al is the number of low bits held back, and each refinement names the previous Al as its
        // Ah and adds one bit. A DC value of 13 (binary 1101) goes out as 3, then 0, then 1.
        scan(0, 0, 0, 2);
        scan(0, 0, 2, 1);
        scan(0, 0, 1, 0);
        // The bands cover coefficients 1 to 63 without gap or overlap; DC has its own scans
        // because a progressive scan may not mix it with AC.
        const int bands[][2] = {{1, 5},   {6, 9},   {10, 14}, {15, 20}, {21, 27},
                                {28, 35}, {36, 44}, {45, 53}, {54, 63}};
        for (const auto& b : bands)
            scan(b[0], b[1], 0, 2);
        for (const auto& b : bands)
            scan(b[0], b[1], 2, 1);
        for (const auto& b : bands)
            scan(b[0], b[1], 1, 0);
        // Taken only after the last scan is added, since a growing vector moves its storage. The
        // count is 3 + 3 * 9 = 30.
        c.scan_info = script.data();
        c.num_scans = int(script.size());
    } else if (progressive) {
        jpeg_simple_progression(&c);
    }
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(size_t(image.width()) * size_t(c.input_components));
    while (c.next_scanline < c.image_height) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(int(c.next_scanline)));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            JSAMPLE* o = row.data() + size_t(x) * size_t(c.input_components);
            if (kind == JpegKind::Grey) {
                o[0] = JSAMPLE(qGray(p));
            } else if (kind == JpegKind::Cmyk) {
                // As Adobe's programs store it: inverted.
                const int k = std::min({255 - qRed(p), 255 - qGreen(p), 255 - qBlue(p)});
                // For (200, 100, 50), k is 55, the inks are 0, 100, 150 and 55, and the stored
                // bytes are 255, 155, 105 and 200.
                o[0] = JSAMPLE(255 - (255 - qRed(p) - k));
                o[1] = JSAMPLE(255 - (255 - qGreen(p) - k));
                o[2] = JSAMPLE(255 - (255 - qBlue(p) - k));
                o[3] = JSAMPLE(255 - k);
            } else {
                o[0] = JSAMPLE(qRed(p));
                o[1] = JSAMPLE(qGreen(p));
                o[2] = JSAMPLE(qBlue(p));
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The size and buffer are final only after jpeg_finish_compress, and the bytes are copied
    // before the buffer is freed.
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
    std::free(out);
    return bytes;
}

// `image` as a BMP whose rows run top down (a negative height), of 24 bits a pixel or of 8
// (its grey levels as a palette).
inline QByteArray topDownBmp(const QImage& image, int bits)
{
    const int width = image.width();
    const int height = image.height();
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, stored as
    // 16.
    const int rowBytes = ((width * bits / 8) + 3) / 4 * 4;
    const int palette = bits == 8 ? 256 * 4 : 0;
    const int offset = 14 + 40 + palette;
    // The zero fill also supplies what is not written below: the reserved fields, compression 0
    // (none), the row padding and each palette entry's fourth byte.
    QByteArray out(offset + qsizetype(rowBytes) * height, '\0');
    char* d = out.data();
    d[0] = 'B';
    d[1] = 'M';
    qToLittleEndian<quint32>(quint32(out.size()), d + 2);
    qToLittleEndian<quint32>(quint32(offset), d + 10);
    qToLittleEndian<quint32>(40, d + 14);
    qToLittleEndian<qint32>(width, d + 18);
    qToLittleEndian<qint32>(-height, d + 22);
    qToLittleEndian<quint16>(1, d + 26);
    qToLittleEndian<quint16>(quint16(bits), d + 28);
    qToLittleEndian<quint32>(quint32(rowBytes) * quint32(height), d + 34);
    if (bits == 8) {
        qToLittleEndian<quint32>(256, d + 46);
        for (int i = 0; i < 256; ++i) {
            // Entry i is grey level i, so a pixel's grey value serves directly as its index.
            d[54 + 4 * i] = d[54 + 4 * i + 1] = d[54 + 4 * i + 2] = char(i);
        }
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uchar*>(d + offset + qsizetype(rowBytes) * y);
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bits == 8) {
                row[x] = uchar(qGray(line[x]));
            } else {
                // BMP stores 24-bit pixels as blue, green, red.
                row[3 * x] = uchar(qBlue(line[x]));
                row[3 * x + 1] = uchar(qGreen(line[x]));
                row[3 * x + 2] = uchar(qRed(line[x]));
            }
        }
    }
    return out;
}

} // namespace testsupport::honest
