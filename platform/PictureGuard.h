#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QString>

namespace platform::picture {

// Pictures that arrive from folders and client stations are outside input: a forged header
// or chunk can make an image reader allocate gigabytes and work for seconds. Every such
// picture is checked here before it is decoded.

// The most pixels of a picture any program decodes (8192 x 8192), and Qt's image allocation
// limit that lets exactly such a picture decode at 32 bits per pixel.
constexpr qint64 kMaxPixels = 8192LL * 8192LL;
constexpr int kAllocationLimitMb = int(kMaxPixels * 4 / (1024 * 1024));

// Sets Qt's image allocation limit for the process. Called at every program's start.
void setDecodeLimits();

// A reader of a picture from outside. admit() decides whether it may be decoded and hands
// the decoder only what draws its pixels: a PNG without its text, colour-profile and other
// ancillary chunks (those Qt would inflate or keep), a JPEG without its comments and its
// metadata segments but the first Exif one (orientation). Use it as a QImageReader once
// admit() said yes. Any thread; one thread at a time.
class Reader : public QImageReader {
public:
    explicit Reader(const QString& path);
    explicit Reader(const QByteArray& bytes);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // True when the picture may be decoded. Refuses (and says why in a warning) anything but
    // a PNG, JPEG, BMP or GIF; a PNG chunk or JPEG segment that runs past the end of the file;
    // PNG image data that inflates past what its rows need; a picture of more than kMaxPixels
    // pixels. False without a warning when the source cannot be read at all. Call it once,
    // before size() or read(); options set before (auto-transform, scaled size) are kept.
    bool admit();

private:
    QString describe() const;
    // The decoder reads `bytes` instead of the file.
    void decodeFrom(const QByteArray& bytes);

    QString m_name;     // empty when the picture came as bytes
    QByteArray m_bytes; // the bytes the decoder reads, when not the file
    QBuffer m_buffer;   // reads m_bytes
};

// Reads a picture from outside through Reader::admit(), turned by its orientation tag; null
// when refused or unreadable. Any thread.
QImage read(const QString& path);
QImage fromData(const QByteArray& bytes);

} // namespace platform::picture
