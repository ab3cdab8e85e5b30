#include "PictureGuard.h"

#include "FileStatus.h"

#include <QFile>
#include <QtEndian>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::picture {
namespace {

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Inflated image data tolerated past what the rows need. The decoder inflates whatever
// follows the last row before it gives the picture back, however much that is.
constexpr quint64 kImageDataSlack = 64 * 1024;
// Encoders write a few scans (ten for a progressive colour picture); each one more makes the
// decoder pass over the picture's blocks again.
constexpr int kMaxJpegScans = 64;
// What the scans of a JPEG may make its decoder do, in block visits of kScanBlockUnits and
// coefficients: as much as passes over every coefficient take, and this much for any picture.
constexpr double kScanPassesAllowed = 6.0;
constexpr qint64 kScanWorkFree = 64LL * 1024 * 1024;
constexpr qint64 kScanBlockUnits = 16;
// Qt draws every GIF frame onto a whole screen: its frames together may cover this much.
constexpr qint64 kMaxGifFramePixels = 16 * kMaxPixels;
// Pixels a frame's codes may draw past its end (some encoders pad the last code or row).
constexpr qint64 kGifSpillPixels = 64 * 1024;
// Deflate's densest coding: 258 bytes from two bits, so no stream inflates more than this
// many times its size.
constexpr quint64 kMaxDeflateRatio = 1032;
// Inflating this much takes a few milliseconds.
constexpr quint64 kHarmlessInflateBytes = 4 * 1024 * 1024;
// More chunks of image data than this are merged into one: the decoder pays for each.
constexpr int kMaxImageDataChunks = 1024;

// The ancillary PNG chunks the decoder gets, the first of each kind only: they change how the
// pixels come out (transparency, gamma, colour primaries) or hold a few fixed bytes. Text,
// colour profiles and the rest are inflated or kept by the decoder and drawn by nobody.
constexpr std::array<const char*, 7> kKeptChunks = {"tRNS", "gAMA", "cHRM", "sRGB",
                                                    "sBIT", "pHYs", "bKGD"};

struct Inspection {
    QString problem;    // refused when not empty
    QByteArray format;  // the decoder to use
    QByteArray cleaned; // what the decoder reads instead of the source, when not empty
    Reader::Plan plan;
};

quint16 le16(const uchar* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 be32(const uchar* p)
{
    return qFromBigEndian<quint32>(p);
}

QByteArray be32Bytes(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

bool isType(const uchar* type, const char* name)
{
    return std::memcmp(type, name, 4) == 0;
}

int keptChunk(const uchar* type)
{
    for (size_t i = 0; i < kKeptChunks.size(); ++i) {
        if (isType(type, kKeptChunks[i]))
            return int(i);
    }
    return -1;
}

QString tooManyPixels(quint64 width, quint64 height)
{
    return QStringLiteral("%1x%2 pixels, more than %3").arg(width).arg(height).arg(kMaxPixels);
}

// The bytes of a PNG's image data once inflated (rows with their filter byte), from its
// 13-byte header; 0 when the header is no valid one.
quint64 imageDataBytes(const uchar* header)
{
    const quint64 width = be32(header);
    const quint64 height = be32(header + 4);
    int channels = 0;
    switch (header[9]) {
    case 0:
    case 3:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return 0;
    }
    const quint64 bits = quint64(header[8]) * channels;
    if (bits == 0 || bits > 64)
        return 0;
    const auto rows = [bits](quint64 w, quint64 h) {
        return w && h ? h * (1 + (w * bits + 7) / 8) : 0;
    };
    if (header[12] == 0)
        return rows(width, height);
    // Interlaced: seven passes, each over every step-th column and row from its start.
    constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    const auto count = [](quint64 n, quint64 start, quint64 step) {
        return n > start ? (n - start + step - 1) / step : 0;
    };
    quint64 total = 0;
    for (const auto& p : kPasses)
        total += rows(count(width, p[0], p[2]), count(height, p[1], p[3]));
    return total;
}

// Inflates a PNG's image data into nothing, to learn how much it holds.
class ImageDataMeter {
public:
    explicit ImageDataMeter(quint64 limit) : m_limit(limit)
    {
        m_open = inflateInit(&m_stream) == Z_OK;
    }
    ~ImageDataMeter() { close(); }
    ImageDataMeter(const ImageDataMeter&) = delete;
    ImageDataMeter& operator=(const ImageDataMeter&) = delete;

    // False once the data inflates past the limit. The end of the stream or damaged data ends
    // the count; the decoder judges those.
    bool feed(const uchar* data, quint32 size)
    {
        if (!m_open)
            return true;
        m_stream.next_in = const_cast<Bytef*>(data);
        m_stream.avail_in = size;
        for (;;) {
            m_stream.next_out = m_scratch.data();
            m_stream.avail_out = uInt(m_scratch.size());
            const int rc = inflate(&m_stream, Z_NO_FLUSH);
            if (m_stream.total_out > m_limit)
                return false;
            if (rc != Z_OK && rc != Z_BUF_ERROR) {
                close();
                return true;
            }
            // Done with this chunk unless the output was full and more may be waiting.
            if (m_stream.avail_out != 0 || rc == Z_BUF_ERROR)
                return true;
        }
    }

private:
    void close()
    {
        if (m_open)
            inflateEnd(&m_stream);
        m_open = false;
    }

    z_stream m_stream{};
    bool m_open = false;
    quint64 m_limit;
    std::vector<Bytef> m_scratch = std::vector<Bytef>(256 * 1024);
};

// The PNG with its image data in one chunk and only the kept ancillary chunks, up to `end`
// (after IEND). Empty with `problem` set when a chunk of image data fails its checksum.
QByteArray cleanedPng(const uchar* data, qint64 end, qint64 imageDataTotal, QString& problem)
{
    QByteArray out = kPngSignature;
    out.reserve(imageDataTotal + 64 * 1024);
    QByteArray tail; // what follows the image data
    qsizetype imageDataAt = -1;
    uLong imageDataCrc = 0;
    std::array<bool, kKeptChunks.size()> seen{};
    for (qint64 pos = kPngSignature.size(); pos < end;) {
        const quint32 length = be32(data + pos);
        const uchar* type = data + pos + 4;
        const uchar* body = type + 4;
        if (isType(type, "IDAT")) {
            if (crc32(crc32(0, type, 4), body, length) != be32(body + length)) {
                problem = QStringLiteral("PNG image data at %1 fails its checksum").arg(pos);
                return {};
            }
            if (imageDataAt < 0) {
                imageDataAt = out.size();
                out += be32Bytes(quint32(imageDataTotal)) + "IDAT";
                imageDataCrc = crc32(0, type, 4);
            }
            out.append(reinterpret_cast<const char*>(body), length);
            imageDataCrc = crc32(imageDataCrc, body, length);
        } else {
            const int kept = keptChunk(type);
            const bool critical = (type[0] & 0x20) == 0;
            if (critical || (kept >= 0 && !seen[size_t(kept)])) {
                (imageDataAt < 0 ? out : tail)
                    .append(reinterpret_cast<const char*>(data + pos), length + 12);
                if (kept >= 0)
                    seen[size_t(kept)] = true;
            }
        }
        pos += qint64(length) + 12;
    }
    if (imageDataAt >= 0)
        out += be32Bytes(quint32(imageDataCrc));
    out += tail;
    return out;
}

// True when the image data of the PNG up to `end` inflates past `limit` bytes.
bool inflatesPast(const uchar* data, qint64 end, quint64 limit)
{
    ImageDataMeter meter(limit);
    for (qint64 pos = kPngSignature.size(); pos < end;) {
        const quint32 length = be32(data + pos);
        if (isType(data + pos + 4, "IDAT") && length > 0 && !meter.feed(data + pos + 8, length))
            return true;
        pos += qint64(length) + 12;
    }
    return false;
}

Inspection inspectPng(const uchar* data, qint64 size)
{
    Inspection result;
    result.format = "png";
    result.plan.format = 'p';
    quint64 rowBytes = 0;
    std::array<bool, kKeptChunks.size()> seen{};
    bool dropped = false;
    int imageDataChunks = 0;
    qint64 imageDataTotal = 0;
    qint64 pos = kPngSignature.size();
    while (pos + 8 <= size) {
        const quint32 length = be32(data + pos);
        // Length, type, data and CRC must all lie inside the file.
        if (length > 0x7FFFFFFFu || qint64(length) + 12 > size - pos) {
            result.problem = QStringLiteral("PNG chunk at %1 claims %2 bytes, the file has %3")
                                 .arg(pos)
                                 .arg(length)
                                 .arg(size);
            return result;
        }
        const uchar* type = data + pos + 4;
        const uchar* body = type + 4;
        pos += qint64(length) + 12;
        if (isType(type, "IEND"))
            break;
        if (isType(type, "IHDR")) {
            if (length != 13 || rowBytes > 0)
                continue; // the decoder refuses it
            const quint64 width = be32(body);
            const quint64 height = be32(body + 4);
            if (width * height > quint64(kMaxPixels)) {
                result.problem = tooManyPixels(width, height);
                return result;
            }
            rowBytes = imageDataBytes(body);
            // Qt makes 64 bits a pixel of 16-bit channels and 8 of grey or a palette, which
            // then needs 32 more: those are decoded here, straight to 8-bit channels.
            result.plan.ownPng = !(body[8] == 8 && (body[9] == 2 || body[9] == 6));
        } else if (isType(type, "IDAT")) {
            ++imageDataChunks;
            imageDataTotal += length;
        } else if ((type[0] & 0x20) != 0) {
            const int kept = keptChunk(type);
            if (kept < 0 || seen[size_t(kept)])
                dropped = true;
            else
                seen[size_t(kept)] = true;
        }
    }
    if (imageDataTotal > 0x7FFFFFFF) {
        result.problem = QStringLiteral("PNG image data of %1 bytes").arg(imageDataTotal);
        return result;
    }
    // Data that could not inflate to much more than an ordinary decode of these pixels costs
    // the decoder no more than that; the rest is measured. The PNGs decoded here inflate only
    // what their rows need.
    const quint64 mostInflated = quint64(imageDataTotal) * kMaxDeflateRatio;
    if (rowBytes > 0 && !result.plan.ownPng &&
        mostInflated > 3 * rowBytes + kHarmlessInflateBytes &&
        inflatesPast(data, pos, rowBytes + kImageDataSlack)) {
        result.problem =
            QStringLiteral("PNG image data inflates past the %1 bytes its rows need").arg(rowBytes);
        return result;
    }
    if (!dropped && imageDataChunks <= kMaxImageDataChunks)
        return result;
    result.cleaned = cleanedPng(data, pos, imageDataTotal, result.problem);
    return result;
}

// Where the entropy-coded data of a scan that starts at `pos` ends: at the next marker, the
// stuffed 0xFF00 and the restart markers being part of the data.
qint64 scanEnd(const uchar* data, qint64 size, qint64 pos)
{
    while (pos + 1 < size) {
        const void* ff = std::memchr(data + pos, 0xFF, size_t(size - pos - 1));
        if (!ff)
            return size;
        pos = static_cast<const uchar*>(ff) - data;
        const uchar next = data[pos + 1];
        if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
            return pos;
        pos += next == 0xFF ? 1 : 2;
    }
    return size;
}

// Walks a JPEG after its start marker, calling `visit(pos, bytes, keep)` for each segment and
// each run of scan data, in order, up to the end marker. Fill bytes and whatever follows the
// end marker are left out. Sets `problem` for a segment that runs past the end of the file.
template <typename Visit>
void walkJpeg(const uchar* data, qint64 size, QString& problem, Visit visit)
{
    bool app0 = false;
    bool exif = false;
    bool adobe = false;
    qint64 pos = 2;
    while (pos + 2 <= size) {
        if (data[pos] != 0xFF) { // no marker where one belongs: the decoder judges the rest
            visit(pos, size - pos, true);
            return;
        }
        const uchar marker = data[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if ((marker >= 0xD0 && marker <= 0xD9) || marker == 0x01) {
            visit(pos, 2, true);
            if (marker == 0xD9)
                return;
            pos += 2;
            continue;
        }
        const qint64 length = pos + 4 <= size ? qFromBigEndian<quint16>(data + pos + 2) : 0;
        if (length < 2 || length > size - pos - 2) {
            problem = QStringLiteral("JPEG segment at %1 claims %2 bytes, the file has %3")
                          .arg(pos)
                          .arg(length)
                          .arg(size);
            return;
        }
        const auto startsWith = [&](const char* tag, int n) {
            return length - 2 >= n && std::memcmp(data + pos + 4, tag, size_t(n)) == 0;
        };
        bool keep = true;
        if (marker == 0xFE) {
            keep = false; // comment
        } else if (marker == 0xE0) {
            keep = !app0;
            app0 = true;
        } else if (marker == 0xE1) {
            keep = !exif && startsWith("Exif\0\0", 6);
            exif = exif || keep;
        } else if (marker == 0xEE) {
            keep = !adobe && startsWith("Adobe", 5);
            adobe = adobe || keep;
        } else if (marker >= 0xE2 && marker <= 0xEF) {
            keep = false;
        }
        visit(pos, 2 + length, keep);
        pos += 2 + length;
        if (marker == 0xDA) { // a scan: its coded data follows the header
            const qint64 end = scanEnd(data, size, pos);
            visit(pos, end - pos, true);
            pos = end;
        }
    }
}

bool isFrameMarker(uchar marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The frame and scans of a JPEG as its decoder works through them.
class JpegScans {
public:
    // `segment` starts at its marker.
    void visit(const uchar* segment, qint64 bytes)
    {
        if (bytes < 4 || segment[0] != 0xFF)
            return;
        if (isFrameMarker(segment[1]) && m_components.empty())
            frame(segment + 4, bytes - 4);
        else if (segment[1] == 0xDA)
            scan(segment + 4, bytes - 4);
    }

    QString problem(qint64 pixels) const
    {
        if (m_scans > kMaxJpegScans)
            return QStringLiteral("%1 JPEG scans, more than %2").arg(m_scans).arg(kMaxJpegScans);
        const qint64 allowed =
            qint64(kScanPassesAllowed * double(coefficients() + m_blocks * kScanBlockUnits)) +
            kScanWorkFree;
        if (pixels > 0 && m_work > allowed)
            return QStringLiteral("JPEG scans that make %1 block passes, more than %2")
                .arg(m_work)
                .arg(allowed);
        return {};
    }
    int components() const { return int(m_components.size()); }
    // What the decoder keeps whole: every coefficient, of two bytes, when there are several
    // scans.
    qint64 heldBytes() const { return m_scans > 1 ? 2 * coefficients() : 0; }

private:
    struct Component {
        int id;
        qint64 blocks;
    };

    qint64 coefficients() const { return 64 * m_blocks; }

    void frame(const uchar* body, qint64 bytes)
    {
        if (bytes < 6)
            return;
        const qint64 height = qFromBigEndian<quint16>(body + 1);
        const qint64 width = qFromBigEndian<quint16>(body + 3);
        const int count = body[5];
        if (bytes < 6 + 3 * count)
            return;
        int hMax = 1, vMax = 1;
        for (int i = 0; i < count; ++i) {
            hMax = std::max(hMax, body[6 + 3 * i + 1] >> 4);
            vMax = std::max(vMax, body[6 + 3 * i + 1] & 15);
        }
        for (int i = 0; i < count; ++i) {
            const int h = std::max(1, body[6 + 3 * i + 1] >> 4);
            const int v = std::max(1, body[6 + 3 * i + 1] & 15);
            // Blocks of the component, padded to whole blocks of its sampling.
            const qint64 across = (width * h + 8 * hMax - 1) / (8 * hMax);
            const qint64 down = (height * v + 8 * vMax - 1) / (8 * vMax);
            const qint64 blocks = ((across + h - 1) / h * h) * ((down + v - 1) / v * v);
            m_components.push_back({body[6 + 3 * i], blocks});
            m_blocks += blocks;
        }
    }

    void scan(const uchar* body, qint64 bytes)
    {
        ++m_scans;
        if (bytes < 1 || bytes < 1 + 2 * body[0] + 3)
            return;
        const int count = body[0];
        const uchar* spectral = body + 1 + 2 * count;
        const qint64 band = std::max(1, spectral[1] - spectral[0] + 1);
        for (int i = 0; i < count; ++i)
            for (const Component& c : m_components)
                if (c.id == body[1 + 2 * i])
                    m_work += c.blocks * (kScanBlockUnits + band);
    }

    std::vector<Component> m_components;
    qint64 m_blocks = 0;
    int m_scans = 0;
    qint64 m_work = 0;
};

Inspection inspectJpeg(const uchar* data, qint64 size)
{
    Inspection result;
    result.format = "jpeg";
    result.plan.format = 'j';
    bool dropped = false;
    qint64 keptBytes = 2;
    JpegScans scans;
    walkJpeg(data, size, result.problem, [&](qint64 pos, qint64 bytes, bool keep) {
        dropped = dropped || !keep;
        keptBytes += keep ? bytes : 0;
        if (keep)
            scans.visit(data + pos, bytes);
    });
    if (result.problem.isEmpty())
        result.problem = scans.problem(1);
    result.plan.decodedBits = scans.components() == 1 ? 8 : 32;
    result.plan.heldBytes = scans.heldBytes();
    // Something left out, or more than a few bytes after the end marker.
    if (!result.problem.isEmpty() || (!dropped && keptBytes + 4096 >= size))
        return result;
    QByteArray cleaned("\xFF\xD8", 2);
    cleaned.reserve(keptBytes);
    walkJpeg(data, size, result.problem, [&](qint64 pos, qint64 bytes, bool keep) {
        if (keep)
            cleaned.append(reinterpret_cast<const char*>(data + pos), bytes);
    });
    result.cleaned = cleaned;
    return result;
}

// Skips the data sub-blocks that start at `pos`: where they end.
qint64 skipSubBlocks(const uchar* data, qint64 size, qint64 pos)
{
    while (pos < size && data[pos] != 0)
        pos += 1 + data[pos];
    return pos + 1;
}

// The pixels a GIF frame's LZW codes draw, counted without drawing them: the decoder goes on
// drawing (outside the frame) whatever the codes ask for, up to 4096 pixels a code. Counts to
// just past `limit`; `pos` starts at the first sub-block and ends after the last.
qint64 lzwPixels(const uchar* data, qint64 size, qint64& pos, int minimumBits, qint64 limit)
{
    qint64 blockEnd = pos;
    quint32 bits = 0;
    int held = 0;
    const auto nextCode = [&](int width) -> int {
        while (held < width) {
            if (pos >= blockEnd) {
                if (pos >= size || data[pos] == 0)
                    return -1;
                blockEnd = pos + 1 + data[pos];
                ++pos;
                if (blockEnd > size)
                    return -1;
            }
            bits |= quint32(data[pos++]) << held;
            held += 8;
        }
        const int code = int(bits & ((1u << width) - 1));
        bits >>= width;
        held -= width;
        return code;
    };
    qint64 drawn = 0;
    if (minimumBits >= 1 && minimumBits <= 11) {
        const int clear = 1 << minimumBits;
        std::vector<quint16> length(4096, 1);
        int width = minimumBits + 1;
        int next = clear + 2;
        int previous = -1;
        for (int code = nextCode(width); code >= 0 && code != clear + 1 && drawn <= limit;
             code = nextCode(width)) {
            if (code == clear) {
                width = minimumBits + 1;
                next = clear + 2;
                previous = -1;
                continue;
            }
            if (code > next || (previous < 0 && code >= clear))
                break; // damaged: the decoder stops here too
            const int drawnNow = code < next ? length[size_t(code)] : length[size_t(previous)] + 1;
            drawn += drawnNow;
            if (previous >= 0 && next < 4096) {
                length[size_t(next)] = quint16(std::min(4096, length[size_t(previous)] + 1));
                if (++next == (1 << width) && width < 12)
                    ++width;
            }
            previous = code;
        }
    }
    // The rest of the frame's data is skipped unread.
    pos = skipSubBlocks(data, size, std::max(pos, blockEnd));
    return drawn;
}

// Walks a GIF's blocks: every frame must lie on the logical screen, its codes draw no more
// than it holds, and all frames together cover at most kMaxGifFramePixels. What cannot be
// walked the decoder judges.
Inspection inspectGif(const uchar* data, qint64 size)
{
    Inspection result;
    result.format = "gif";
    result.plan.format = 'g';
    if (size < 13)
        return result;
    qint64 screenWidth = le16(data + 6);
    qint64 screenHeight = le16(data + 8);
    qint64 pos = 13;
    if (data[10] & 0x80)
        pos += 3LL << ((data[10] & 7) + 1);
    qint64 frames = 0;
    qint64 largestFrame = 0;
    bool restores = false;
    while (pos < size) {
        const uchar block = data[pos++];
        if (block == 0x21) { // an extension: its label, then sub-blocks
            if (pos + 3 < size && data[pos] == 0xF9 && ((data[pos + 2] >> 2) & 7) == 3)
                restores = true; // the frame is undone by restoring what was under it
            pos = skipSubBlocks(data, size, pos + 1);
        } else if (block == 0x2C) { // a frame
            if (pos + 9 > size)
                break;
            const qint64 left = le16(data + pos), top = le16(data + pos + 2);
            const qint64 width = le16(data + pos + 4), height = le16(data + pos + 6);
            if (screenWidth == 0 || screenHeight == 0) { // the first frame gives the screen
                screenWidth = left + width;
                screenHeight = top + height;
            }
            if (left + width > screenWidth || top + height > screenHeight) {
                result.problem = QStringLiteral("GIF frame %1 of %2x%3 at %4,%5 leaves its %6x%7 "
                                                "screen")
                                     .arg(frames + 1)
                                     .arg(width)
                                     .arg(height)
                                     .arg(left)
                                     .arg(top)
                                     .arg(screenWidth)
                                     .arg(screenHeight);
                return result;
            }
            ++frames;
            largestFrame = std::max(largestFrame, width * height);
            const uchar flags = data[pos + 8];
            pos += 9;
            if (flags & 0x80)
                pos += 3LL << ((flags & 7) + 1);
            if (pos >= size)
                break;
            const int minimumBits = data[pos++];
            const qint64 holds = width * height + kGifSpillPixels;
            if (lzwPixels(data, size, pos, minimumBits, holds) > holds) {
                result.problem =
                    QStringLiteral("GIF frame %1 of %2x%3 codes more pixels than it holds")
                        .arg(frames)
                        .arg(width)
                        .arg(height);
                return result;
            }
        } else {
            break; // the trailer, or what the decoder judges
        }
    }
    if (screenWidth * screenHeight > kMaxPixels) {
        result.problem = tooManyPixels(screenWidth, screenHeight);
    } else if (frames * screenWidth * screenHeight > kMaxGifFramePixels) {
        result.problem = QStringLiteral("%1 GIF frames of %2x%3 pixels, more than %4 pixels")
                             .arg(frames)
                             .arg(screenWidth)
                             .arg(screenHeight)
                             .arg(kMaxGifFramePixels);
    }
    result.plan.extraFullBytes = restores ? 4 * largestFrame : 0;
    return result;
}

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

Inspection inspect(const uchar* data, qint64 size)
{
    const auto startsWith = [&](const char* magic, int n) {
        return size >= n && std::memcmp(data, magic, size_t(n)) == 0;
    };
    if (startsWith(kPngSignature.constData(), 8))
        return inspectPng(data, size);
    if (startsWith("\xFF\xD8\xFF", 3))
        return inspectJpeg(data, size);
    if (startsWith("BM", 2))
        return inspectBmp(data, size);
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
        return inspectGif(data, size);
    Inspection result;
    result.problem = QStringLiteral("not a PNG, JPEG, BMP or GIF picture");
    return result;
}

// The memory of the reads under way: each waits its turn until its share is free.
class DecodeBudget {
public:
    qint64 take(qint64 bytes)
    {
        bytes = std::clamp<qint64>(bytes, 0, kSharedDecodeBytes);
        std::unique_lock<std::mutex> lock(m_mutex);
        const quint64 ticket = m_nextTicket++;
        m_freed.wait(lock,
                     [&] { return m_serving == ticket && m_inUse + bytes <= kSharedDecodeBytes; });
        ++m_serving;
        m_inUse += bytes;
        m_peak = std::max(m_peak, m_inUse);
        m_freed.notify_all();
        return bytes;
    }
    void give(qint64 bytes)
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_inUse -= bytes;
        m_freed.notify_all();
    }
    qint64 inUse()
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        return m_inUse;
    }
    qint64 peak(bool reset)
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        const qint64 peak = m_peak;
        if (reset)
            m_peak = m_inUse;
        return peak;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_inUse = 0;
    qint64 m_peak = 0;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
};

DecodeBudget& budget()
{
    static DecodeBudget b;
    return b;
}

class BudgetShare {
public:
    explicit BudgetShare(qint64 bytes) : m_bytes(budget().take(bytes)) {}
    ~BudgetShare() { budget().give(m_bytes); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    qint64 m_bytes;
};

struct PngSource {
    const QByteArray* bytes;
    qsizetype at = 8;
};

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > size_t(source->bytes->size() - source->at))
        png_error(png, "read past the end");
    std::memcpy(out, source->bytes->constData() + source->at, length);
    source->at += qsizetype(length);
}

void pngFailed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarned(png_structp, png_const_charp) {}

// Decodes a PNG row by row straight into 32 bits a pixel: 16-bit channels lose their low
// byte, grey and palettes become colour, transparency an alpha channel.
QImage decodePng(const QByteArray& bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    PngSource source{&bytes};
    // Reached through a pointer set before the jump point, so its state is defined after a jump.
    struct Decoded {
        QImage image;
        std::vector<png_bytep> rows;
    };
    const auto decoded = std::make_unique<Decoded>();
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return {};
    }
    png_set_read_fn(png, &source, pngRead);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const bool alpha =
        (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png); // palettes to colour, low grey depths to 8 bits, tRNS to alpha
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_bgr(png); // B, G, R, A in memory: one 0xAARRGGBB word
    else
        png_set_swap_alpha(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    QImage& image = decoded->image;
    image = QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull() || png_get_rowbytes(png, info) != size_t(image.bytesPerLine())) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    decoded->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        decoded->rows[y] = image.scanLine(int(y));
    png_read_image(png, decoded->rows.data());
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) && unit == PNG_RESOLUTION_METER) {
        image.setDotsPerMeterX(int(xPerMetre));
        image.setDotsPerMeterY(int(yPerMetre));
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// `image` at `size`, scaled in its own memory: the smooth scaler would otherwise copy a
// picture with unpremultiplied alpha whole first.
QImage fitted(QImage image, QSize size)
{
    if (image.format() == QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    else if (image.format() != QImage::Format_RGB32 &&
             image.format() != QImage::Format_ARGB32_Premultiplied)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
    QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled;
}

void toThirtyTwoBits(QImage& image)
{
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

qint64 pixelsOf(QSize size)
{
    return size.isValid() ? qint64(size.width()) * size.height() : 0;
}

} // namespace

void setDecodeLimits()
{
    QImageReader::setAllocationLimit(kAllocationLimitMb);
}

qint64 decodeBytesInUse()
{
    return budget().inUse();
}

qint64 decodeBytesPeak()
{
    return budget().peak(false);
}

void resetDecodePeak()
{
    budget().peak(true);
}

Reader::Reader(const QString& path) : m_name(path) {}

Reader::Reader(const QByteArray& bytes)
{
    decodeFrom(bytes);
}

Reader::~Reader()
{
    // The reader lets go of the buffer before the buffer goes.
    setDevice(nullptr);
}

QString Reader::describe() const
{
    return m_name.isEmpty() ? QStringLiteral("picture") : m_name;
}

bool Reader::refuse(const QString& why) const
{
    qWarning("picture refused: %s: %s", qUtf8Printable(describe()), qUtf8Printable(why));
    return false;
}

void Reader::decodeFrom(const QByteArray& bytes)
{
    setDevice(nullptr);
    m_buffer.close();
    m_bytes = bytes;
    m_buffer.setData(m_bytes);
    m_buffer.open(QIODevice::ReadOnly);
    setDevice(&m_buffer);
}

// Read through the one handle opened, never mapped (a file shortened under a mapping kills the
// reader) and never opened again by name (the name may lead elsewhere by then).
bool Reader::readFile(QByteArray& bytes)
{
    QFile file(m_name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const std::optional<FileStamp> before = fileStamp(int(file.handle()));
    if (!before || !before->regularFile || before->size <= 0)
        return false;
    if (before->size > kMaxFileBytes)
        return refuse(QStringLiteral("a file of %1 bytes, more than %2")
                          .arg(before->size)
                          .arg(kMaxFileBytes));
    bytes.resize(qsizetype(before->size));
    qint64 got = 0;
    while (got < before->size) {
        const qint64 n = file.read(bytes.data() + got, before->size - got);
        if (n <= 0)
            break;
        got += n;
    }
    char more = 0;
    const bool grew = got == before->size && file.read(&more, 1) > 0;
    const std::optional<FileStamp> after = fileStamp(int(file.handle()));
    if (got != before->size || grew || !after || *after != *before) {
        bytes.clear();
        return refuse(QStringLiteral("the file changed while it was read"));
    }
    return true;
}

bool Reader::admit()
{
    if (m_name.isEmpty()) {
        if (m_bytes.isEmpty())
            return false;
    } else {
        QByteArray bytes;
        if (!readFile(bytes))
            return false;
        decodeFrom(bytes);
    }
    const Inspection inspection =
        inspect(reinterpret_cast<const uchar*>(m_bytes.constData()), m_bytes.size());
    if (!inspection.problem.isEmpty())
        return refuse(inspection.problem);
    if (!inspection.cleaned.isEmpty())
        decodeFrom(inspection.cleaned);
    setFormat(inspection.format);
    setAutoDetectImageFormat(false);
    const QSize pixels = size();
    if (pixels.isValid() && pixelsOf(pixels) > kMaxPixels)
        return refuse(tooManyPixels(pixels.width(), pixels.height()));
    m_plan = inspection.plan;
    m_pixels = pixels;
    return true;
}

qint64 Reader::costAt(QSize full, QSize scaled) const
{
    const qint64 pixels = pixelsOf(full);
    const qint64 out = scaled.isEmpty() ? pixels : pixelsOf(scaled);
    const qint64 resized = scaled.isEmpty() ? 0 : 4 * out;
    switch (m_plan.format) {
    case 'j': {
        // The decoder's own scales, as Qt picks them for the size asked.
        int denominator = 1;
        if (!scaled.isEmpty()) {
            const int ratio =
                std::min(full.width() / scaled.width(), full.height() / scaled.height());
            denominator = ratio < 2 ? 1 : ratio < 4 ? 2 : ratio < 8 ? 4 : 8;
        }
        const qint64 decoded = qint64((full.width() + denominator - 1) / denominator) *
                               ((full.height() + denominator - 1) / denominator);
        return m_plan.heldBytes + decoded * m_plan.decodedBits / 8 +
               (decoded != out ? 4 * out : 0) + (m_plan.decodedBits != 32 ? 4 * out : 0);
    }
    case 'p':
        return 4 * pixels + resized;
    case 'b':
        return pixels * m_plan.decodedBits / 8 + (m_plan.decodedBits != 32 ? 4 * pixels : 0) +
               resized;
    case 'g':
        // The decoder keeps the screen; scaling changes a copy of it.
        return 4 * pixels + m_plan.extraFullBytes + (scaled.isEmpty() ? 0 : 4 * pixels) + resized;
    default:
        return 0;
    }
}

qint64 Reader::decodeBytes() const
{
    if (!m_plan.format)
        return 0;
    const QSize scaled = scaledSize();
    return costAt(m_pixels, scaled == m_pixels ? QSize() : scaled) + m_bytes.size();
}

QImage Reader::read()
{
    QImage image;
    read(&image);
    return image;
}

bool Reader::read(QImage* result)
{
    if (!m_plan.format || !result)
        return false;
    // As admitted: a GIF's reader tells no size after its last frame.
    const QSize full = m_pixels;
    if (!full.isValid())
        return refuse(QStringLiteral("a picture that does not tell its size"));
    const QSize asked = scaledSize();
    QSize scaled = asked == full ? QSize() : asked;
    const qint64 limit = 4 * pixelsOf(full) + kDecodeSlackBytes;
    qint64 cost = costAt(full, scaled);
    // A whole JPEG too dear comes at a smaller scale of the decoder's own.
    for (int denominator = 2;
         cost > limit && m_plan.format == 'j' && asked.isEmpty() && denominator <= 8;
         denominator *= 2) {
        scaled = QSize((full.width() + denominator - 1) / denominator,
                       (full.height() + denominator - 1) / denominator);
        cost = costAt(full, scaled);
    }
    if (cost > limit)
        return refuse(QStringLiteral("decoding %1x%2 pixels would take %3 MB")
                          .arg(full.width())
                          .arg(full.height())
                          .arg(cost >> 20));
    const BudgetShare share(cost + m_bytes.size());
    QImage image;
    if (m_plan.ownPng) {
        image = decodePng(m_bytes);
        m_plan.ownPng = false;
        m_plan.format = 0; // one picture
    } else {
        // Only the JPEG decoder scales as it decodes; the others' pictures are scaled below.
        QImageReader::setScaledSize(m_plan.format == 'j' ? scaled : QSize());
        const bool ok = QImageReader::read(&image);
        QImageReader::setScaledSize(asked);
        if (!ok)
            return false;
    }
    if (image.isNull())
        return false;
    if (!scaled.isEmpty() && image.size() != scaled &&
        !(transformation() & QImageIOHandler::TransformationRotate90 &&
          image.size() == scaled.transposed()))
        image = fitted(std::move(image), scaled);
    toThirtyTwoBits(image);
    *result = std::move(image);
    return true;
}

QImage read(const QString& path)
{
    Reader reader(path);
    reader.setAutoTransform(true);
    return reader.admit() ? reader.read() : QImage();
}

QImage fromData(const QByteArray& bytes)
{
    Reader reader(bytes);
    reader.setAutoTransform(true);
    return reader.admit() ? reader.read() : QImage();
}

} // namespace platform::picture
