#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <memory>
#include <vector>

namespace platform::picture {

class BudgetShare;
class SpanDevice;
struct Span;

// Pictures that arrive from folders and client stations are outside input: a forged header
// or chunk can make an image reader allocate gigabytes and work for seconds. Every such
// picture is checked here before it is decoded.

// The most pixels of a picture any program decodes (8192 x 8192), and Qt's image allocation
// limit that lets exactly such a picture decode at 32 bits per pixel.
constexpr qint64 kMaxPixels = 8192LL * 8192LL;
constexpr int kAllocationLimitMb = int(kMaxPixels * 4 / (1024 * 1024));
// Files larger than the most pixels at 32 bits, uncompressed, are refused unread.
constexpr qint64 kMaxFileBytes = qint64(kAllocationLimitMb) * 1024 * 1024;
// What one read of a PNG, BMP or GIF may take beyond four bytes a pixel of its picture
// (besides the file itself).
constexpr qint64 kDecodeSlackBytes = 20 * 1024 * 1024;
// What all the reads under way in a process may take together, their files' bytes included;
// a read waits for its share.
constexpr qint64 kSharedDecodeBytes = 640LL * 1024 * 1024;

// Sets Qt's image allocation limit for the process. Called at every program's start.
void setDecodeLimits();

// A reader of a picture from outside. admit() reads the file once, through one open handle,
// decides whether it may be decoded and hands the decoder only those bytes, and of them only
// what draws the pixels: a PNG without its text, colour-profile and other ancillary chunks
// (those Qt would inflate or keep), a JPEG without its comments and its metadata segments but
// the first Exif one (orientation). The file's bytes hold a share of the shared budget from
// before they are read until the reader goes. Use it as a QImageReader once admit() said yes,
// through this type: its size() and read() take the place of QImageReader's. Any thread; one
// thread at a time.
class Reader : public QImageReader {
public:
    explicit Reader(const QString& path);
    explicit Reader(const QByteArray& bytes);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // True when the picture may be decoded. Refuses (and says why in a warning) anything but
    // a PNG, JPEG, BMP or GIF; a file larger than kMaxFileBytes or one that changed while it
    // was read; a PNG chunk or JPEG segment that runs past the end of the file; PNG image data
    // that inflates past what its rows need; a JPEG of more scans than encoders write; a GIF
    // frame outside its screen, or more frames than a few seconds draw; a picture of more than
    // kMaxPixels pixels. False without a warning when the source cannot be read at all. Call it
    // once, before size() or read(); options set before (auto-transform, scaled size) are kept.
    bool admit();
    // The picture's size, as its header tells it; invalid when it tells none.
    QSize size() const;

    // Decodes the next picture at the scaled size set, as 32 bits a pixel (RGB32, or ARGB32
    // with transparency). Refused (null, with a warning) when the file's bytes and the decode
    // together would take more than kSharedDecodeBytes, or a PNG, BMP or GIF's decode more
    // than four bytes a pixel of the picture plus kDecodeSlackBytes; a whole JPEG that would
    // not fit (its decoder may hold all its coefficients) comes at half or a smaller scale
    // instead. Waits while other reads hold the shared budget. Only after admit() said yes.
    QImage read();
    bool read(QImage* image);
    // The memory read() would take now, the file's bytes included; 0 before admit().
    qint64 decodeBytes() const;

    // How the picture is decoded, learnt by admit().
    struct Plan {
        char format = 0;           // 'p' PNG, 'j' JPEG, 'b' BMP, 'g' GIF; 0 before admit()
        bool ownPng = false;       // decoded here at 8 bits a channel, not by Qt
        int decodedBits = 32;      // bits a pixel of what Qt's decoder makes
        qint64 heldBytes = 0;      // what a JPEG's decoder keeps whole (its coefficients)
        qint64 extraFullBytes = 0; // a GIF's second screen, to restore under a frame
    };

private:
    QString describe() const;
    // The decoder reads `bytes` (or those runs of them) instead of the file.
    void decodeFrom(const QByteArray& bytes, std::vector<Span> spans = {});
    bool readFile(QByteArray& bytes);
    // What a read at `scaled` (empty: whole) takes, and the JPEG scale it decodes at.
    qint64 costAt(QSize full, QSize scaled) const;
    bool refuse(const QString& why) const;

    QString m_name;                      // empty when the picture came as bytes
    QByteArray m_bytes;                  // the bytes the decoder reads
    QBuffer m_buffer;                    // reads m_bytes
    std::unique_ptr<SpanDevice> m_spans; // reads runs of m_bytes, when set
    Plan m_plan;
    QSize m_pixels; // as admitted
    std::unique_ptr<BudgetShare> m_share;
};

// The memory the reads under way hold together, and the most they held since the last call
// of resetDecodePeak(): the guard's own accounting. Any thread.
qint64 decodeBytesInUse();
qint64 decodeBytesPeak();
void resetDecodePeak();

// Reads a picture from outside through Reader::admit(), turned by its orientation tag; null
// when refused or unreadable. Any thread.
QImage read(const QString& path);
QImage fromData(const QByteArray& bytes);

} // namespace platform::picture
