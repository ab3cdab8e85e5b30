// Makes the video loop's pictures: the frame around the video (a 1920x1080 picture whose fully
// transparent hole shows the video) and the face of its exit button.
// Usage: make_video_assets <suite folder>

#include "Ornaments.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

using namespace ornaments;

constexpr QSize kFrame(1920, 1080);
// 16:9 once the loop stretches the frame over a 1920x1080 screen's frame area (1918x1018), and
// far enough from the sides that the player's margins stay under the frame there.
const QRectF kHole(260, 106, 1400, 836);
constexpr QSize kExitFace(196, 120);

void scatter(QPainter& g, const QRectF& area, const QPainterPath& keepOut, int count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const QColor colours[] = {kRoseLight, kGoldLight, QColor(240, 180, 190)};
    for (int i = 0; i < count; ++i) {
        const QPointF p(area.left() + unit(rng) * area.width(),
                        area.top() + unit(rng) * area.height());
        const double size = 14 + unit(rng) * 20;
        if (keepOut.intersects(QRectF(p.x() - size, p.y() - size, 2 * size, 2 * size)))
            continue;
        QColor c = colours[i % 3];
        c.setAlpha(int(120 + 100 * unit(rng)));
        if (i % 2 == 0) {
            g.setPen(Qt::NoPen);
            g.setBrush(c);
            g.drawPath(ornaments::heart(p, size));
        } else {
            ornaments::flower(g, p, size, c, kGoldLight, unit(rng) * 72, 5, 0.34, 0.24);
        }
    }
}

QImage videoFrame()
{
    QImage img(kFrame, QImage::Format_ARGB32_Premultiplied);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    QRadialGradient fill(QPointF(kFrame.width() / 2.0, kFrame.height() / 2.0),
                         kFrame.width() * 0.62);
    fill.setColorAt(0, kIvory);
    fill.setColorAt(1, kBlush);
    g.fillRect(img.rect(), fill);

    QPainterPath hole;
    hole.addRoundedRect(kHole, 28, 28);
    const QPainterPath mat = [] {
        QPainterPath p;
        p.addRoundedRect(kHole.adjusted(-26, -26, 26, 26), 40, 40);
        return p;
    }();
    scatter(g, QRectF(img.rect()), mat, 180, 7);

    // A white mat with a gold double line around the picture.
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 253, 250));
    g.drawPath(mat);
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(kGold, 5));
    g.drawRoundedRect(kHole.adjusted(-14, -14, 14, 14), 34, 34);
    g.setPen(QPen(kGoldLight, 2));
    g.drawRoundedRect(kHole.adjusted(-22, -22, 22, 22), 38, 38);

    // Roses at the corners of the mat.
    const QPointF corners[] = {
        kHole.topLeft() + QPointF(-18, -18), kHole.topRight() + QPointF(18, -18),
        kHole.bottomLeft() + QPointF(-18, 18), kHole.bottomRight() + QPointF(18, 18)};
    for (const QPointF& c : corners) {
        ornaments::flower(g, c, 34, kRoseLight, kGoldLight, 12, 6, 0.36, 0.26);
        ornaments::flower(g, c, 20, kRose, kGold, 40, 5, 0.34, 0.3);
    }

    // A caption in the band under the picture.
    const QRectF band(0, kHole.bottom() + 34, kFrame.width(),
                      kFrame.height() - kHole.bottom() - 40);
    g.setFont(font(44, true));
    g.setPen(QColor(240, 200, 200));
    g.drawText(band.translated(2, 2), Qt::AlignCenter, QStringLiteral("爱 的 影 像"));
    g.setPen(kRoseDeep);
    g.drawText(band, Qt::AlignCenter, QStringLiteral("爱 的 影 像"));

    // The hole: fully transparent, so the video shows through.
    g.setCompositionMode(QPainter::CompositionMode_Clear);
    g.setRenderHint(QPainter::Antialiasing, false);
    g.fillPath(hole, Qt::transparent);
    g.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// No black in a button face: the buttons draw black as transparent.
QImage exitFace()
{
    QImage img(kExitFace, QImage::Format_RGB32);
    img.fill(kIvory);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    const QRectF face = QRectF(img.rect()).adjusted(3, 3, -3, -3);
    QPainterPath shape;
    shape.addRoundedRect(face, 22, 22);
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    fill.setColorAt(0, QColor(236, 150, 162));
    fill.setColorAt(1, QColor(196, 88, 104));
    g.setPen(QPen(kGoldLight, 3));
    g.setBrush(fill);
    g.drawPath(shape);
    // An arrow back, then the caption.
    QPen arrow(kWhite, 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    g.setPen(arrow);
    g.drawLine(QPointF(70, 60), QPointF(28, 60));
    g.drawPolyline(QPolygonF({QPointF(46, 42), QPointF(28, 60), QPointF(46, 78)}));
    g.setFont(font(40, true));
    g.setPen(QColor(140, 50, 66));
    g.drawText(QRectF(80, 2, 112, 120), Qt::AlignCenter, QStringLiteral("退出"));
    g.setPen(kWhite);
    g.drawText(QRectF(78, 0, 112, 120), Qt::AlignCenter, QStringLiteral("退出"));
    g.end();
    return img;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_video_assets <suite folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!QFontDatabase::families().contains(kFontFamily)) {
        std::fprintf(stderr,
                     "make_video_assets: the font \"%s\" is missing (Debian fonts-noto-cjk)\n",
                     qPrintable(kFontFamily));
        return 1;
    }
    const QString folder =
        QString::fromLocal8Bit(argv[1]) + QStringLiteral("/images/wedding/vedio/");
    QDir().mkpath(folder);
    bool ok = videoFrame().save(folder + QStringLiteral("vediotemplate.png"));
    ok = exitFace().save(folder + QStringLiteral("return.jpg"), nullptr, 92) && ok;
    if (!ok)
        std::fprintf(stderr, "make_video_assets: could not write into %s\n", qPrintable(folder));
    return ok ? 0 : 1;
}
