#include "FormatCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::picture {
namespace {

// Encoders write a few scans (ten for a progressive colour picture); each one more makes the
// decoder pass over the picture's blocks again.
constexpr int kMaxJpegScans = 64;
// What the scans of a JPEG may make its decoder do, in block visits of kScanBlockUnits and
// coefficients: as much as passes over every coefficient take, and this much for any picture.
constexpr double kScanPassesAllowed = 6.0;
constexpr qint64 kScanWorkFree = 64LL * 1024 * 1024;
constexpr qint64 kScanBlockUnits = 16;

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
// end marker are left out. After a scan's header, when `restIsData()` says so, the rest of the
// file is visited whole, unwalked. Sets `problem` for a segment that runs past the end of the
// file.
template <typename Visit, typename RestIsData>
void walkJpeg(const uchar* data, qint64 size, QString& problem, Visit visit, RestIsData restIsData)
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
            if (restIsData()) {
                visit(pos, size - pos, true);
                return;
            }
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
        if (isFrameMarker(segment[1]) && m_components.empty()) {
            // Progressive frames, of Huffman or arithmetic codes.
            m_progressive = segment[1] == 0xC2 || segment[1] == 0xC6 || segment[1] == 0xCA ||
                            segment[1] == 0xCE;
            m_sequential = segment[1] == 0xC0 || segment[1] == 0xC1;
            frame(segment + 4, bytes - 4);
        } else if (segment[1] == 0xDA) {
            scan(segment + 4, bytes - 4);
        }
    }

    // True after the first scan of a sequential frame that codes all its components at once:
    // the decoder takes nothing after that scan but its end (a second scan is an error to it).
    bool onlyDataFollows() const
    {
        return m_sequential && m_scans == 1 && !m_partialScan && !m_components.empty();
    }

    QString problem(qint64 pixels) const
    {
        if (m_scans > kMaxJpegScans)
            return QStringLiteral("%1 JPEG scans, more than %2").arg(m_scans).arg(kMaxJpegScans);
        // A colour picture's scans spread over its three components; a grey one's all fall on
        // its one.
        const double passes =
            m_components.size() == 1 ? 3 * kScanPassesAllowed : kScanPassesAllowed;
        const qint64 allowed =
            qint64(passes * double(coefficients() + m_blocks * kScanBlockUnits)) + kScanWorkFree;
        if (pixels > 0 && m_work > allowed)
            return QStringLiteral("JPEG scans that make %1 block passes, more than %2")
                .arg(m_work)
                .arg(allowed);
        return {};
    }
    int components() const { return int(m_components.size()); }
    // What the decoder keeps whole: every coefficient, of two bytes, for a progressive frame
    // (one scan or many) and for a frame whose scans each code only some of its components.
    qint64 heldBytes() const { return m_progressive || m_partialScan ? 2 * coefficients() : 0; }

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
        if (count < int(m_components.size()))
            m_partialScan = true;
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
    bool m_progressive = false;
    bool m_sequential = false;
    bool m_partialScan = false;
};

} // namespace

FormatCheck inspectJpeg(const uchar* data, qint64 size)
{
    FormatCheck result;
    result.format = "jpeg";
    result.plan.format = 'j';
    JpegScans scans;
    bool resting = false; // the rest of the file comes unwalked
    qint64 unwalked = 0;
    walkJpeg(
        data, size, result.problem,
        [&](qint64 pos, qint64 bytes, bool keep) {
            if (resting)
                unwalked = bytes;
            if (!keep)
                return;
            scans.visit(data + pos, bytes);
            std::vector<Span>& spans = result.spans;
            if (!spans.empty() && spans.back().at + spans.back().bytes == pos)
                spans.back().bytes += bytes;
            else
                spans.push_back({pos, bytes});
        },
        [&] {
            resting = scans.onlyDataFollows();
            return resting;
        });
    if (result.problem.isEmpty())
        result.problem = scans.problem(1);
    result.plan.decodedBits = scans.components() == 1 ? 8 : 32;
    // Segments after the scan, never walked, may be kept by the decoder as it finishes.
    result.plan.heldBytes = scans.heldBytes() + unwalked;
    // The start marker and what follows it to the end, read as it is.
    if (result.spans.size() == 1 && result.spans[0].at == 2) {
        result.spans[0] = {0, size};
    } else {
        result.spans.insert(result.spans.begin(), {0, 2});
    }
    return result;
}

} // namespace platform::picture
