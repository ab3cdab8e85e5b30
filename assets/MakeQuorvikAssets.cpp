// Makes the two-camera program's default pictures: the background and the snapshot,
// re-snapshot and microblog button faces.
// Usage: make_quorvik_assets <suite folder>

#include "Ornaments.h"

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
constexpr QSize kScreen(1920, 1080);
constexpr QSize kButton(109, 67);
const QColor kIvory(255, 248, 242);
const QColor kBlush(247, 221, 225);
const QColor kRose(201, 93, 108);
const QColor kRoseDeep(160, 62, 80);
const QColor kGold(201, 162, 74);
const QColor kSky(92, 142, 196);
const QColor kWhite(255, 255, 255);

QFont font(int pixelSize, bool bold = true)
{
    QFont f(kFontFamily);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// The screen behind the views: warm gradient, a gold frame, flowers in the corners and a
// greeting and a hint on each side (the views stand at the sides, the wall in the middle).
QImage background()
{
    QImage image(kScreen, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QRadialGradient g(kScreen.width() / 2.0, kScreen.height() / 2.0, kScreen.width() * 0.75);
    g.setColorAt(0, kIvory);
    g.setColorAt(1, kBlush);
    p.fillRect(image.rect(), g);
    p.setPen(QPen(kGold, 4));
    p.drawRect(QRectF(10, 10, kScreen.width() - 20, kScreen.height() - 20));

    const QPointF corners[] = {{70, 1010}, {1850, 1010}, {70, 70}, {1850, 70}};
    for (int i = 0; i < 4; ++i) {
        ornaments::flower(p, corners[i], 42, kRose.lighter(125), kGold, i * 20.0, 6, 0.32, 0.3);
        p.setPen(Qt::NoPen);
        p.setBrush(kRose);
        p.drawPath(ornaments::heart(corners[i] + QPointF(i % 2 ? -80 : 80, 0), 22));
    }

    const int side = 560; // each side area up to the wall's band
    const QRect sides[] = {QRect(0, 0, side, kScreen.height()),
                           QRect(kScreen.width() - side, 0, side, kScreen.height())};
    const QString greetings[] = {QStringLiteral("欢迎光临"), QStringLiteral("签到留念")};
    for (int i = 0; i < 2; ++i) {
        p.setFont(font(52));
        p.setPen(kRoseDeep);
        p.drawText(QRect(sides[i].left(), 40, side, 100), Qt::AlignCenter, greetings[i]);
        p.setFont(font(28, false));
        p.setPen(kRose.darker(120));
        p.drawText(QRect(sides[i].left(), 660, side, 120), Qt::AlignCenter | Qt::TextWordWrap,
                   QStringLiteral("点“拍照”，倒数五秒后定格\n把照片拖出画面，就签到上墙了"));
    }
    return image;
}

// A rounded face with a caption. Black is the key colour of the faces: the corners are black
// so the background shows there, and nothing inside is black.
QImage face(const QString& caption, QColor top, QColor bottom)
{
    QImage image(kButton, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(2, 2, kButton.width() - 4, kButton.height() - 4), 18, 18);
    QLinearGradient g(0, 0, 0, kButton.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillPath(path, g);
    p.setPen(QPen(kGold, 2));
    p.drawPath(path);
    p.setFont(font(26));
    p.setPen(kWhite);
    p.drawText(image.rect(), Qt::AlignCenter, caption);
    p.end();
    // Antialiased edges blend towards black; lift them off the key colour.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] != qRgb(0, 0, 0) && qGray(row[x]) < 8)
                row[x] = qRgb(8, 8, 8);
        }
    }
    return image;
}

bool save(const QImage& image, const QString& path, const char* format)
{
    if (image.convertToFormat(QImage::Format_RGB888).save(path, format, 92))
        return true;
    std::fprintf(stderr, "make_quorvik_assets: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_quorvik_assets <suite folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/images/Quorvik/");
    if (!QDir().mkpath(dir))
        return 1;
    bool ok = save(background(), dir + QStringLiteral("Background.jpg"), "JPG");
    ok &= save(face(QStringLiteral("拍照"), kRose, kRoseDeep), dir + QStringLiteral("Snapshot.png"),
               "PNG");
    ok &= save(face(QStringLiteral("重拍"), kGold, kGold.darker(130)),
               dir + QStringLiteral("ReSnapshot.png"), "PNG");
    ok &= save(face(QStringLiteral("微博"), kSky, kSky.darker(130)),
               dir + QStringLiteral("Wblog.png"), "PNG");
    return ok ? 0 : 1;
}
