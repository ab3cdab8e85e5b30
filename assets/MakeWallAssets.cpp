// Draws the 3D wall's default pictures: make_wall_assets <suite folder>
// images/Wall/background.jpg, pause.jpg and pause2.jpg (800 x 600, shown in turn while no
// folder is loaded) and ico.png (the play symbol of the video thumbnails); the video controls'
// pictures in images/Wall/video: the play and pause faces of the button (48 x 48, black
// transparent, each with a brighter one for the pointer over it) and the sliders' thumbs (pure
// red transparent); the writing toolbar's skins in images/3D, blank writing pages in
// 3Dtemplatebk and the save chime Sound/3Dsave.wav.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>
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

// The play symbol of a video thumbnail: a white triangle in a white ring on a dark disc, big
// enough to read on the wall, where a 960-pixel thumbnail shows about 400 pixels wide.
QImage playIcon()
{
    QImage icon(QSize(160, 160), QImage::Format_ARGB32);
    const qreal side = icon.width();
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, side * 0.055));
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawEllipse(QRectF(side * 0.07, side * 0.07, side * 0.86, side * 0.86));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(side * 0.375, side * 0.28), QPointF(side * 0.74, side * 0.5),
                             QPointF(side * 0.375, side * 0.72)}));
    return icon;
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

// A toolbar skin: a dark tile with a pale sign (black is the keyed-out colour).
QImage skin(const QString& sign, QColor colour)
{
    QImage image(96, 84, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), QColor(40, 30, 50));
    p.setBrush(colour);
    p.setPen(QPen(QColor(250, 240, 230), 3));
    p.drawRoundedRect(QRectF(6, 6, 84, 72), 14, 14);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(30);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, sign);
    return image;
}

// A blank writing page: paper with a thin ornamental border.
QImage blankPage(QColor paper, QColor ink)
{
    QImage image(1440, 810, QImage::Format_RGB32);
    image.fill(paper);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 6));
    p.drawRoundedRect(QRectF(30, 30, 1380, 750), 40, 40);
    return image;
}

// 0.3 s of a soft two-tone chime, 16-bit mono PCM at 16 kHz.
bool writeChime(const QString& path)
{
    const int rate = 16000, samples = rate * 3 / 10;
    QByteArray pcm;
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        const double tone = i < samples / 2 ? 880.0 : 1320.0;
        const double v = 0.3 * std::sin(2 * M_PI * tone * t) * (1.0 - double(i) / samples);
        const qint16 s = qint16(v * 32767);
        pcm.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
    }
    auto u32 = [](quint32 v) {
        return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24);
    };
    auto u16 = [](quint16 v) { return QByteArray(1, char(v)) + char(v >> 8); };
    const QByteArray header = "RIFF" + u32(36 + quint32(pcm.size())) + "WAVEfmt " + u32(16) +
                              u16(1) + u16(1) + u32(rate) + u32(rate * 2) + u16(2) + u16(16) +
                              "data" + u32(quint32(pcm.size()));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(header + pcm) == header.size() + pcm.size();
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
    const QImage icon = playIcon();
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
    if (!videoOk)
        return 1;
    if (!ok)
        return 1;

    const QString suite = QString::fromLocal8Bit(argv[1]);
    const QString skins = suite + QStringLiteral("/images/3D");
    const QString pages = suite + QStringLiteral("/3Dtemplatebk");
    const QString sounds = suite + QStringLiteral("/Sound");
    if (!QDir().mkpath(skins) || !QDir().mkpath(pages) || !QDir().mkpath(sounds))
        return 1;
    const struct {
        const char* file;
        const char* sign;
        QColor colour;
    } tiles[] = {
        {"3DClose", "退出", QColor(170, 50, 60)}, {"ppt", "▶", QColor(60, 120, 90)},
        {"pptstop", "■", QColor(60, 120, 90)},    {"Del", "删", QColor(150, 60, 60)},
        {"brush", "毛笔", QColor(80, 70, 130)},   {"Pen", "画笔", QColor(80, 70, 130)},
        {"reSign", "重签", QColor(90, 90, 90)},   {"save", "保存", QColor(50, 110, 150)},
        {"eraser", "橡皮", QColor(120, 100, 70)}, {"mail", "邮件", QColor(60, 100, 130)},
        {"print", "打印", QColor(60, 100, 130)},  {"record", "录音", QColor(130, 60, 90)},
        {"recording", "●", QColor(200, 40, 40)},  {"pencolor", "颜色", QColor(150, 120, 40)},
        {"New", "新建", QColor(60, 120, 90)},
    };
    bool all = true;
    for (const auto& t : tiles)
        all = save(skin(QString::fromUtf8(t.sign), t.colour),
                   skins + QLatin1Char('/') + QLatin1String(t.file) + QStringLiteral(".jpg")) &&
              all;
    all = save(blankPage(QColor(252, 246, 232), QColor(190, 150, 90)),
               pages + QStringLiteral("/rose.jpg")) &&
          save(blankPage(QColor(240, 246, 252), QColor(110, 140, 190)),
               pages + QStringLiteral("/lily.jpg")) &&
          writeChime(sounds + QStringLiteral("/3Dsave.wav")) && all;
    return all ? 0 : 1;
}
