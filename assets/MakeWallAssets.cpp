// Draws the 3D wall's default pictures: make_wall_assets <suite folder>
// images/Wall/background.jpg, pause.jpg and pause2.jpg (800 x 600, shown in turn while no
// folder is loaded) and ico.png; the video controls' pictures in images/Wall/video: the play
// and pause faces of the button (48 x 48, black transparent, each with a brighter one for the
// pointer over it) and the sliders' thumbs (pure red transparent).
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>

#include <cstdio>

namespace {

bool save(const QImage& image, const QString& path)
{
    if (image.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

QImage pausePicture(bool second)
{
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(400, 300, 420);
    glow.setColorAt(0, QColor(70, 20, 40));
    glow.setColorAt(1, QColor(10, 5, 10));
    p.fillRect(image.rect(), glow);
    // Two rings; the second picture moves the light to the other ring.
    for (int i = 0; i < 2; ++i) {
        const bool lit = (i == 1) == second;
        p.setPen(QPen(lit ? QColor(250, 210, 120) : QColor(150, 110, 80), lit ? 10 : 6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(340 + i * 120, 280), 110, 110);
    }
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(40);
    p.setFont(font);
    p.setPen(QColor(250, 230, 200));
    p.drawText(QRect(0, 440, 800, 80), Qt::AlignCenter, QStringLiteral("等待照片…"));
    return image;
}

// Faces never use pure black inside: the button keys black out.
QImage buttonFace(bool pause, bool hover)
{
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(hover ? QColor(250, 220, 150) : QColor(220, 180, 110));
    p.drawEllipse(QRectF(2, 2, 44, 44));
    p.setBrush(QColor(60, 30, 40));
    if (pause) {
        p.drawRoundedRect(QRectF(15, 13, 6, 22), 2, 2);
        p.drawRoundedRect(QRectF(27, 13, 6, 22), 2, 2);
    } else {
        p.drawPolygon(QPolygonF({QPointF(18, 12), QPointF(36, 24), QPointF(18, 36)}));
    }
    return image;
}

// Drawn without smoothing: a blend with the red key would leave a red fringe.
QImage thumb(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    QPainter p(&image);
    p.setPen(QColor(120, 80, 60));
    p.setBrush(QColor(250, 230, 200));
    p.drawRect(QRect(QPoint(1, 0), QSize(size.width() - 3, size.height() - 1)));
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_wall_assets <suite folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/images/Wall");
    if (!QDir().mkpath(dir))
        return 1;

    QImage background(1920, 1080, QImage::Format_RGB32);
    {
        QPainter p(&background);
        QLinearGradient g(0, 0, 0, 1080);
        g.setColorAt(0, QColor(24, 14, 30));
        g.setColorAt(1, QColor(8, 6, 12));
        p.fillRect(background.rect(), g);
    }
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(200, 60, 90));
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(6 + i * 18, 14 + (i % 2) * 6, 16, 36, 3, 3);
    }
    const bool ok = save(background, dir + QStringLiteral("/background.jpg")) &&
                    save(pausePicture(false), dir + QStringLiteral("/pause.jpg")) &&
                    save(pausePicture(true), dir + QStringLiteral("/pause2.jpg")) &&
                    save(icon, dir + QStringLiteral("/ico.png"));
    const QString video = dir + QStringLiteral("/video");
    const bool videoOk = QDir().mkpath(video) &&
                         save(buttonFace(false, false), video + QStringLiteral("/play.png")) &&
                         save(buttonFace(false, true), video + QStringLiteral("/play_hover.png")) &&
                         save(buttonFace(true, false), video + QStringLiteral("/pause.png")) &&
                         save(buttonFace(true, true), video + QStringLiteral("/pause_hover.png")) &&
                         save(thumb(QSize(10, 19)), video + QStringLiteral("/thumb.png")) &&
                         save(thumb(QSize(10, 10)), video + QStringLiteral("/volume_thumb.png"));
    return ok && videoOk ? 0 : 1;
}
