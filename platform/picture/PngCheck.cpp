#include "FormatCheck.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

namespace platform::picture {
namespace {

// Inflated image data tolerated past what the rows need. The decoder inflates whatever
// follows the last row before it gives the picture back, however much that is.
constexpr quint64 kImageDataSlack = 64 * 1024;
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

} // namespace

FormatCheck inspectPng(const uchar* data, qint64 size)
{
    FormatCheck result;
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

} // namespace platform::picture
