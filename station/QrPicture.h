#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

// The QR code of a save: the upload name of the save time and a picture of the code whose
// text is prefix + name + suffix. Plain functions; any thread.
struct QrPicture {
    QString uploadName; // "M-D-H-M-S.jpg"
    QByteArray text;    // what was encoded
    QImage image;       // one pixel per module, 4-module white quiet zone; null on failure
    bool ok() const { return !image.isNull(); }
};

// The encoder's text: prefix + name + suffix as UTF-8, every byte from 0x80 up written as
// "%XX" so that a phone reads the address as it was typed.
QByteArray QrText(const QString& prefix, const QString& uploadName, const QString& suffix);

// Builds the code for a save. When the text does not fit a symbol the picture is null and
// the caller draws no code for this guest.
QrPicture MakeQrPicture(const QDateTime& saveTime, const QString& prefix, const QString& suffix);

// The rectangle of a picture that the code covers: its bottom-left 128 x 128 pixels.
QRect QrStampRect(const QSize& pictureSize);
// Draws `code` stretched (nearest pixel) into QrStampRect of `picture`; a null code draws
// nothing.
void StampQrPicture(QImage& picture, const QImage& code);
