#pragma once

// Reads a QR code from a picture as a phone would (zbar).

#include <QByteArray>
#include <QImage>

#include <optional>
#include <vector>

#include <zbar.h>

namespace testsupport {

// The text of the QR code in a picture; nothing when there is none.
inline std::optional<QByteArray> decodeQr(const QImage& picture)
{
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    zbar::ImageScanner scanner;
    scanner.set_config(zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    std::vector<unsigned char> pixels;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        pixels.insert(pixels.end(), row, row + gray.width());
    }
    zbar::Image image(static_cast<unsigned>(gray.width()), static_cast<unsigned>(gray.height()),
                      "Y800", pixels.data(), pixels.size());
    if (scanner.scan(image) < 1)
        return std::nullopt;
    return QByteArray::fromStdString(image.symbol_begin()->get_data());
}

} // namespace testsupport
