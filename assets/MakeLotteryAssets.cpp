// Makes the lottery window's pictures and sounds: the button faces and the column background
// (images/wedding/LotWindow), the picture area's background (images/wedding/start.jpg), and
// Sound/beginlot.wav (a drum roll while the draw rolls) and Sound/stoplot.wav (a fanfare).
// Usage: make_lottery_assets <suite folder>

#include "Ornaments.h"
#include "Sound.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
const QString kFamily = QStringLiteral("Noto Sans CJK SC");

// Twice the size the window shows them at on a 1920 x 1080 screen, scaled down there.
constexpr QSize kFace(196, 124);
constexpr QSize kColumn(248, 1080);
// 1796 is the screen's 1920 less 124, the width of the column once it is halved.
constexpr QSize kArea(1796, 1080);

const QColor kIvory(255, 250, 244);
const QColor kBlush(250, 230, 228);
const QColor kGold(214, 170, 70);
const QColor kGoldLight(246, 218, 140);
const QColor kCrimson(176, 24, 36);
const QColor kWine(96, 0, 12);

QFont fontOf(double px, bool bold)
{
    QFont f(kFamily);
    f.setPixelSize(int(std::lround(px)));
    f.setWeight(bold ? QFont::Black : QFont::Medium);
    return f;
}

// Shrinks the font one pixel at a time until the text fits the width of the box or 8 pixels are
// reached; the height is not checked. The shadow goes first so that the text covers it, and its
// offset follows the final size, about 3 pixels at 40.
void caption(QPainter& g, const QRectF& box, const QString& text, double maxPx, QColor colour,
             QColor shadow)
{
    double px = maxPx;
    while (px > 8 && QFontMetricsF(fontOf(px, true)).horizontalAdvance(text) > box.width())
        px -= 1;
    g.setFont(fontOf(px, true));
    g.setPen(shadow);
    g.drawText(box.translated(0, px / 14), Qt::AlignCenter, text);
    g.setPen(colour);
    g.drawText(box, Qt::AlignCenter, text);
}

enum class Glyph { Play, Stop, Undo, Photos, Back };

// White strokes in a square box.
void glyph(QPainter& g, Glyph which, const QRectF& b)
{
    // Widths and positions are all fractions of the box, so a glyph scales with it: a 54-pixel box
    // gives strokes of about 6 pixels. The pen and brush are left changed for the caller.
    QPen pen(Qt::white, b.width() * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    const double x = b.x(), y = b.y(), s = b.width();
    switch (which) {
    case Glyph::Play: {
        QPainterPath p;
        p.moveTo(x + s * 0.28, y + s * 0.18);
        p.lineTo(x + s * 0.84, y + s * 0.5);
        p.lineTo(x + s * 0.28, y + s * 0.82);
        p.closeSubpath();
        g.setBrush(Qt::white);
        g.drawPath(p);
        break;
    }
    case Glyph::Stop:
        g.setBrush(Qt::white);
        g.drawRoundedRect(QRectF(x + s * 0.22, y + s * 0.22, s * 0.56, s * 0.56), s * 0.08,
                          s * 0.08);
        break;
    case Glyph::Undo: {
        const QRectF arc(x + s * 0.2, y + s * 0.22, s * 0.62, s * 0.62);
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
        // at 100 degrees and sweeping 280 clockwise leaves a gap at the upper left, where the
        // arrowhead is drawn.
        g.drawArc(arc, 100 * 16, -280 * 16);
        QPainterPath head;
        const QPointF tip(x + s * 0.2, y + s * 0.34);
        head.moveTo(tip + QPointF(s * 0.2, -s * 0.1));
        head.lineTo(tip);
        head.lineTo(tip + QPointF(s * 0.16, s * 0.16));
        g.drawPath(head);
        break;
    }
    case Glyph::Photos:
        // Neither sheet is filled, so the outline of the rear one shows through the front one.
        g.drawRoundedRect(QRectF(x + s * 0.22, y + s * 0.14, s * 0.62, s * 0.5), s * 0.05,
                          s * 0.05);
        g.drawRoundedRect(QRectF(x + s * 0.12, y + s * 0.3, s * 0.62, s * 0.5), s * 0.05, s * 0.05);
        // The two lines make a peak inside the front sheet, to suggest a picture.
        g.drawLine(QPointF(x + s * 0.2, y + s * 0.72), QPointF(x + s * 0.38, y + s * 0.52));
        g.drawLine(QPointF(x + s * 0.38, y + s * 0.52), QPointF(x + s * 0.66, y + s * 0.74));
        break;
    case Glyph::Back: {
        g.drawLine(QPointF(x + s * 0.18, y + s * 0.5), QPointF(x + s * 0.84, y + s * 0.5));
        QPainterPath head;
        head.moveTo(x + s * 0.44, y + s * 0.22);
        head.lineTo(x + s * 0.16, y + s * 0.5);
        head.lineTo(x + s * 0.44, y + s * 0.78);
        g.drawPath(head);
        break;
    }
    }
}

// The buttons take black as their transparent colour, so no face holds it; the corners show
// the column's ivory.
QImage face(const QString& text, Glyph which, QColor top, QColor bottom)
{
    QImage img(kFace, QImage::Format_RGB32);
    img.fill(kIvory);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    // The bottom margin is wider than the others so that the shadow, moved down by 3, still ends
    // inside the image.
    const QRectF body = QRectF(img.rect()).adjusted(4, 4, -4, -6);
    QPainterPath shape;
    shape.addRoundedRect(body, 22, 22);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(120, 60, 60, 70));
    g.drawPath(shape.translated(0, 3));
    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    g.setBrush(fill);
    g.drawPath(shape);
    g.save();
    // The gloss is a plain rectangle, so the clip is what rounds its upper corners. restore drops
    // the clip before the border is drawn, or the outer half of its pen would be cut away.
    g.setClipPath(shape);
    QLinearGradient gloss(body.topLeft(), QPointF(body.left(), body.center().y()));
    gloss.setColorAt(0, QColor(255, 255, 255, 110));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    g.setBrush(gloss);
    g.drawRect(QRectF(body.left(), body.top(), body.width(), body.height() / 2));
    g.restore();
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(kGoldLight, 3));
    g.drawPath(shape);

    const double side = 54;
    // The icon takes x 20 to 74 and the caption 76 to 184, inside the body's right edge at 192.
    // Both boxes are centred on y = 60.
    glyph(g, which, QRectF(20, (kFace.height() - side) / 2 - 2, side, side));
    // Two full-width characters at 40 pixels need about 80 of the 108 available, so the labels
    // used here keep the full size.
    caption(g, QRectF(side + 22, 10, kFace.width() - side - 34, kFace.height() - 24), text, 40,
            Qt::white, bottom.darker(160));
    g.end();
    return img;
}

// Scatters hearts and stars with their centres inside area; a shape near the edge can reach beyond
// it. The seed fixes the random sequence, so a change in the draws changes the pattern.
void sparkles(QPainter& g, const QRectF& area, int count, unsigned seed, QColor colour,
              double maxSize)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    g.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QPointF c(area.left() + unit(rng) * area.width(),
                        area.top() + unit(rng) * area.height());
        // Sizes run from 0.3 to 1.0 of maxSize and the alpha below from 90 to 229, which gives an
        // impression of depth.
        const double r = maxSize * (0.3 + 0.7 * unit(rng));
        QColor tint = colour;
        tint.setAlpha(int(90 + 140 * unit(rng)));
        g.setBrush(tint);
        // One shape in three is a heart: 9 of the column's 26, 30 of the area's 90.
        if (i % 3 == 0) {
            g.drawPath(ornaments::heart(c, r * 1.6));
        } else {
            // A four-pointed star.
            QPainterPath star;
            // Eight points 45 degrees apart, alternating between the full radius and 0.28 of it,
            // give four tips with notches between them.
            for (int k = 0; k < 8; ++k) {
                const double a = k * kPi / 4;
                const double len = k % 2 == 0 ? r : r * 0.28;
                const QPointF p = c + QPointF(std::cos(a) * len, std::sin(a) * len);
                if (k == 0)
                    star.moveTo(p);
                else
                    star.lineTo(p);
            }
            star.closeSubpath();
            g.drawPath(star);
        }
    }
}

QImage column()
{
    QImage img(kColumn, QImage::Format_RGB32);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, img.height());
    fill.setColorAt(0, kIvory);
    fill.setColorAt(1, kBlush);
    g.fillRect(img.rect(), fill);
    // Keeps to the lower part, y 560 to 1060, and starts at x = 16 to the right of the gold lines.
    // A shape that reaches further left is covered by the lines, which are drawn last.
    sparkles(g, QRectF(16, 560, img.width() - 24, img.height() - 580), 26, 7, QColor(226, 150, 150),
             14);
    for (int i = 0; i < 3; ++i) {
        QColor petal(232, 142, 154, 120);
        // The centres climb to the right: (62, 1020), (124, 980) and (186, 940).
        ornaments::flower(g, QPointF(img.width() * (0.25 + 0.25 * i), img.height() - 60 - 40 * i),
                          22, petal, kGoldLight, 15.0 * i, 5, 0.34, 0.24);
    }
    // A 5-pixel pen centred on 2.5 covers exactly the five leftmost columns.
    g.setPen(QPen(kGold, 5));
    g.drawLine(QPointF(2.5, 0), QPointF(2.5, img.height()));
    g.setPen(QPen(kGoldLight, 2));
    g.drawLine(QPointF(11, 0), QPointF(11, img.height()));
    g.end();
    return img;
}

// A ball of the draw drum with its number.
void ball(QPainter& g, QPointF c, double r, QColor colour, int number)
{
    // The gradient's centre sits to the upper left of the ball's, like a light from there. The far
    // rim is 1.53 radii away from it, beyond the gradient's 1.3, so the lower right reaches the
    // darkest colour.
    QRadialGradient shade(c - QPointF(r * 0.35, r * 0.4), r * 1.3);
    shade.setColorAt(0, colour.lighter(170));
    shade.setColorAt(0.5, colour);
    shade.setColorAt(1, colour.darker(170));
    g.setPen(QPen(kGoldLight, 3));
    g.setBrush(shade);
    g.drawEllipse(c, r, r);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 255, 255, 235));
    g.drawEllipse(c, r * 0.5, r * 0.5);
    g.setPen(colour.darker(150));
    g.setFont(fontOf(r * 0.6, true));
    // The text box spans the whole ball, which centres the number on c and so inside the white
    // disc.
    g.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter,
               QString::number(number));
}

QImage area()
{
    QImage img(kArea, QImage::Format_RGB32);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    const double w = img.width(), h = img.height();
    // The rays below start from this same point, so the two must be moved together.
    QRadialGradient fill(QPointF(w / 2, h * 0.42), w * 0.62);
    fill.setColorAt(0, QColor(206, 40, 48));
    fill.setColorAt(0.55, kCrimson);
    fill.setColorAt(1, kWine);
    g.fillRect(img.rect(), fill);

    // Rays behind the title.
    g.save();
    g.translate(w / 2, h * 0.42);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(255, 220, 140, 22));
    // Steps of two leave every other 15-degree sector empty, which makes 12 rays.
    for (int i = 0; i < 24; i += 2) {
        QPainterPath ray;
        ray.moveTo(0, 0);
        // The radius is the full width, 1796, while the farthest corner is about 1095 away, so the
        // rays run past every edge.
        ray.arcTo(QRectF(-w, -w, 2 * w, 2 * w), i * 15.0, 15.0);
        ray.closeSubpath();
        g.drawPath(ray);
    }
    g.restore();

    // Painted before the border, balls and captions, which therefore cover any sparkle beneath
    // them.
    sparkles(g, QRectF(40, 40, w - 80, h - 80), 90, 17, kGoldLight, 16);

    const double margin = 46;
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(kGold, 8));
    g.drawRoundedRect(QRectF(margin, margin, w - 2 * margin, h - 2 * margin), 40, 40);
    g.setPen(QPen(kGoldLight, 2.5));
    g.drawRoundedRect(QRectF(margin + 16, margin + 16, w - 2 * margin - 32, h - 2 * margin - 32),
                      30, 30);

    const QColor balls[] = {QColor(230, 70, 80), QColor(240, 180, 50), QColor(90, 160, 220),
                            QColor(110, 190, 110), QColor(200, 110, 200)};
    for (int i = 0; i < 5; ++i)
        ball(g, QPointF(w / 2 + (i - 2) * 150, h * 0.26 + (i % 2) * 26), 56, balls[i],
             (i * 37 + 8) % 99 + 1);

    caption(g, QRectF(0, h * 0.36, w, 220), QStringLiteral("幸运抽奖"), 190, kGoldLight,
            QColor(90, 0, 10));
    caption(g, QRectF(0, h * 0.58, w, 90), QStringLiteral("好运降临 · 幸福满满"), 64,
            QColor(255, 240, 214), QColor(90, 0, 10));
    g.end();
    return img;
}

// ---- sounds ----

constexpr int kRate = 22050;

std::vector<double> drumRoll()
{
    std::vector<double> out(size_t(kRate * 1.6), 0.0);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 1.0);
    const double hitEvery = 0.045;
    // A hit lasts 60 ms but the next begins after 45, so they blend into a roll. The loudness
    // grows from 0.25 to about 0.8 at the last of the 34 hits.
    for (double t0 = 0; t0 < 1.5; t0 += hitEvery) {
        const double loud = 0.25 + 0.55 * (t0 / 1.5);
        const size_t start = size_t(t0 * kRate);
        for (size_t i = 0; i < size_t(0.06 * kRate) && start + i < out.size(); ++i) {
            const double t = double(i) / kRate;
            const double skin = std::sin(2 * kPi * 180 * t) * std::exp(-t * 45);
            // Each hit is noise that dies away quickly over a 180 Hz tone that lasts a little
            // longer. The noise has no upper bound, so peaks are left to the clamp in writeSound.
            out[start + i] += loud * (0.55 * noise(rng) * std::exp(-t * 70) + 0.45 * skin);
        }
    }
    // A rising tone under the roll.
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double f = 220 + 220 * t / 1.6;
        // The tone fades in over the first quarter second and out over the last eighth, so it
        // starts and ends without a click.
        out[i] +=
            0.12 * std::sin(2 * kPi * f * t) * std::min(1.0, t * 4) * std::min(1.0, (1.6 - t) * 8);
    }
    return out;
}

std::vector<double> fanfare()
{
    std::vector<double> out(size_t(kRate * 1.8), 0.0);
    // Adds one note to what out already holds, so notes that overlap are mixed; whatever would run
    // past the buffer is dropped.
    const auto note = [&](double start, double length, double freq, double loud) {
        for (size_t i = 0; i < size_t(length * kRate); ++i) {
            const size_t at = size_t(start * kRate) + i;
            if (at >= out.size())
                break;
            const double t = double(i) / kRate;
            // Rises within a sixtieth of a second, then decays slowly.
            const double env = std::min(1.0, t * 60) * std::exp(-t * 2.2);
            // A brassy tone: the fundamental and a few harmonics.
            double v = 0;
            // The k-th harmonic is weighted 1 / (1.3 k), so the five add up to at most about 1.76.
            // That is why loud is small: four chord notes at 0.1 stay near 0.7 together.
            for (int k = 1; k <= 5; ++k)
                v += std::sin(2 * kPi * freq * k * t) / (k * 1.3);
            out[at] += loud * env * v;
        }
    };
    // The three short notes start 0.14 seconds apart and last 0.16, so each runs slightly into the
    // next.
    note(0.00, 0.16, 523.25, 0.16); // C5
    note(0.14, 0.16, 659.25, 0.16); // E5
    note(0.28, 0.16, 783.99, 0.16); // G5
    // The same three notes with the upper octave of the first, held until 1.74 of the 1.8 seconds.
    for (double f : {523.25, 659.25, 783.99, 1046.5})
        note(0.44, 1.3, f, 0.1);
    // A cymbal at the chord.
    std::mt19937 rng(9);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (size_t i = 0; i < size_t(1.2 * kRate); ++i) {
        const size_t at = size_t(0.44 * kRate) + i;
        if (at >= out.size())
            break;
        // Starts together with the chord and has faded to about 1.5 percent when the loop ends
        // after 1.2 seconds.
        out[at] += 0.12 * noise(rng) * std::exp(-double(i) / kRate * 3.5);
    }
    return out;
}

bool writeSound(const QString& path, const std::vector<double>& samples)
{
    QByteArray pcm;
    pcm.reserve(qsizetype(samples.size() * 2));
    for (double s : samples) {
        // The clamp comes before the conversion so that the value fits 16 bits, and scaling by
        // 30000 leaves a little headroom. A sample of 0.5 becomes 15000 and is stored as the bytes
        // 98 3A in hex, low byte first on any machine.
        const auto v = qint16(std::lround(std::clamp(s, -1.0, 1.0) * 30000));
        pcm.append(char(v & 0xFF));
        pcm.append(char((v >> 8) & 0xFF));
    }
    return platform::wav::write(path, {kRate, 1}, pcm);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_lottery_assets <suite folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt would silently substitute another font, which might lack the Chinese characters, so the
    // tool stops before it writes anything. The query needs the application object created above.
    if (!QFontDatabase::families().contains(kFamily)) {
        std::fprintf(stderr, "make_lottery_assets: the font \"%s\" is missing (fonts-noto-cjk)\n",
                     qPrintable(kFamily));
        return 1;
    }
    const QString suite = QString::fromLocal8Bit(argv[1]);
    const QString wedding = suite + QStringLiteral("/images/wedding/");
    const QString lot = wedding + QStringLiteral("LotWindow/");
    const QString sound = suite + QStringLiteral("/Sound/");
    // lot lies below wedding, so making it creates wedding as well. A folder that could not be
    // made shows up as a failed write later.
    for (const QString& dir : {lot, sound})
        QDir().mkpath(dir);

    // One button: its file name, its UTF-8 label, its icon and the two ends of its gradient.
    struct Face {
        const char* file;
        const char* text;
        Glyph glyph;
        QColor top, bottom;
    };
    const Face faces[] = {
        {"start.jpg", "开始", Glyph::Play, QColor(240, 92, 96), QColor(178, 22, 36)},
        {"stop.jpg", "停止", Glyph::Stop, QColor(238, 196, 96), QColor(190, 132, 40)},
        {"reverse.jpg", "撤销", Glyph::Undo, QColor(214, 150, 160), QColor(160, 82, 98)},
        {"photo.jpg", "浏览", Glyph::Photos, QColor(214, 150, 160), QColor(160, 82, 98)},
        {"quit.jpg", "返回", Glyph::Back, QColor(196, 170, 170), QColor(130, 100, 104)},
    };

    bool ok = true;
    const auto save = [&ok](const QImage& img, const QString& path) {
        // With no format given, Qt picks it from the file name's suffix. A failure is recorded in
        // ok and the run goes on, so every file is attempted.
        if (!img.save(path, nullptr, 92)) {
            std::fprintf(stderr, "make_lottery_assets: could not write %s\n", qPrintable(path));
            ok = false;
        }
    };
    for (const Face& f : faces)
        save(face(QString::fromUtf8(f.text), f.glyph, f.top, f.bottom),
             lot + QString::fromUtf8(f.file));
    save(column(), lot + QStringLiteral("rightBkground.jpg"));
    save(area(), wedding + QStringLiteral("start.jpg"));
    // Both sounds are computed before the first is written, because the list is built in full
    // before the loop starts.
    for (const auto& [file, samples] : {std::pair{QStringLiteral("beginlot.wav"), drumRoll()},
                                        std::pair{QStringLiteral("stoplot.wav"), fanfare()}}) {
        if (!writeSound(sound + file, samples)) {
            std::fprintf(stderr, "make_lottery_assets: could not write %s\n", qPrintable(file));
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
