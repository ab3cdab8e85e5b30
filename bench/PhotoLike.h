#pragma once
// Pictures for the benchmarks that decode like real photos.

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>

namespace benchpictures {

// A camera-like picture: soft gradients, a few shapes and some grain, so encoded sizes and
// decoding times are those of real photos. The same seed gives the same picture.
inline QImage photoLike(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 90, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 140, 90));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(quint32(seed + 1));
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), 120 + random.bounded(100),
                                         80 + random.bounded(170), 200));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(random.bounded(size.width()), random.bounded(size.height())),
                            20 + random.bounded(260), 20 + random.bounded(200));
    }
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grain = int(random.bounded(17)) - 8;
            const QRgb p = line[x];
            line[x] =
                qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                     std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return image;
}

} // namespace benchpictures
