// Makes the default assets of the suite folder: frame templates and sounds.
// Usage: make_assets <suite folder>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "Ornaments.h"
#include <QRadialGradient>
#include <QtEndian>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kPi = 3.14159265358979323846;

void flower(QPainter& g, QPointF c, double r, QColor petal, QColor centre, double turn)
{
    ornaments::flower(g, c, r, petal, centre, turn, 6, 0.32, 0.25);
}

// A frame picture: an opaque decorated border around a fully transparent hole.
QImage frameTemplate(QColor top, QColor bottom, QColor accent, QColor petal, unsigned seed)
{
    // The alpha channel is needed for the hole that is cut out at the end.
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);

    QLinearGradient bg(0, 0, 0, kHeight);
    bg.setColorAt(0, top);
    bg.setColorAt(1, bottom);
    g.fillRect(img.rect(), bg);

    // The seed fixes the sequence of random numbers, so adding or removing one draw in the loop
    // changes the ornaments after it.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Scattered hearts and flowers along the border.
    for (int i = 0; i < 70; ++i) {
        QPointF p;
        // Sides 0 and 2 fall on even i, and even i draws a heart below, so hearts line the top and
        // left while flowers line the bottom and right.
        const int side = i % 4;
        const double t = unit(rng);
        switch (side) {
        case 0:
            p = QPointF(t * kWidth, 20 + unit(rng) * 70);
            break;
        case 1:
            p = QPointF(t * kWidth, kHeight - 20 - unit(rng) * 70);
            break;
        case 2:
            p = QPointF(20 + unit(rng) * 180, t * kHeight);
            break;
        default:
            p = QPointF(kWidth - 20 - unit(rng) * 180, t * kHeight);
            break;
        }
        QColor c = (i % 3 == 0) ? accent : petal;
        c.setAlpha(150 + int(unit(rng) * 100));
        if (i % 2 == 0) {
            g.setPen(Qt::NoPen);
            g.setBrush(c);
            g.drawPath(ornaments::heart(p, 18 + unit(rng) * 26));
        } else {
            flower(g, p, 20 + unit(rng) * 22, c, accent.lighter(130), unit(rng) * 60);
        }
    }

    // Centred in the picture: 260 pixels remain on the left and right, 120 above and below.
    const QRectF hole(260, 120, 1400, 840);
    // Gold double line around the hole.
    g.setBrush(Qt::NoBrush);
    // The line runs 18 pixels outside the hole and its 10-pixel pen reaches 5 of them back, so
    // cutting the hole does not touch it.
    g.setPen(QPen(accent, 10));
    g.drawRoundedRect(hole.adjusted(-18, -18, 18, 18), 40, 40);
    g.setPen(QPen(accent.lighter(120), 3));
    g.drawRoundedRect(hole.adjusted(-32, -32, 32, 32), 50, 50);
    // Corner flourishes.
    const QPointF corners[] = {hole.topLeft(), hole.topRight(), hole.bottomLeft(),
                               hole.bottomRight()};
    // Centred on the corner points, so the part that lies within the rounded hole is erased again
    // below.
    for (const QPointF& c : corners)
        flower(g, c, 46, petal, accent, 15);

    // Clear mode makes the covered pixels transparent whatever the brush colour. It has to be the
    // last drawing step, since it also removes the ornaments that reach into the hole.
    g.setCompositionMode(QPainter::CompositionMode_Clear);
    g.setPen(Qt::NoPen);
    g.setBrush(Qt::black);
    g.drawRoundedRect(hole, 30, 30);
    g.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// 16-bit PCM mono WAV.
bool writeWav(const QString& path, const std::vector<double>& samples, int rate)
{
    QByteArray data;
    data.resize(qsizetype(samples.size() * 2));
    for (size_t i = 0; i < samples.size(); ++i) {
        // Overlapping tones can add up to more than 1, and 1.2 would scale to 39320, which does
        // not fit 16 bits.
        const double v = std::max(-1.0, std::min(1.0, samples[i]));
        qToLittleEndian<qint16>(qint16(std::lround(v * 32767)), data.data() + i * 2);
    }
    QByteArray header(44, '\0');
    char* h = header.data();
    memcpy(h, "RIFF", 4);
    // This size counts only what follows the field: the 44 header bytes less the first 8, plus the
    // samples.
    qToLittleEndian<quint32>(quint32(36 + data.size()), h + 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20); // PCM
    qToLittleEndian<quint16>(1, h + 22); // mono
    qToLittleEndian<quint32>(quint32(rate), h + 24);
    // Bytes per second, at 2 bytes a sample: 44100 for a rate of 22050.
    qToLittleEndian<quint32>(quint32(rate * 2), h + 28);
    qToLittleEndian<quint16>(2, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(data.size()), h + 40);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(header + data) == header.size() + data.size();
}

// Adds a decaying sine and a weaker octave to what out already holds, lengthening it with silence
// when needed, so overlapping tones are mixed and not overwritten.
void tone(std::vector<double>& out, int rate, double startS, double lengthS, double freq,
          double gain, double decay)
{
    const size_t first = size_t(startS * rate);
    const size_t count = size_t(lengthS * rate);
    if (out.size() < first + count)
        out.resize(first + count, 0.0);
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / rate;
        // A 5 ms ramp from zero avoids a click at the start of the tone.
        const double attack = std::min(1.0, t / 0.005);
        const double env = attack * std::exp(-decay * t);
        out[first + i] +=
            gain * env * (std::sin(2 * kPi * freq * t) + 0.3 * std::sin(4 * kPi * freq * t));
    }
}

constexpr int kRate = 22050;

std::vector<double> countdownSound()
{
    // Five ticks one second apart; the last one higher.
    std::vector<double> s(size_t(5 * kRate), 0.0);
    // The ticks start at seconds 0 to 4. The last ends at 4.18, so tone never lengthens the buffer
    // and the sound closes with silence up to five seconds.
    for (int i = 0; i < 5; ++i)
        tone(s, kRate, i, 0.18, i == 4 ? 1320 : 880, 0.45, 18);
    return s;
}

std::vector<double> shutterSound()
{
    std::vector<double> s(size_t(0.3 * kRate), 0.0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    // Two bursts of fading noise, 90 ms apart and 60 ms long, so they do not overlap. The
    // generator runs on between them, which makes them differ.
    for (double click : {0.0, 0.09}) {
        const size_t first = size_t(click * kRate);
        for (size_t i = 0; i < size_t(0.06 * kRate) && first + i < s.size(); ++i) {
            const double t = double(i) / kRate;
            s[first + i] += 0.6 * std::exp(-70 * t) * noise(rng);
        }
    }
    return s;
}

std::vector<double> chimeSound()
{
    // Starts empty and is grown by tone to 1.14 seconds, the end of the third note. Each note
    // begins while the earlier ones still sound, so they build up a chord.
    std::vector<double> s;
    tone(s, kRate, 0.00, 0.7, 1046.5, 0.30, 5);
    tone(s, kRate, 0.12, 0.7, 1318.5, 0.30, 5);
    tone(s, kRate, 0.24, 0.9, 1568.0, 0.30, 4);
    return s;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets <suite folder>\n");
        return 2;
    }
    // The platform is chosen when the application object is created, so this has to come first;
    // the tool then runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString suite = QString::fromLocal8Bit(argv[1]);
    // The results of the two mkpath calls are not looked at here; a folder that could not be made
    // shows up as a failed write below.
    QDir().mkpath(suite + QStringLiteral("/template"));
    QDir().mkpath(suite + QStringLiteral("/Sound"));

    bool ok = true;
    // &= does not short-circuit, so the remaining assets are still made after one has failed.
    ok &= frameTemplate(QColor(255, 248, 240), QColor(250, 222, 226), QColor(201, 162, 74),
                        QColor(232, 140, 160), 1)
              .save(suite + QStringLiteral("/template/1.png"));
    ok &= frameTemplate(QColor(240, 246, 255), QColor(214, 228, 246), QColor(176, 150, 96),
                        QColor(150, 180, 220), 2)
              .save(suite + QStringLiteral("/template/2.png"));
    ok &= writeWav(suite + QStringLiteral("/Sound/delaySound.wav"), countdownSound(), kRate);
    ok &= writeWav(suite + QStringLiteral("/Sound/cap.wav"), shutterSound(), kRate);
    ok &= writeWav(suite + QStringLiteral("/Sound/save.wav"), chimeSound(), kRate);
    if (!ok) {
        std::fprintf(stderr, "make_assets: could not write the assets to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
