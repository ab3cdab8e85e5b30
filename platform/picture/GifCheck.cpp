#include "FormatCheck.h"

#include <algorithm>
#include <vector>

namespace platform::picture {
namespace {

// The pixels a GIF's frames together may cover, each counted at its own size.
constexpr qint64 kMaxGifFramePixels = 16 * kMaxPixels;
// Pixels a frame's codes may draw past its end (some encoders pad the last code or row).
constexpr qint64 kGifSpillPixels = 64 * 1024;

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

} // namespace

// Walks a GIF's blocks: every frame must lie on the logical screen, its codes draw no more
// than it holds, and all frames together cover at most kMaxGifFramePixels. What cannot be
// walked the decoder judges.
FormatCheck inspectGif(const uchar* data, qint64 size)
{
    FormatCheck result;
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
    qint64 framePixels = 0;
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
            framePixels += width * height;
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
    } else if (framePixels > kMaxGifFramePixels) {
        result.problem = QStringLiteral("%1 GIF frames of %2 pixels, more than %3")
                             .arg(frames)
                             .arg(framePixels)
                             .arg(kMaxGifFramePixels);
    }
    result.plan.extraFullBytes = restores ? 4 * largestFrame : 0;
    return result;
}

} // namespace platform::picture
