/*
 * Builds an animated GIF in memory and writes it out on request. The constructor fixes the palette
 * and the leading bytes in m_head; addFrame then turns pixels into palette indices through
 * nearestIndex, compresses them with lzwEncode and appends the framed result to m_body. data joins
 * the two and adds the trailer without changing either, so it can be called between frames, and
 * save writes what data returns. medianCutPalette needs no writer: it can run first, over sample
 * pictures, to make the palette the constructor takes.
 */
#include "GifWriter.h"

#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kMaxCode = (1 << kMaxCodeBits) - 1;
constexpr int kHashSize = 8191; // prime, above the 4096 codes a table can hold

void putWord(QByteArray& out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Codes are packed least significant bit first.
class BitPacker {
public:
    // Fewer than 8 bits are left over between calls, so a 12-bit code brings the accumulator to 19
    // bits at most and the shift loses none.
    void put(int code, int bits)
    {
        m_accumulator |= std::uint32_t(code) << m_bitCount;
        m_bitCount += bits;
        while (m_bitCount >= 8) {
            m_out.append(char(m_accumulator & 0xFF));
            m_accumulator >>= 8;
            m_bitCount -= 8;
        }
    }
    QByteArray finish()
    {
        if (m_bitCount > 0)
            m_out.append(char(m_accumulator & 0xFF));
        m_accumulator = 0;
        m_bitCount = 0;
        return m_out;
    }

private:
    QByteArray m_out;
    std::uint32_t m_accumulator = 0;
    int m_bitCount = 0;
};

// A group of histogram bins that ends up as one palette entry. lo, hi and weight are derived from
// bins, so measure has to run again after bins changes.
struct Box {
    std::vector<int> bins;
    std::array<int, 3> lo{}, hi{};
    long long weight = 0;
};

int channelOfBin(int bin, int channel)
{
    // Channel 0 is red, 1 green, 2 blue. Bin 25990 yields 25, 12 and 6, which is where the colour
    // (200, 100, 50) is counted.
    return (bin >> (10 - 5 * channel)) & 31;
}

void measure(Box& box, const std::vector<long long>& counts)
{
    box.lo = {31, 31, 31};
    box.hi = {0, 0, 0};
    box.weight = 0;
    for (int bin : box.bins) {
        for (int c = 0; c < 3; ++c) {
            box.lo[c] = std::min(box.lo[c], channelOfBin(bin, c));
            box.hi[c] = std::max(box.hi[c], channelOfBin(bin, c));
        }
        box.weight += counts[bin];
    }
}

} // namespace

GifWriter::GifWriter(QSize size, const QList<QRgb>& palette, Loop loop)
    : m_size(size), m_palette(palette.mid(0, 256)), m_nearest(1 << 18, -1)
{
    if (m_palette.isEmpty())
        m_palette.append(qRgb(0, 0, 0));
    // Finds the smallest power of two that holds the palette: 5 colours give 3 bits, a table of 8.
    // The cut to 256 colours keeps this at 8 bits or less.
    while ((1 << m_tableBits) < m_palette.size())
        ++m_tableBits;

    m_head.append("GIF89a", 6);
    putWord(m_head, m_size.width());
    putWord(m_head, m_size.height());
    // Global table present, 8 bits of colour resolution, table size 2^(n+1).
    m_head.append(char(0x80 | 0x70 | (m_tableBits - 1)));
    m_head.append(char(0)); // background index
    m_head.append(char(0)); // square pixels
    // Unused places are filled with black because the table must be as long as announced above;
    // nearestIndex searches m_palette only and so never picks one.
    for (int i = 0; i < (1 << m_tableBits); ++i) {
        const QRgb c = i < m_palette.size() ? m_palette[i] : qRgb(0, 0, 0);
        m_head.append(char(qRed(c)));
        m_head.append(char(qGreen(c)));
        m_head.append(char(qBlue(c)));
    }
    if (loop == Loop::Forever) {
        m_head.append("\x21\xFF\x0B", 3);
        m_head.append("NETSCAPE2.0", 11);
        m_head.append("\x03\x01", 2);
        putWord(m_head, 0); // repeat for ever
        m_head.append(char(0));
    }
}

std::uint8_t GifWriter::nearestIndex(QRgb colour)
{
    const int key =
        ((qRed(colour) >> 2) << 12) | ((qGreen(colour) >> 2) << 6) | (qBlue(colour) >> 2);
    std::int16_t& slot = m_nearest[std::size_t(key)];
    if (slot < 0) {
        // The search starts from the middle of the 4-wide cell that shares this cache slot, so the
        // answer does not depend on which of its colours came first: reds 200 to 203 all count as
        // 202.
        const int r = (qRed(colour) & ~3) + 2, g = (qGreen(colour) & ~3) + 2,
                  b = (qBlue(colour) & ~3) + 2;
        int best = 0;
        int bestDistance = 1 << 30;
        for (int i = 0; i < m_palette.size(); ++i) {
            const int dr = qRed(m_palette[i]) - r, dg = qGreen(m_palette[i]) - g,
                      db = qBlue(m_palette[i]) - b;
            const int d = 2 * dr * dr + 4 * dg * dg + db * db;
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        slot = std::int16_t(best);
    }
    return std::uint8_t(slot);
}

bool GifWriter::addFrame(const QImage& frame, int delayCs)
{
    // Checked before anything is appended, so a refused frame leaves the stream as it was.
    if (frame.size() != m_size)
        return false;
    const QImage rgb = frame.convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint8_t> indices(std::size_t(m_size.width()) * std::size_t(m_size.height()));
    std::size_t at = 0;
    for (int y = 0; y < m_size.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < m_size.width(); ++x)
            indices[at++] = nearestIndex(line[x]);
    }

    // Graphic control extension: no disposal, no transparency, the delay.
    m_body.append("\x21\xF9\x04", 3);
    m_body.append(char(1 << 2));
    // putWord keeps only the low 16 bits, so without the clamp a delay of 70000 would be written
    // as 4464.
    putWord(m_body, std::clamp(delayCs, 0, 0xFFFF));
    m_body.append(char(0));
    m_body.append(char(0));

    // Image descriptor: the whole screen, no local table, not interlaced.
    m_body.append(char(0x2C));
    putWord(m_body, 0);
    putWord(m_body, 0);
    putWord(m_body, m_size.width());
    putWord(m_body, m_size.height());
    m_body.append(char(0));

    // GIF allows no code size below 2, so a two-colour palette still uses 2.
    const int minCodeSize = std::max(2, m_tableBits);
    m_body.append(char(minCodeSize));
    const QByteArray codes = lzwEncode(indices.data(), indices.size(), minCodeSize);
    // Each block starts with its length in one byte: 600 bytes become blocks of 255, 255 and 90.
    // The zero after the loop ends the chain.
    for (qsizetype i = 0; i < codes.size(); i += 255) {
        const qsizetype n = std::min<qsizetype>(255, codes.size() - i);
        m_body.append(char(n));
        m_body.append(codes.constData() + i, n);
    }
    m_body.append(char(0));
    ++m_frames;
    return true;
}

QByteArray GifWriter::data() const
{
    return m_head + m_body + QByteArray(1, char(0x3B));
}

bool GifWriter::save(const QString& path) const
{
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed write
    // leaves an existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = data();
    return file.write(bytes) == bytes.size() && file.commit();
}

// Each index must be below 1 << minCodeSize, or it would be read as a control code or a table
// entry. The indices 1 1 1 1 with minCodeSize 2 give the codes 4 (clear), 1, 6 and 1 in 3 bits
// each, then 5 (end) in 4 bits; 6 is the new entry for the pair 1 1.
QByteArray GifWriter::lzwEncode(const std::uint8_t* indices, std::size_t count, int minCodeSize)
{
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    int codeBits = minCodeSize + 1;
    int nextCode = clearCode + 2;

    // Open addressing on (prefix code, next index); a key of -1 marks an empty slot.
    std::vector<int> keys(kHashSize, -1);
    std::vector<int> values(kHashSize, 0);
    auto slotOf = [&](int key) {
        // The table is cleared before it is much more than half full, so probing always ends at
        // the key or at an empty slot.
        int slot = int((unsigned(key) * 2654435761u) % unsigned(kHashSize));
        while (keys[std::size_t(slot)] != -1 && keys[std::size_t(slot)] != key)
            slot = (slot + 1) % kHashSize;
        return std::size_t(slot);
    };

    BitPacker out;
    out.put(clearCode, codeBits);
    if (count == 0) {
        out.put(endCode, codeBits);
        return out.finish();
    }

    int prefix = indices[0];
    for (std::size_t i = 1; i < count; ++i) {
        // The prefix is below 4096 and the index takes 8 bits, so a key is unique to its pair and
        // never negative like the empty mark.
        const int key = (prefix << 8) | indices[i];
        const std::size_t slot = slotOf(key);
        if (keys[slot] == key) {
            prefix = values[slot];
            continue;
        }
        out.put(prefix, codeBits);
        keys[slot] = key;
        values[slot] = nextCode;
        // The decoder adds this entry one code later; widening here keeps both in step.
        if (nextCode >= (1 << codeBits) && codeBits < kMaxCodeBits)
            ++codeBits;
        // Code 4095 is the last that fits 12 bits. The clear code still goes out at the old width,
        // then the table starts afresh; values needs no reset because it is read only under a
        // matching key.
        if (nextCode == kMaxCode) {
            out.put(clearCode, codeBits);
            std::fill(keys.begin(), keys.end(), -1);
            codeBits = minCodeSize + 1;
            nextCode = clearCode + 2;
        } else {
            ++nextCode;
        }
        prefix = indices[i];
    }
    out.put(prefix, codeBits);
    // The decoder adds one more entry on reading the last code, which may widen the end code.
    if (nextCode >= (1 << codeBits) && codeBits < kMaxCodeBits)
        ++codeBits;
    out.put(endCode, codeBits);
    return out.finish();
}

QList<QRgb> GifWriter::medianCutPalette(const std::vector<QImage>& pictures, int maxColours)
{
    maxColours = std::clamp(maxColours, 1, 256);
    // 15-bit histogram with the exact colour sums, so each entry is a true mean.
    std::vector<long long> counts(1 << 15, 0);
    std::vector<std::array<long long, 3>> sums(1 << 15, {0, 0, 0});
    for (const QImage& picture : pictures) {
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < rgb.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x) {
                const QRgb c = line[x];
                const int bin = ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
                ++counts[std::size_t(bin)];
                sums[std::size_t(bin)][0] += qRed(c);
                sums[std::size_t(bin)][1] += qGreen(c);
                sums[std::size_t(bin)][2] += qBlue(c);
            }
        }
    }

    std::vector<Box> boxes(1);
    for (int bin = 0; bin < (1 << 15); ++bin) {
        if (counts[std::size_t(bin)] > 0)
            boxes[0].bins.push_back(bin);
    }
    if (boxes[0].bins.empty())
        return {qRgb(0, 0, 0)};
    measure(boxes[0], counts);

    while (int(boxes.size()) < maxColours) {
        // Split the box with the widest channel range, weighted by how many pixels it holds.
        int pick = -1;
        double best = 0;
        for (int i = 0; i < int(boxes.size()); ++i) {
            const Box& b = boxes[std::size_t(i)];
            if (b.bins.size() < 2)
                continue;
            const int range = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
            // The root softens the pixel count: range 10 with 400 pixels scores 200, range 4 with
            // 10000 pixels scores 400 and is split first.
            const double score = double(range) * std::sqrt(double(b.weight));
            if (score > best) {
                best = score;
                pick = i;
            }
        }
        // Two different bins differ in some channel and so score above zero. No pick therefore
        // means that each box is down to one bin, and the palette stays shorter than maxColours.
        if (pick < 0)
            break;
        Box& box = boxes[std::size_t(pick)];
        int channel = 0;
        for (int c = 1; c < 3; ++c) {
            if (box.hi[c] - box.lo[c] > box.hi[channel] - box.lo[channel])
                channel = c;
        }
        std::sort(box.bins.begin(), box.bins.end(), [channel](int a, int b) {
            return channelOfBin(a, channel) < channelOfBin(b, channel) ||
                   (channelOfBin(a, channel) == channelOfBin(b, channel) && a < b);
        });
        // Cuts where the running count reaches half the weight, but leaves at least one bin above.
        // Counts 6, 2, 2 are cut after the first bin, 1, 1, 8 after the second.
        long long half = 0;
        std::size_t cut = 1;
        for (std::size_t i = 0; i + 1 < box.bins.size(); ++i) {
            half += counts[std::size_t(box.bins[i])];
            cut = i + 1;
            if (2 * half >= box.weight)
                break;
        }
        Box upper;
        upper.bins.assign(box.bins.begin() + std::ptrdiff_t(cut), box.bins.end());
        box.bins.resize(cut);
        measure(box, counts);
        measure(upper, counts);
        // box refers into boxes and push_back may move the elements, so this has to follow the
        // last use of box.
        boxes.push_back(std::move(upper));
    }

    QList<QRgb> palette;
    for (const Box& box : boxes) {
        long long n = 0, r = 0, g = 0, b = 0;
        for (int bin : box.bins) {
            n += counts[std::size_t(bin)];
            r += sums[std::size_t(bin)][0];
            g += sums[std::size_t(bin)][1];
            b += sums[std::size_t(bin)][2];
        }
        // n cannot be zero: only bins with pixels were collected, and no split leaves a box empty.
        palette.append(qRgb(int(r / n), int(g / n), int(b / n)));
    }
    return palette;
}
