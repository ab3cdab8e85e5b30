// Makes the print wall's default skins: top bar, background, the page and close buttons and
// the preview's background and buttons.
// Usage: make_gallery_assets <suite folder>

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>

namespace {

const QString kFontFamily = QStringLiteral("Noto Sans CJK SC");
const QColor kIvory(255, 248, 242);
const QColor kBlush(247, 221, 225);
const QColor kRose(201, 93, 108);
const QColor kRoseDeep(160, 62, 80);
const QColor kGold(201, 162, 74);
const QColor kWhite(255, 255, 255);

QImage topBar()
{
    QImage image(1920, 100, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 100);
    g.setColorAt(0, kRose);
    g.setColorAt(1, kRoseDeep);
    p.fillRect(image.rect(), g);
    p.fillRect(0, 96, 1920, 4, kGold);
    return image;
}

QImage background(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // With a radius of 0.7 widths, the corners of a 1920 x 1080 picture lie at about 0.82 of the
    // way out, so they stop short of full blush.
    QRadialGradient g(size.width() / 2.0, size.height() / 2.0, size.width() * 0.7);
    g.setColorAt(0, kIvory);
    g.setColorAt(1, kBlush);
    p.fillRect(image.rect(), g);
    // A thin gold frame keeps the wall from looking unfinished at its edges.
    p.setPen(QPen(kGold, 3));
    // The half pixel makes the 3-pixel pen cover pixels 11 to 13 exactly, which keeps the line
    // sharp under antialiasing.
    p.drawRect(QRectF(12.5, 12.5, size.width() - 25, size.height() - 25));
    return image;
}

// A rounded button face with a label; the corners are the bar's colour so no keying is needed.
QImage button(const QString& label, QColor corner, QSize size = QSize(160, 60))
{
    QImage image(size, QImage::Format_RGB32);
    // The rounded path leaves the corners uncovered and a new QImage holds undefined pixels, so
    // the whole image is filled first.
    image.fill(corner);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by 2 because half of the 2-pixel outline falls outside the path and would otherwise
    // touch the image's edge.
    path.addRoundedRect(QRectF(2, 2, size.width() - 4, size.height() - 4), 18, 18);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, kWhite);
    g.setColorAt(1, kIvory);
    p.fillPath(path, g);
    p.setPen(QPen(kGold, 2));
    p.drawPath(path);
    QFont f(kFontFamily);
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kRoseDeep);
    p.drawText(image.rect(), Qt::AlignCenter, label);
    return image;
}

// The 92 is the quality used for the JPEG files. A failure is reported here with its path, so main
// only has to collect the results.
bool save(const QImage& image, const QString& path, const char* format)
{
    if (image.convertToFormat(QImage::Format_RGB888).save(path, format, 92))
        return true;
    std::fprintf(stderr, "make_gallery_assets: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_gallery_assets <suite folder>\n");
        return 2;
    }
    // Has to be set before the application object is created, which reads it. That object must in
    // turn exist before button draws its text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/images/Dunmere/");
    if (!QDir().mkpath(dir))
        return 1;
    // One flat rose replaces the bar's gradient at the corners of the first three buttons. The
    // last two take kBlush, the outer colour of the backgrounds.
    const QColor bar = kRose.darker(110);
    bool ok = save(topBar(), dir + QStringLiteral("topbar.jpg"), "JPG");
    // Each save runs even when an earlier one failed, so a single run names every file that could
    // not be written.
    ok &= save(background(QSize(1920, 980)), dir + QStringLiteral("background.jpg"), "JPG");
    ok &= save(background(QSize(1920, 1080)), dir + QStringLiteral("bkPhoto.jpg"), "JPG");
    ok &= save(button(QStringLiteral("上一页"), bar), dir + QStringLiteral("last.bmp"), "BMP");
    ok &= save(button(QStringLiteral("下一页"), bar), dir + QStringLiteral("next.bmp"), "BMP");
    ok &= save(button(QStringLiteral("返回"), bar), dir + QStringLiteral("back.bmp"), "BMP");
    ok &= save(button(QStringLiteral("打印"), kBlush), dir + QStringLiteral("print.bmp"), "BMP");
    ok &= save(button(QStringLiteral("返回"), kBlush), dir + QStringLiteral("return.bmp"), "BMP");
    return ok ? 0 : 1;
}
