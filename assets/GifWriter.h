#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

// Writes an animated GIF89a file: one global palette of up to 256 colours, every frame a full
// LZW-coded picture of the logical screen with its own delay in hundredths of a second, and,
// for a looping animation, the NETSCAPE2.0 loop extension (loop for ever). Frames are mapped
// to the palette by nearest colour; alpha is ignored. One thread at a time.
class GifWriter {
public:
    enum class Loop { Once, Forever };

    GifWriter(QSize size, const QList<QRgb>& palette, Loop loop);

    // False (nothing added) when the frame's size differs from the logical screen.
    bool addFrame(const QImage& frame, int delayCs);
    int frameCount() const { return m_frames; }

    // The complete file: header, frames added so far, trailer.
    QByteArray data() const;
    bool save(const QString& path) const;

    // A palette of at most maxColours colours for the given pictures (median cut).
    static QList<QRgb> medianCutPalette(const std::vector<QImage>& pictures, int maxColours = 256);

    // The LZW code stream of one frame's colour indices, without the block framing.
    static QByteArray lzwEncode(const std::uint8_t* indices, std::size_t count, int minCodeSize);

private:
    std::uint8_t nearestIndex(QRgb colour);

    QSize m_size;
    QList<QRgb> m_palette;
    int m_tableBits = 1; // the global table holds 2^m_tableBits entries
    QByteArray m_head;
    QByteArray m_body;
    int m_frames = 0;
    std::vector<std::int16_t> m_nearest; // 18-bit colour -> palette index, -1 = not yet known
};
