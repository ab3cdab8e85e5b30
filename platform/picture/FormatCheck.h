#pragma once

#include "PictureGuard.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <vector>

namespace platform::picture {

const inline QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

// A run of a picture's bytes.
struct Span {
    qint64 at;
    qint64 bytes;
};

// What the check of a picture's bytes found.
struct FormatCheck {
    QString problem;    // refused when not empty
    QByteArray format;  // the decoder to use
    QByteArray cleaned; // what the decoder reads instead of the source, when not empty
    // The runs of the source the decoder reads, in order, when not empty and not the whole
    // source.
    std::vector<Span> spans;
    QSize pixels; // when the header tells them and Qt's reader may not
    Reader::Plan plan;
};

inline quint16 le16(const uchar* p)
{
    return qFromLittleEndian<quint16>(p);
}

inline quint32 be32(const uchar* p)
{
    return qFromBigEndian<quint32>(p);
}

QString tooManyPixels(quint64 width, quint64 height);

// The checks of each format, on the whole file's bytes, and the one that picks among them.
FormatCheck inspectPng(const uchar* data, qint64 size);
FormatCheck inspectJpeg(const uchar* data, qint64 size);
FormatCheck inspectGif(const uchar* data, qint64 size);
FormatCheck inspectBmp(const uchar* data, qint64 size);
FormatCheck inspect(const uchar* data, qint64 size);

} // namespace platform::picture
