// Draws the registration utility's icon: make_kobrel_assets <suite folder>
// images/Kobrel/ico.png, 64 x 64: a camera with a plug below it.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

QImage icon()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and whatever is not painted over must end up
    // transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Camera body with its viewfinder bump.
    QLinearGradient body(0, 10, 0, 44);
    body.setColorAt(0, QColor(80, 110, 160));
    body.setColorAt(1, QColor(35, 55, 95));
    p.setPen(QPen(QColor(20, 30, 55), 2));
    p.setBrush(body);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(5, 14, 54, 30), 5, 5);
    outline.addRoundedRect(QRectF(20, 8, 18, 9), 2, 2);
    // The bump overlaps the body by 3 pixels. simplified merges the two shapes; without it the pen
    // would draw their edges across the overlap, and the path's odd-even fill would leave it
    // empty.
    p.drawPath(outline.simplified());

    // Lens.
    p.setBrush(QColor(230, 235, 245));
    // Still uses the body's outline pen, which gives the lens its dark rim.
    p.drawEllipse(QPointF(32, 29), 11, 11);
    p.setBrush(QColor(40, 60, 100));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(32, 29), 6.5, 6.5);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(29.5, 26.5), 2, 2);

    // Flash.
    p.setBrush(QColor(250, 200, 80));
    p.drawRect(QRectF(47, 18, 7, 4));

    // Plug below: cable, head and two pins.
    p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
    // Ends one pixel inside the plug's head, which is painted next and hides the joint.
    p.drawLine(QPointF(32, 44), QPointF(32, 50));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 160, 90));
    p.drawRoundedRect(QRectF(24, 49, 16, 8), 2, 2);
    p.setBrush(QColor(190, 190, 190));
    // The pins end at 63, just inside the 64-pixel image, and sit evenly on both sides of the
    // cable at x = 32.
    p.drawRect(QRectF(27, 57, 3, 6));
    p.drawRect(QRectF(34, 57, 3, 6));
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_kobrel_assets <suite folder>\n");
        return 2;
    }
    // Must precede the application object, which picks its platform when created.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/images/Kobrel");
    if (!QDir().mkpath(dir))
        return 1;
    const QString file = dir + QStringLiteral("/ico.png");
    if (!icon().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}
