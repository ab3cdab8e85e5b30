/*
 * Makes the QR code of a save and draws it into the corner of the guest's picture. MakeQrPicture
 * derives the name from the save time, lets QrText build the address, and turns the encoder's
 * modules into a small image; StampQrPicture later scales that image up.
 */
#include "QrPicture.h"

#include "CQrEncoder.h"
#include "StorageTree.h"

#include <QPainter>

#include <memory>

namespace {
constexpr int kQuietModules = 4;
constexpr int kStampSide = 128;
} // namespace

QByteArray QrText(const QString& prefix, const QString& uploadName, const QString& suffix)
{
    // Bytes from 0x80 up would be taken as Kanji pairs by the encoder and garble the address.
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray raw = (prefix + uploadName + suffix).toUtf8();
    QByteArray out;
    out.reserve(raw.size());
    for (const char ch : raw) {
        // Where char is signed, a byte such as 0xE7 would be negative and pass the test below as
        // ASCII. Unsigned, it becomes "%E7": the high half 14 picks 'E', the low half '7'.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x80) {
            out += ch;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

QrPicture MakeQrPicture(const QDateTime& saveTime, const QString& prefix, const QString& suffix)
{
    QrPicture result;
    result.uploadName = storage::uploadName(saveTime);
    result.text = QrText(prefix, result.uploadName, suffix);
    const auto encoder = std::make_unique<CQrEncoder>();
    // On failure the name and text are already filled in; only the image stays null.
    if (!encoder->EncodeData(result.text.constData()))
        return result;
    const int side = encoder->symbolSide();
    QImage image(side + 2 * kQuietModules, side + 2 * kQuietModules, QImage::Format_Mono);
    // Index 0 is white and 1 is black, so fill(0) also paints the quiet zone. A symbol of 21
    // modules gives an image 29 pixels wide.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (encoder->isDark(x, y))
                image.setPixel(x + kQuietModules, y + kQuietModules, 1);
        }
    }
    result.image = image;
    return result;
}

QRect QrStampRect(const QSize& pictureSize)
{
    return QRect(0, pictureSize.height() - kStampSide, kStampSide, kStampSide);
}

void StampQrPicture(QImage& picture, const QImage& code)
{
    if (code.isNull() || picture.isNull())
        return;
    QPainter painter(&picture);
    // Smoothing would blur the module edges into grey.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QrStampRect(picture.size()), code);
}
