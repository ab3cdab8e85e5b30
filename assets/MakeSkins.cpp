// Makes the default skins of the suite folder: the signing window's button faces, panel
// pictures and animations, and the start window's faces and background.
// Usage: make_skins <suite folder>

#include "GifWriter.h"

#include <QConicalGradient>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "Ornaments.h"
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace ornaments;

// Used to turn the degree angles of the arrow helpers into radians, and for the sine waves and
// burst directions of the two animations.
constexpr double kPi = 3.14159265358979323846;

// Sizes at a 1920x1080 screen; the windows scale every face to its control anyway.
constexpr QSize kButton(136, 66);
constexpr QSize kPenButton(75, 49);
constexpr QSize kStartButton(320, 200);
constexpr QSize kScreen(1920, 1080);
// Together with kPanelStrip this fills the screen width: 1605 + 315 = 1920. Change one and the
// other has to follow, or picture and panel no longer add up to kScreen.
constexpr QSize kPictureArea(1605, 1080);
constexpr QSize kPanelStrip(315, 1080);
constexpr QSize kPanelCard(240, 1020);
constexpr QSize kCornerIcon(78, 64);
constexpr QSize kIdleAnimation(211, 171);

// Also the canvas fill under the signing window's buttons, so the corners outside their rounded
// shapes have the panel's colour.
const QColor kPanel(255, 251, 247);
const QColor kInk(90, 58, 63);

// The largest font up to maxPx whose text fits the width.
QFont fittedFont(const QString& text, double width, double maxPx, bool bold)
{
    // Tries whole steps downwards and returns the first size that fits, so short captions keep
    // maxPx. With maxPx 23 the sizes tried are 23, 22 and so on to 9.
    for (double px = maxPx; px > 8; px -= 1) {
        const QFont f = font(px, bold);
        if (QFontMetricsF(f).horizontalAdvance(text) <= width)
            return f;
    }
    // Reached when even the smallest size tried is too wide, or when maxPx is 8 or less. The text
    // may still be wider than the box here.
    return font(8, bold);
}

// Centres the text in the box without clipping or wrapping it, so callers with variable captions
// pick the size with fittedFont first. The painter keeps the font and pen set here.
void drawCaption(QPainter& g, const QRectF& box, const QString& text, const QFont& f, QColor colour,
                 QColor shadow = QColor())
{
    g.setFont(f);
    // A default-constructed QColor is invalid, which is how callers ask for no shadow. The shadow
    // goes down before the text so that the text covers all but a thin edge of it.
    if (shadow.isValid()) {
        g.setPen(shadow);
        g.drawText(box.translated(1, 1.2), Qt::AlignCenter, text);
    }
    g.setPen(colour);
    g.drawText(box, Qt::AlignCenter, text);
}

// Hides ornaments::flower for unqualified calls in this namespace, because lookup finds this
// declaration before the names brought in by the using directive. The call inside must therefore
// stay qualified: its nine arguments don't match this six-parameter version.
void flower(QPainter& g, QPointF c, double r, QColor petal, QColor centre, double turn)
{
    ornaments::flower(g, c, r, petal, centre, turn, 5, 0.34, 0.24);
}

// Draws two overlapping circles of radius r with centres 0.62 r to either side of c. The pair is
// thus 3.24 r wide plus the stroke, about 84 for r = 26. The painter is left with the shine pen
// and no brush.
void rings(QPainter& g, QPointF c, double r, double width)
{
    const QPointF left(c.x() - r * 0.62, c.y()), right(c.x() + r * 0.62, c.y());
    QPen gold(kGold, width);
    // A thinner light stroke on the same path as the gold one leaves gold on both sides, which
    // reads as a rounded metal band. A width of 6 gives a shine of 2.1.
    QPen shine(kGoldLight, width * 0.35);
    g.setBrush(Qt::NoBrush);
    g.setPen(gold);
    g.drawEllipse(left, r, r);
    g.setPen(shine);
    g.drawEllipse(left, r, r);
    g.setPen(gold);
    g.drawEllipse(right, r, r);
    g.setPen(shine);
    g.drawEllipse(right, r, r);
    // The left ring passes over the right one at the upper crossing.
    g.setPen(gold);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. Seen from
    // the left centre the upper crossing lies at acos(0.62), about 52 degrees, so repainting 20 to
    // 55 degrees covers it and leaves the lower crossing with the right ring on top.
    g.drawArc(QRectF(left.x() - r, left.y() - r, 2 * r, 2 * r), 20 * 16, 35 * 16);
    g.setPen(shine);
    g.drawArc(QRectF(left.x() - r, left.y() - r, 2 * r, 2 * r), 20 * 16, 35 * 16);
}

// ---- icons, drawn as strokes of one colour into a square box ----

enum class Icon {
    Camera,
    Save,
    Rewrite,
    Pin,
    Eye,
    Mail,
    Printer,
    Mic,
    Back,
    Album,
    // Built from the Mic icon plus a small circular arrow, so a change to Mic shows here too.
    ReRecord,
    Help,
    Share,
    Film,
    Webcam,
    Gift,
    Gear,
    Power,
    Cube,
    TwoCameras,
    // Pencil, Marker and Brush paint one part in the accent colour and fall back to the main
    // colour when no accent is given.
    Pencil,
    Marker,
    Brush,
    // Ignores both colour arguments of drawIcon, since the wheel brings its own hues.
    Colour,
    // Takes its colour from the accent alone, with no fallback, so callers must pass a valid one.
    Stroke,
    Cross,
    WebcamOff,
    RecordDot
};

// The stroke width follows the box width, so an icon keeps its proportions at any size: a 32 wide
// box gives about 2.7, an 84 wide one gives 7. The 1.5 floor keeps small icons visible. Round caps
// and joins close the corners of icons made from separate lines, such as Back.
QPen iconPen(const QRectF& b, QColor c, double factor = 1.0)
{
    QPen p(c, std::max(1.5, b.width() / 12.0 * factor));
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// Fills a triangle whose tip points along angleDeg, counted counter-clockwise as Qt does. The y
// terms have the opposite sign to usual because the painter's y axis points down. The rear corners
// lie at distance size from the tip, 0.5 radian to either side: tip (10, 10), angle 0 and size 6
// give about (4.7, 7.1) and (4.7, 12.9).
void arrowHead(QPainter& g, QPointF tip, double angleDeg, double size, QColor c)
{
    const double a = angleDeg * kPi / 180;
    QPainterPath p;
    p.moveTo(tip);
    p.lineTo(tip.x() - size * std::cos(a - 0.5), tip.y() + size * std::sin(a - 0.5));
    p.lineTo(tip.x() - size * std::cos(a + 0.5), tip.y() + size * std::sin(a + 0.5));
    p.closeSubpath();
    // The head is filled without an outline; saving the state keeps that pen and brush from
    // leaking into the caller's later strokes.
    g.save();
    g.setPen(Qt::NoPen);
    g.setBrush(c);
    g.drawPath(p);
    g.restore();
}

// A circular arrow: arc from startDeg sweeping spanDeg (Qt angles), head at the end.
void circularArrow(QPainter& g, const QRectF& circle, double startDeg, double spanDeg, QColor c,
                   const QPen& pen)
{
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    // A negative span runs clockwise. The Rewrite icon starts at 110 and spans -290, so it passes
    // the right and the bottom and ends at -180, the leftmost point.
    g.drawArc(circle, int(startDeg * 16), int(spanDeg * 16));
    const double end = (startDeg + spanDeg) * kPi / 180;
    const QPointF centre = circle.center();
    // The point where the arc stops, with the y term negated for the downward axis. Half the width
    // and half the height are used separately, so it also holds for an ellipse.
    const QPointF tip(centre.x() + circle.width() / 2 * std::cos(end),
                      centre.y() - circle.height() / 2 * std::sin(end));
    // Tangent direction of travel at the end of the arc.
    const double dir = (startDeg + spanDeg + (spanDeg > 0 ? 90 : -90));
    // The tip is pushed one pen width past the end of the arc so the head covers the round cap.
    // For Rewrite the direction is -180 - 90 = -270, the same as 90, so the head points up at the
    // left side, as clockwise travel does there.
    arrowHead(g,
              tip + QPointF(std::cos(dir * kPi / 180), -std::sin(dir * kPi / 180)) * pen.widthF(),
              dir, pen.widthF() * 3.0, c);
}

// Draws one icon with coordinates given as fractions of the box, so the same code serves the small
// button faces and the large start faces. The save at the start and the restore after the switch
// must stay paired on each path; cases that change the state further add their own inner pair.
void drawIcon(QPainter& g, Icon icon, const QRectF& b, QColor c, QColor accent = QColor())
{
    g.save();
    const double w = b.width(), h = b.height(), x = b.x(), y = b.y();
    const QPen pen = iconPen(b, c);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    // Maps a fraction of the box to a painter position: (0, 0) is the top left corner and (1, 1)
    // the bottom right.
    auto at = [&](double fx, double fy) { return QPointF(x + fx * w, y + fy * h); };
    auto box = [&](double fx, double fy, double fw, double fh) {
        return QRectF(x + fx * w, y + fy * h, fw * w, fh * h);
    };
    switch (icon) {
    case Icon::Camera:
        g.drawRoundedRect(box(0.06, 0.3, 0.88, 0.58), w * 0.1, w * 0.1);
        g.drawLine(at(0.34, 0.3), at(0.4, 0.16));
        g.drawLine(at(0.4, 0.16), at(0.6, 0.16));
        g.drawLine(at(0.6, 0.16), at(0.66, 0.3));
        g.drawEllipse(at(0.5, 0.59), w * 0.17, w * 0.17);
        // The brush is set just before the small dot, because an earlier fill would also cover the
        // lens and the body.
        g.setBrush(c);
        g.drawEllipse(at(0.8, 0.42), w * 0.025, w * 0.025);
        break;
    case Icon::Save: {
        QPainterPath p;
        p.moveTo(at(0.12, 0.1));
        p.lineTo(at(0.72, 0.1));
        p.lineTo(at(0.9, 0.28));
        p.lineTo(at(0.9, 0.9));
        p.lineTo(at(0.12, 0.9));
        p.closeSubpath();
        g.drawPath(p);
        g.drawRect(box(0.3, 0.1, 0.36, 0.24));
        g.drawRoundedRect(box(0.26, 0.56, 0.48, 0.34), w * 0.04, w * 0.04);
        break;
    }
    case Icon::Rewrite:
        circularArrow(g, box(0.16, 0.16, 0.68, 0.68), 110, -290, c, pen);
        break;
    case Icon::Pin: {
        QPainterPath p;
        p.moveTo(at(0.5, 0.94));
        p.cubicTo(at(0.3, 0.7), at(0.16, 0.55), at(0.16, 0.4));
        // The arc's box is centred at 0.4 down, so its 180 degree start is exactly where the first
        // curve ended, (0.16, 0.4). arcTo would otherwise add a joining line. The -180 sweep
        // passes over the top to (0.84, 0.4), where the second curve takes over.
        p.arcTo(box(0.16, 0.06, 0.68, 0.68), 180, -180);
        p.cubicTo(at(0.84, 0.55), at(0.7, 0.7), at(0.5, 0.94));
        g.drawPath(p);
        g.drawEllipse(at(0.5, 0.4), w * 0.12, w * 0.12);
        break;
    }
    case Icon::Eye: {
        QPainterPath p;
        p.moveTo(at(0.04, 0.5));
        p.quadTo(at(0.5, 0.08), at(0.96, 0.5));
        p.quadTo(at(0.5, 0.92), at(0.04, 0.5));
        g.drawPath(p);
        g.drawEllipse(at(0.5, 0.5), w * 0.15, w * 0.15);
        g.setBrush(c);
        g.drawEllipse(at(0.5, 0.5), w * 0.05, w * 0.05);
        break;
    }
    case Icon::Mail:
        g.drawRoundedRect(box(0.06, 0.2, 0.88, 0.6), w * 0.06, w * 0.06);
        g.drawLine(at(0.1, 0.26), at(0.5, 0.56));
        g.drawLine(at(0.5, 0.56), at(0.9, 0.26));
        break;
    case Icon::Printer:
        g.drawRect(box(0.26, 0.08, 0.48, 0.24));
        g.drawRoundedRect(box(0.06, 0.32, 0.88, 0.38), w * 0.07, w * 0.07);
        g.drawRect(box(0.26, 0.56, 0.48, 0.36));
        g.drawLine(at(0.34, 0.7), at(0.66, 0.7));
        g.drawLine(at(0.34, 0.8), at(0.58, 0.8));
        break;
    case Icon::Mic:
        g.drawRoundedRect(box(0.35, 0.06, 0.3, 0.52), w * 0.15, w * 0.15);
        // Runs from the left through the bottom to the right, which makes the cradle under the
        // microphone. Its lowest point is 0.26 + 0.48 = 0.74, where the stand begins.
        g.drawArc(box(0.2, 0.26, 0.6, 0.48), 180 * 16, 180 * 16);
        g.drawLine(at(0.5, 0.74), at(0.5, 0.9));
        g.drawLine(at(0.34, 0.92), at(0.66, 0.92));
        break;
    case Icon::Back:
        g.drawLine(at(0.86, 0.5), at(0.2, 0.5));
        g.drawLine(at(0.2, 0.5), at(0.44, 0.26));
        g.drawLine(at(0.2, 0.5), at(0.44, 0.74));
        break;
    case Icon::Album:
        // The remainder of i gives the column and the quotient the row, so i = 2 is the lower left
        // tile. Tiles are 0.38 wide at a pitch of 0.44, which leaves a gap of 0.06.
        for (int i = 0; i < 4; ++i)
            g.drawRoundedRect(box(0.08 + 0.44 * (i % 2), 0.08 + 0.44 * (i / 2), 0.38, 0.38),
                              w * 0.05, w * 0.05);
        g.setBrush(c);
        g.setPen(Qt::NoPen);
        // Sits in the first tile, whose horizontal middle is 0.08 + 0.19 = 0.27.
        g.drawPath(ornaments::heart(at(0.27, 0.3), w * 0.2));
        break;
    case Icon::ReRecord: {
        const QRectF micBox = box(0.0, 0.12, 0.7, 0.82);
        // Drops this call's pen and brush before the nested call, which sets up its own. The save
        // afterwards puts back the level that the shared restore at the end will pop; without it
        // that restore would take the caller's state.
        g.restore();
        drawIcon(g, Icon::Mic, micBox, c);
        g.save();
        circularArrow(g, box(0.56, 0.04, 0.4, 0.4), 200, -270, c, iconPen(b, c, 0.8));
        break;
    }
    case Icon::Help:
        g.drawEllipse(b.adjusted(w * 0.06, h * 0.06, -w * 0.06, -h * 0.06));
        drawCaption(g, b, QStringLiteral("?"), font(h * 0.62, true), c);
        break;
    case Icon::Share:
        g.drawLine(at(0.26, 0.5), at(0.74, 0.2));
        g.drawLine(at(0.26, 0.5), at(0.74, 0.8));
        // Filling after the lines are drawn lets the three discs cover the line ends.
        g.setBrush(c);
        g.drawEllipse(at(0.26, 0.5), w * 0.12, w * 0.12);
        g.drawEllipse(at(0.74, 0.2), w * 0.12, w * 0.12);
        g.drawEllipse(at(0.74, 0.8), w * 0.12, w * 0.12);
        break;
    case Icon::Film: {
        g.drawRoundedRect(box(0.06, 0.16, 0.88, 0.68), w * 0.1, w * 0.1);
        QPainterPath play;
        play.moveTo(at(0.4, 0.32));
        play.lineTo(at(0.68, 0.5));
        play.lineTo(at(0.4, 0.68));
        play.closeSubpath();
        g.setBrush(c);
        g.drawPath(play);
        break;
    }
    case Icon::Webcam:
        g.drawEllipse(at(0.5, 0.4), w * 0.32, w * 0.32);
        g.drawEllipse(at(0.5, 0.4), w * 0.12, w * 0.12);
        g.drawLine(at(0.5, 0.72), at(0.5, 0.84));
        g.drawLine(at(0.24, 0.9), at(0.76, 0.9));
        break;
    case Icon::Gift:
        g.drawRect(box(0.14, 0.44, 0.72, 0.48));
        g.drawRect(box(0.08, 0.3, 0.84, 0.14));
        g.drawLine(at(0.5, 0.3), at(0.5, 0.92));
        g.drawEllipse(box(0.26, 0.1, 0.24, 0.2));
        g.drawEllipse(box(0.5, 0.1, 0.24, 0.2));
        break;
    case Icon::Gear: {
        // The inner pair undoes the rotation and the fill, so the two circles below are drawn as
        // outlines with the icon's normal pen.
        g.save();
        g.translate(b.center());
        g.setPen(Qt::NoPen);
        g.setBrush(c);
        // Draws one tooth above the centre, then turns the painter; eight turns of 45 degrees
        // close the circle. The tooth reaches from 0.46 down to 0.26 of the width, so its inner
        // end meets the ring of radius 0.3.
        for (int i = 0; i < 8; ++i) {
            g.drawRoundedRect(QRectF(-w * 0.08, -w * 0.46, w * 0.16, w * 0.2), w * 0.03, w * 0.03);
            g.rotate(45);
        }
        g.restore();
        g.drawEllipse(b.center(), w * 0.3, w * 0.3);
        g.drawEllipse(b.center(), w * 0.11, w * 0.11);
        break;
    }
    case Icon::Power:
        g.drawArc(box(0.14, 0.16, 0.72, 0.72), 120 * 16, -300 * 16);
        g.drawLine(at(0.5, 0.06), at(0.5, 0.46));
        break;
    case Icon::Cube: {
        const QPointF top(at(0.5, 0.06)), left(at(0.1, 0.28)), right(at(0.9, 0.28)),
            mid(at(0.5, 0.5)), bl(at(0.1, 0.72)), br(at(0.9, 0.72)), bottom(at(0.5, 0.94));
        // The corners are listed in order around the outside, which gives a hexagon. The three
        // lines from mid then split it into the visible faces; another order would make the
        // outline cross itself.
        const QPointF outline[] = {top, right, br, bottom, bl, left};
        g.drawPolygon(outline, 6);
        g.drawLine(left, mid);
        g.drawLine(right, mid);
        g.drawLine(mid, bottom);
        break;
    }
    case Icon::TwoCameras:
        // The same restore and save exchange as in ReRecord. The two cameras overlap between 0.42
        // and 0.58 of the box, and their strokes are thinner because each pen is computed from the
        // smaller box.
        g.restore();
        drawIcon(g, Icon::Camera, box(0.0, 0.0, 0.58, 0.58), c);
        drawIcon(g, Icon::Camera, box(0.42, 0.42, 0.58, 0.58), c);
        g.save();
        break;
    case Icon::Pencil: {
        g.save();
        g.translate(b.center());
        // The tool is drawn along the x axis around the origin, and this turn makes its positive
        // end point to the upper right. Marker and Brush use the same scheme.
        g.rotate(-45);
        const double len = w * 1.0, thick = w * 0.22;
        g.setPen(iconPen(b, c, 0.8));
        g.setBrush(accent.isValid() ? accent : c);
        QPainterPath body;
        body.addRect(QRectF(-len * 0.42, -thick / 2, len * 0.64, thick));
        g.drawPath(body);
        // The tip starts where the body ends: -0.42 + 0.64 = 0.22 of the length. Changing the
        // body's length means moving these points as well.
        QPainterPath tip;
        tip.moveTo(len * 0.22, -thick / 2);
        tip.lineTo(len * 0.46, 0);
        tip.lineTo(len * 0.22, thick / 2);
        tip.closeSubpath();
        g.setBrush(QColor(240, 214, 170));
        g.drawPath(tip);
        g.restore();
        break;
    }
    case Icon::Marker: {
        g.save();
        g.translate(b.center());
        g.rotate(-45);
        const double len = w * 1.0, thick = w * 0.3;
        g.setPen(iconPen(b, c, 0.8));
        g.setBrush(QColor(250, 246, 240));
        g.drawRoundedRect(QRectF(-len * 0.44, -thick / 2, len * 0.6, thick), thick * 0.3,
                          thick * 0.3);
        // The nib begins at the body's right end, -0.44 + 0.6 = 0.16, and narrows to a flat edge.
        // It carries the accent, while the body keeps a fixed light colour.
        QPainterPath tip;
        tip.moveTo(len * 0.16, -thick / 2);
        tip.lineTo(len * 0.44, -thick * 0.2);
        tip.lineTo(len * 0.44, thick * 0.2);
        tip.lineTo(len * 0.16, thick / 2);
        tip.closeSubpath();
        g.setBrush(accent.isValid() ? accent : c);
        g.drawPath(tip);
        g.restore();
        break;
    }
    case Icon::Brush: {
        g.save();
        g.translate(b.center());
        g.rotate(-45);
        const double len = w * 1.0, thick = w * 0.14;
        g.setPen(iconPen(b, c, 0.8));
        g.setBrush(QColor(176, 120, 72));
        g.drawRect(QRectF(-len * 0.46, -thick / 2, len * 0.56, thick));
        // The tuft starts at 0.1, where the handle stops, and is wider than the handle there, so
        // the join shows as a step.
        QPainterPath tuft;
        tuft.moveTo(len * 0.1, -thick * 1.1);
        tuft.quadTo(len * 0.4, -thick * 0.8, len * 0.48, 0);
        tuft.quadTo(len * 0.4, thick * 0.8, len * 0.1, thick * 1.1);
        tuft.closeSubpath();
        g.setBrush(accent.isValid() ? accent : c);
        g.drawPath(tuft);
        g.restore();
        break;
    }
    case Icon::Colour: {
        // The sixth hue repeats the first, at stops 0 and 1, so the wheel has no visible seam
        // where the gradient starts at the top.
        QConicalGradient wheel(b.center(), 90);
        const QColor hues[] = {QColor(232, 64, 64),  QColor(240, 200, 40), QColor(80, 180, 70),
                               QColor(50, 150, 220), QColor(130, 70, 200), QColor(232, 64, 64)};
        for (int i = 0; i < 6; ++i)
            wheel.setColorAt(i / 5.0, hues[i]);
        g.setPen(QPen(kWhite, 2));
        g.setBrush(wheel);
        g.drawEllipse(b.center(), w * 0.42, w * 0.42);
        g.setBrush(kWhite);
        g.setPen(Qt::NoPen);
        g.drawEllipse(b.center(), w * 0.12, w * 0.12);
        break;
    }
    case Icon::Stroke: {
        // A brush stroke in the pen's colour.
        QPainterPath p;
        p.moveTo(at(0.04, 0.62));
        p.cubicTo(at(0.3, 0.2), at(0.55, 0.9), at(0.96, 0.36));
        // The width comes from the height because penButton passes a wide, flat box: 18 high gives
        // a stroke of about 6. Taking it from the width of 47 would nearly fill the box.
        QPen stroke(accent, h * 0.34);
        stroke.setCapStyle(Qt::RoundCap);
        g.setPen(stroke);
        g.drawPath(p);
        break;
    }
    case Icon::Cross:
        g.drawEllipse(box(0.06, 0.06, 0.88, 0.88));
        g.drawLine(at(0.32, 0.32), at(0.68, 0.68));
        g.drawLine(at(0.68, 0.32), at(0.32, 0.68));
        break;
    case Icon::WebcamOff:
        g.drawEllipse(at(0.5, 0.4), w * 0.32, w * 0.32);
        g.drawEllipse(at(0.5, 0.4), w * 0.12, w * 0.12);
        g.drawLine(at(0.5, 0.72), at(0.5, 0.84));
        g.drawLine(at(0.24, 0.9), at(0.76, 0.9));
        g.drawLine(at(0.1, 0.1), at(0.9, 0.86));
        break;
    case Icon::RecordDot:
        g.drawEllipse(box(0.06, 0.06, 0.88, 0.88));
        g.setPen(Qt::NoPen);
        g.setBrush(c);
        g.drawEllipse(b.center(), w * 0.24, w * 0.24);
        break;
    }
    g.restore();
}

// ---- pictures ----

QImage canvas(QSize size, QColor fill)
{
    // A new QImage holds undefined pixels, so the fill is required before painting. The format has
    // alpha, which cornerIcon needs for its transparent surroundings.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// The buttons take black as their transparent colour; no face may contain it.
QImage withoutBlack(QImage img)
{
    // Four bytes per pixel make it valid to read a scan line as QRgb. The image is a by-value
    // parameter, so the caller's copy stays as it was.
    img = img.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            // Raises each channel to at least 24 rather than changing pure black alone. That keeps
            // dark pixels well away from black, as the JPEG files written from these faces can
            // shift values a little. A pure red of (255, 0, 0) becomes (255, 24, 24).
            line[x] = qRgb(std::max(qRed(c), 24), std::max(qGreen(c), 24), std::max(qBlue(c), 24));
        }
    }
    return img;
}

// Chooses the gradient and the caption's shadow colour in bigButton. In main's table Gold marks
// the capture, save and cancel faces, and the rest are Rose.
enum class Tone { Gold, Rose };

// Paints from back to front: drop shadow, body, gloss, outline, icon, caption. The order matters
// because each layer partly covers the one before it.
QImage bigButton(const QString& caption, Icon icon, Tone tone)
{
    QImage img = canvas(kButton, kPanel);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    // The margin of 2 leaves room for half the outline's width and for the shadow, which is moved
    // down by 1.5.
    const QRectF face = QRectF(img.rect()).adjusted(2, 2, -2, -2);
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    QColor shadow;
    if (tone == Tone::Gold) {
        fill.setColorAt(0, QColor(236, 200, 112));
        fill.setColorAt(1, QColor(190, 146, 60));
        shadow = QColor(140, 100, 30);
    } else {
        fill.setColorAt(0, QColor(236, 150, 162));
        fill.setColorAt(1, QColor(196, 88, 104));
        shadow = QColor(140, 50, 66);
    }
    QPainterPath shape;
    shape.addRoundedRect(face, 13, 13);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(120, 80, 80, 60));
    g.drawPath(shape.translated(0, 1.5));
    g.setBrush(fill);
    g.drawPath(shape);
    // Soft gloss over the upper half.
    g.save();
    // The gloss is a plain rectangle, so the clip is what keeps it inside the rounded corners. The
    // restore below ends the clip before the outline is drawn, or the outer half of that stroke
    // would be cut off.
    g.setClipPath(shape);
    QLinearGradient gloss(face.topLeft(), QPointF(face.left(), face.center().y()));
    gloss.setColorAt(0, QColor(255, 255, 255, 90));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    g.setBrush(gloss);
    g.drawRect(QRectF(face.left(), face.top(), face.width(), face.height() / 2));
    g.restore();
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(kGoldLight, 1.6));
    g.drawPath(shape);

    const double iconSide = 32;
    const QRectF iconBox(13, (kButton.height() - iconSide) / 2, iconSide, iconSide);
    drawIcon(g, icon, iconBox, kWhite);
    // With the icon at 13 to 45 the caption gets 49 to 128, a width of 136 - 45 - 12 = 79, which
    // leaves 8 free at the right.
    const QRectF textBox(iconBox.right() + 4, 4, kButton.width() - iconBox.right() - 12,
                         kButton.height() - 8);
    // Five full-width characters, one em each, need 80 at 16 px but 75 at 15 px, so the longest
    // caption ends up at 15 while a three-character one keeps 23.
    drawCaption(g, textBox, caption, fittedFont(caption, textBox.width(), 23, true), kWhite,
                shadow);
    // Painting has to be finished before the image is converted and returned.
    g.end();
    return withoutBlack(img);
}

// A pen button: the colour (or the pen) above its caption.
QImage penButton(const QString& caption, Icon icon, QColor colour)
{
    QImage img = canvas(kPenButton, kPanel);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    const QRectF face = QRectF(img.rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    g.setPen(QPen(QColor(228, 179, 186), 1.5));
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    fill.setColorAt(0, QColor(255, 255, 253));
    fill.setColorAt(1, QColor(250, 236, 234));
    g.setBrush(fill);
    g.drawRoundedRect(face, 9, 9);

    // Upper band for the icon, from 4 to 26; the caption's box starts right below it at 26.
    const QRectF top(8, 4, kPenButton.width() - 16, 22);
    // The stroke sample uses the wide band as its box, 47 by 18, where the other icons get a
    // square.
    if (icon == Icon::Stroke) {
        drawIcon(g, icon, top.adjusted(6, 2, -6, -2), kInk, colour);
    } else {
        // The pens may use a box higher than the band because they lie on the diagonal: the
        // pencil's tip is 0.46 x 30 = 13.8 from the centre, about 9.8 up and 9.8 across. The round
        // colour wheel would reach into the caption at that size, so it gets 22.
        const double side = icon == Icon::Colour ? 22 : 30;
        drawIcon(g, icon, QRectF(top.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                 kInk, colour);
    }
    const QRectF textBox(3, 26, kPenButton.width() - 6, 20);
    drawCaption(g, textBox, caption, fittedFont(caption, textBox.width(), 15, true), kInk);
    g.end();
    return withoutBlack(img);
}

// Takes its gradient from the caller, so each start face has its own hue; the caption's shadow is
// derived from the lower colour. The icon fills 26 to 110 in height and the caption box 120 to
// 184.
QImage startButton(const QString& caption, Icon icon, QColor top, QColor bottom)
{
    QImage img = canvas(kStartButton, kIvory);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    const QRectF face = QRectF(img.rect()).adjusted(3, 3, -3, -3);
    QPainterPath shape;
    shape.addRoundedRect(face, 18, 18);
    QLinearGradient fill(face.topLeft(), face.bottomRight());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    g.setPen(Qt::NoPen);
    g.setBrush(fill);
    g.drawPath(shape);
    g.save();
    // The pale circle is centred near the upper right corner with a radius of 110 and would run
    // far past the face. The clip trims it, and the restore lifts the clip before the outline.
    g.setClipPath(shape);
    g.setBrush(QColor(255, 255, 255, 28));
    g.drawEllipse(QPointF(face.right() - 30, face.top() + 20), 110, 110);
    g.setBrush(QColor(255, 255, 255, 40));
    g.drawPath(ornaments::heart(QPointF(face.left() + 34, face.bottom() - 24), 40));
    g.restore();
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(kGoldLight, 2.5));
    g.drawPath(shape);

    drawIcon(g, icon, QRectF(kStartButton.width() / 2.0 - 42, 26, 84, 84), kWhite);
    const QRectF textBox(12, 120, kStartButton.width() - 24, 64);
    drawCaption(g, textBox, caption, fittedFont(caption, textBox.width(), 42, true), kWhite,
                bottom.darker(150));
    g.end();
    return withoutBlack(img);
}

// Strews small hearts and flowers over the area, alternating by index. Positions are centres, so
// an ornament near the border can stick out of the area by part of its size.
void scatterDecor(QPainter& g, const QRectF& area, int count, unsigned seed, int alphaMax,
                  double sizeMin, double sizeMax)
{
    // A fixed seed makes the pattern repeat from run to run. Adding or reordering a call of unit
    // changes every ornament that follows, even when the seed stays.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const QColor colours[] = {kRoseLight, kGoldLight, QColor(240, 180, 190)};
    for (int i = 0; i < count; ++i) {
        const QPointF p(area.left() + unit(rng) * area.width(),
                        area.top() + unit(rng) * area.height());
        QColor c = colours[i % 3];
        // Gives between half of alphaMax and alphaMax, so 40 yields an opacity of 20 to 40 out of
        // 255.
        c.setAlpha(int(alphaMax * (0.5 + 0.5 * unit(rng))));
        const double size = sizeMin + unit(rng) * (sizeMax - sizeMin);
        if (i % 2 == 0) {
            g.setPen(Qt::NoPen);
            g.setBrush(c);
            g.drawPath(ornaments::heart(p, size));
        } else {
            flower(g, p, size, c, kGoldLight, unit(rng) * 72);
        }
    }
}

QImage panelStrip()
{
    QImage img = canvas(kPanelStrip, kPanel);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, img.height());
    fill.setColorAt(0, kPanel);
    fill.setColorAt(1, QColor(250, 234, 236));
    g.fillRect(img.rect(), fill);
    scatterDecor(g, QRectF(0, 0, img.width(), img.height()), 26, 11, 40, 10, 22);
    g.setPen(QPen(kGold, 3));
    // A pen of width 3 centred on 1.5 covers 0 to 3, flush with the left edge. The thin line
    // centred on 6.5 covers 6 to 7, so both fall on whole pixels.
    g.drawLine(QPointF(1.5, 0), QPointF(1.5, img.height()));
    g.setPen(QPen(kGoldLight, 1));
    g.drawLine(QPointF(6.5, 0), QPointF(6.5, img.height()));
    g.end();
    // The canvas is opaque by now, so dropping the alpha channel loses nothing.
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage panelCard()
{
    QImage img = canvas(kPanelCard, kPanel);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(img.rect()).adjusted(3, 3, -3, -3);
    g.setPen(QPen(kGoldLight, 2));
    g.setBrush(QColor(255, 253, 250));
    g.drawRoundedRect(card, 16, 16);
    g.setPen(QPen(QColor(240, 214, 200), 1));
    g.setBrush(Qt::NoBrush);
    g.drawRoundedRect(card.adjusted(5, 5, -5, -5), 12, 12);
    const QPointF corners[] = {card.topLeft() + QPointF(18, 18), card.topRight() + QPointF(-18, 18),
                               card.bottomLeft() + QPointF(18, -18),
                               card.bottomRight() + QPointF(-18, -18)};
    // The petals are translucent so that the corner flowers stay faint behind the controls.
    QColor petal = kRoseLight;
    petal.setAlpha(110);
    for (const QPointF& c : corners)
        flower(g, c, 9, petal, kGoldLight, 10);
    g.end();
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage cornerIcon()
{
    // Starts transparent and keeps its alpha to the end; main writes it as PNG because JPEG can't
    // store transparency.
    QImage img = canvas(kCornerIcon, Qt::transparent);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(QPointF(30, 24), 40);
    fill.setColorAt(0, kRoseLight);
    fill.setColorAt(1, kRose);
    g.setPen(QPen(kWhite, 2));
    g.setBrush(fill);
    g.drawPath(ornaments::heart(QPointF(kCornerIcon.width() / 2.0, 36), 56));
    rings(g, QPointF(kCornerIcon.width() / 2.0, 36), 8, 2.4);
    g.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

// Shared base for the start screen and the help picture. It returns the picture still in the
// canvas format, and the callers paint their text over it before converting.
QImage decoratedBackground(QSize size, unsigned seed)
{
    QImage img = canvas(size, kIvory);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fill(QPointF(size.width() / 2.0, size.height() * 0.45), size.width() * 0.7);
    fill.setColorAt(0, QColor(255, 252, 248));
    fill.setColorAt(1, kBlush);
    g.fillRect(img.rect(), fill);
    const double w = size.width(), h = size.height();
    // The ornaments stay in a border 0.11 of the shorter side deep. Both sizes in use are 1080
    // high, which gives 118.8.
    const double band = std::min(w, h) * 0.11;
    // The top and bottom strips run the full width and the side strips fill the height between
    // them, so the areas don't overlap. Each strip has its own seed; a shared one would repeat the
    // same relative positions.
    scatterDecor(g, QRectF(0, 0, w, band), 30, seed, 170, 14, 30);
    scatterDecor(g, QRectF(0, h - band, w, band), 30, seed + 1, 170, 14, 30);
    scatterDecor(g, QRectF(0, band, band, h - 2 * band), 12, seed + 2, 150, 12, 26);
    scatterDecor(g, QRectF(w - band, band, band, h - 2 * band), 12, seed + 3, 150, 12, 26);
    g.setBrush(Qt::NoBrush);
    g.setPen(QPen(kGold, 4));
    // Drawn after the ornaments, 0.6 of the band from the edge (about 71), so the frame runs over
    // the flowers and hearts. The finer line sits 10 further in.
    g.drawRoundedRect(QRectF(band * 0.6, band * 0.6, w - band * 1.2, h - band * 1.2), 36, 36);
    g.setPen(QPen(kGoldLight, 1.5));
    g.drawRoundedRect(
        QRectF(band * 0.6 + 10, band * 0.6 + 10, w - band * 1.2 - 20, h - band * 1.2 - 20), 30, 30);
    g.end();
    return img;
}

QImage startBackground()
{
    QImage img = decoratedBackground(kScreen, 21);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    // The centre at 118 with radius 22 puts the rings' lower edge near 140 plus half the stroke,
    // just above the title box that begins at 146.
    rings(g, QPointF(kScreen.width() / 2.0, 118), 22, 5);
    drawCaption(g, QRectF(0, 146, kScreen.width(), 130), QStringLiteral("婚礼签到"),
                font(104, true), kRoseDeep, QColor(240, 200, 200));
    drawCaption(g, QRectF(0, 274, kScreen.width(), 60), QStringLiteral("欢迎光临 · 见证幸福时刻"),
                font(40, false), kGold);
    g.end();
    return img.convertToFormat(QImage::Format_RGB32);
}

QImage helpPicture()
{
    QImage img = decoratedBackground(kPictureArea, 31);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    const double w = kPictureArea.width();
    drawCaption(g, QRectF(0, 150, w, 110), QStringLiteral("签到小帮手"), font(84, true), kRoseDeep,
                QColor(240, 200, 200));
    struct Step {
        Icon icon;
        const char* text;
    };
    const Step steps[] = {{Icon::Camera, "点击「拍照」，对着镜头微笑"},
                          {Icon::Pencil, "用手指在照片上写下您的祝福"},
                          {Icon::Save, "点击「保存」，完成签到"}};
    for (int i = 0; i < 3; ++i) {
        // The rows start at 330, 500 and 670. A badge of radius 62 is 124 high, so a pitch of 170
        // leaves 46 between badges, and the last one ends at 792, above the closing line at 860.
        const double y = 330 + i * 170;
        const QPointF badge(340, y + 60);
        g.setPen(QPen(kGoldLight, 4));
        g.setBrush(kRose);
        g.drawEllipse(badge, 62, 62);
        // Of the three icons used here, Pencil is the one that takes up the accent; Camera and
        // Save ignore it.
        drawIcon(g, steps[i].icon, QRectF(badge.x() - 34, badge.y() - 34, 68, 68), kWhite,
                 kRoseLight);
        // The number's box spans 210 to 260 and the badge begins at 278, so they don't touch.
        drawCaption(g, QRectF(badge.x() - 130, y + 10, 50, 100), QString::number(i + 1),
                    font(64, true), kGold);
        g.setFont(font(56, false));
        g.setPen(kInk);
        // The texts are stored as UTF-8 bytes, hence the explicit conversion. The box runs from
        // 450 to 1495, clear of the frame at the right.
        g.drawText(QRectF(450, y, w - 560, 120), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromUtf8(steps[i].text));
    }
    drawCaption(g, QRectF(0, 860, w, 60), QStringLiteral("轻触画面即可关闭此说明"), font(36, false),
                kRose);
    g.end();
    return img.convertToFormat(QImage::Format_RGB32);
}

// Cubic curve that starts fast and settles: halfway in time it has reached 0.875. Out-of-range
// input is clamped, so callers may pass frames before the start or after the end.
double easeOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

// Goes from 0 to 1 but passes the goal on the way, peaking at about 1.1 near t = 0.58, before it
// settles. Anything sized with it needs room for that extra tenth.
double easeOutBack(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const double s = 1.70158;
    const double u = t - 1;
    return 1 + (s + 1) * u * u * u + s * u * u;
}

// Two rings bobbing gently while hearts float up; the last frame leads into the first.
std::vector<QImage> idleFrames(int count)
{
    const QSize size = kIdleAnimation;
    // The still parts are painted once and copied for each frame. The inner block ends the painter
    // on the backdrop before the copies are taken.
    QImage backdrop = canvas(size, kIvory);
    {
        QPainter g(&backdrop);
        g.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, size.height());
        fill.setColorAt(0, QColor(255, 250, 245));
        fill.setColorAt(1, kBlush);
        g.fillRect(backdrop.rect(), fill);
        g.setPen(QPen(kGoldLight, 2));
        g.setBrush(Qt::NoBrush);
        g.drawRoundedRect(QRectF(backdrop.rect()).adjusted(3, 3, -3, -3), 12, 12);
    }
    std::vector<QImage> frames;
    const QColor heartColours[] = {kRoseLight, kGoldLight, QColor(240, 170, 182), kRose};
    for (int i = 0; i < count; ++i) {
        // Runs from 0 up to but not including 1. A frame at t = 1 would equal the first one and
        // make the loop pause for a moment.
        const double t = double(i) / count;
        QImage frame = backdrop.copy();
        QPainter g(&frame);
        g.setRenderHint(QPainter::Antialiasing);
        for (int k = 0; k < 6; ++k) {
            // Spaces the six hearts a sixth of the cycle apart and wraps at 1, so a heart that
            // leaves at the top starts again at the bottom.
            const double phase = std::fmod(t + k / 6.0, 1.0);
            // The columns lie at 24 to 189 and sway by 7, which keeps the centres within the width
            // of 211. The sway makes one and a half swings per rise, so it jumps when the phase
            // wraps; the opacity is then near zero and hides it.
            const double x = 24 + k * 33 + 7 * std::sin(2 * kPi * (phase * 1.5 + k * 0.3));
            // Starts 12 below the picture, at 183, and rises by 201 to -18, so hearts enter and
            // leave outside the visible area.
            const double y = size.height() + 12 - phase * (size.height() + 30);
            QColor c = heartColours[k % 4];
            // Half a sine wave: invisible at both ends of the rise, at most 230 in the middle.
            c.setAlpha(int(230 * std::sin(kPi * phase)));
            g.setPen(Qt::NoPen);
            g.setBrush(c);
            g.drawPath(ornaments::heart(QPointF(x, y), 13 + (k % 3) * 3));
        }
        // One full sine period per loop, so the rings return to their starting height without a
        // step.
        const double bob = 4 * std::sin(2 * kPi * t);
        rings(g, QPointF(size.width() / 2.0, size.height() / 2.0 + bob), 26, 6);
        g.end();
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    }
    return frames;
}

// A circle grows, a check mark draws itself, hearts burst out and the words appear.
std::vector<QImage> savedFrames(int count)
{
    const QSize size = kPictureArea;
    QImage backdrop = canvas(size, kIvory);
    {
        QPainter g(&backdrop);
        QRadialGradient fill(QPointF(size.width() / 2.0, size.height() / 2.0), size.width() * 0.6);
        fill.setColorAt(0, QColor(255, 250, 246));
        fill.setColorAt(1, kBlush);
        g.fillRect(backdrop.rect(), fill);
    }
    const QPointF centre(size.width() / 2.0, size.height() * 0.4);
    // The fixed seed gives the same burst on each run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    struct Burst {
        double angle, reach, size;
        QColor colour;
    };
    // Directions, distances and sizes are drawn once, before the frame loop. Drawing them inside
    // it would make the hearts jump about from frame to frame.
    std::vector<Burst> bursts;
    const QColor colours[] = {kRose, kRoseLight, kGold, QColor(240, 170, 182)};
    // Gives each heart its own sixteenth of the circle and shifts it by up to 0.6 of that step, so
    // the spread looks random but leaves no large hole.
    for (int k = 0; k < 16; ++k)
        bursts.push_back({2 * kPi * (k + unit(rng) * 0.6) / 16, 300 + unit(rng) * 260,
                          34 + unit(rng) * 30, colours[k % 4]});

    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage frame = backdrop.copy();
        QPainter g(&frame);
        g.setRenderHint(QPainter::Antialiasing);
        g.setRenderHint(QPainter::TextAntialiasing);

        // Goes from 0 at frame 4 to 1 at frame 14. Below frame 4 it is clamped to 0, and the test
        // that follows keeps the hearts from being drawn at all.
        const double burst = easeOut((i - 4) / 10.0);
        if (i >= 4) {
            for (const Burst& b : bursts) {
                QColor c = b.colour;
                // Fades from 255 to about 38, so the hearts remain faintly visible in the final
                // picture.
                c.setAlpha(int(255 * (1 - 0.85 * burst)));
                g.setPen(Qt::NoPen);
                g.setBrush(c);
                // The hearts start 150 from the centre, underneath the circle that is painted
                // later, and so seem to come out from behind it. They end 450 to 710 away.
                const double r = 150 + b.reach * burst;
                g.drawPath(
                    ornaments::heart(centre + QPointF(std::cos(b.angle), std::sin(b.angle)) * r,
                                     b.size * (0.6 + 0.4 * burst)));
            }
        }

        // Grows over frames 0 to 5: about 120 at frame 1, about 187 at frame 3, then back to 170
        // at frame 5.
        const double radius = 170 * easeOutBack(i / 5.0);
        // Frame 0 has radius 0; without the test its thick pen could still leave a dot.
        if (radius > 1) {
            g.setPen(QPen(kGoldLight, 10));
            g.setBrush(kWhite);
            g.drawEllipse(centre, radius, radius);
        }
        // Progress of the check mark, 0 at frame 4 and 1 at frame 9, so it begins when the circle
        // has almost settled.
        const double tick = std::clamp((i - 4) / 5.0, 0.0, 1.0);
        if (tick > 0) {
            const QPointF a = centre + QPointF(-80, 0), b = centre + QPointF(-22, 58),
                          c = centre + QPointF(86, -62);
            QPen pen(kRose, 26);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            g.setPen(pen);
            // The short leg takes the first 35 percent of the progress and the long leg the rest.
            // Frame 5 (0.2) shows 57 percent of the short leg; frame 6 (0.4) shows all of it and 8
            // percent of the long one.
            const double first = std::min(1.0, tick / 0.35);
            g.drawLine(a, a + (b - a) * first);
            if (tick > 0.35)
                g.drawLine(b, b + (c - b) * ((tick - 0.35) / 0.65));
        }
        // The main line fades in over frames 9 to 12, and the second line follows two frames later
        // and is complete at frame 14. A count of 14 or less would cut the animation before it
        // finishes.
        const double words = std::clamp((i - 8) / 4.0, 0.0, 1.0);
        if (words > 0) {
            QColor c = kRoseDeep;
            c.setAlphaF(float(words));
            drawCaption(g, QRectF(0, centre.y() + 220, size.width(), 130),
                        QStringLiteral("签到成功"), font(104, true), c);
            QColor gold = kGold;
            gold.setAlphaF(float(std::clamp((i - 10) / 4.0, 0.0, 1.0)));
            drawCaption(g, QRectF(0, centre.y() + 350, size.width(), 80),
                        QStringLiteral("感谢您的祝福"), font(52, false), gold);
        }
        g.end();
        frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    }
    return frames;
}

// Needs at least one frame, as it reads the first for the size, and a delay for each frame. Stops
// at the first frame the writer refuses and then saves nothing.
bool writeGif(const QString& path, const std::vector<QImage>& frames,
              const std::vector<int>& delaysCs, GifWriter::Loop loop)
{
    // One palette is built from the whole sequence, so the colours that stay put look the same
    // from frame to frame.
    GifWriter writer(frames.front().size(), GifWriter::medianCutPalette(frames), loop);
    for (size_t i = 0; i < frames.size(); ++i) {
        if (!writer.addFrame(frames[i], delaysCs[i]))
            return false;
    }
    return writer.save(path);
}

// A row for bigButton: the file name below CapWindow, the caption as UTF-8, and the look.
struct ButtonFace {
    const char* file;
    const char* caption;
    Icon icon;
    Tone tone;
};

struct PenFace {
    const char* file;
    const char* caption;
    Icon icon;
    // Passed to drawIcon as the accent. It is left invalid for the colour wheel, which doesn't use
    // it.
    QColor colour;
};

struct StartFace {
    const char* file;
    const char* caption;
    Icon icon;
    // The two ends of the diagonal gradient; bottom also yields the caption's shadow.
    QColor top, bottom;
};

} // namespace

// Checks the argument and the font, creates the folders, then draws and writes the still pictures
// and lastly the two animations. Returns 2 for wrong usage and 1 when the font is missing or a
// file can't be written.
int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_skins <suite folder>\n");
        return 2;
    }
    // Qt picks its platform plugin when the application object is created, so this must come
    // first. With the offscreen plugin the program runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Checked up front because Qt would otherwise quietly substitute another font, and the
    // captions would come out with other shapes and widths. The query needs the application object
    // above.
    if (!QFontDatabase::families().contains(kFontFamily)) {
        std::fprintf(stderr, "make_skins: the font \"%s\" is missing (Debian fonts-noto-cjk)\n",
                     qPrintable(kFontFamily));
        return 1;
    }
    const QString suite = QString::fromLocal8Bit(argv[1]);
    const QString wedding = suite + QStringLiteral("/images/wedding/");
    const QString cap = wedding + QStringLiteral("CapWindow/");
    const QString gif = wedding + QStringLiteral("Gif/");
    const QString start = wedding + QStringLiteral("MainWindow/");
    // mkpath also creates missing parents, which covers the wedding folder that two pictures go
    // into directly. Existing folders are no error.
    for (const QString& dir : {cap, gif, start})
        QDir().mkpath(dir);

    const ButtonFace buttons[] = {
        {"cap.jpg", "拍照", Icon::Camera, Tone::Gold},
        {"Save.jpg", "保存", Icon::Save, Tone::Gold},
        {"rewrite.jpg", "重签", Icon::Rewrite, Tone::Rose},
        {"search.jpg", "引位", Icon::Pin, Tone::Rose},
        {"ShowHide.jpg", "显隐框", Icon::Eye, Tone::Rose},
        {"Mail.jpg", "邮件", Icon::Mail, Tone::Rose},
        {"print.jpg", "打印", Icon::Printer, Tone::Rose},
        {"record.jpg", "录音", Icon::Mic, Tone::Rose},
        {"return.jpg", "返回", Icon::Back, Tone::Rose},
        {"AlreadySign.jpg", "相册墙", Icon::Album, Tone::Rose},
        {"reaudio.jpg", "重录", Icon::ReRecord, Tone::Rose},
        {"help.jpg", "帮助", Icon::Help, Tone::Rose},
        {"weibo.jpg", "微博", Icon::Share, Tone::Rose},
        {"Vedio.jpg", "视频", Icon::Film, Tone::Rose},
        {"camera.jpg", "摄像头", Icon::Webcam, Tone::Rose},
        // The faces the window switches to, each with the caption of its state.
        {"cancel.jpg", "取消", Icon::Cross, Tone::Gold},
        {"camerahide.jpg", "隐藏摄像头", Icon::WebcamOff, Tone::Rose},
        {"recording.jpg", "录音中", Icon::RecordDot, Tone::Rose},
    };
    // The colours are those the pen buttons select; black is drawn as a very dark grey.
    const PenFace pens[] = {
        {"blackpen.jpg", "黑", Icon::Stroke, QColor(34, 34, 34)},
        {"bluepen.jpg", "蓝", Icon::Stroke, QColor(23, 35, 155)},
        {"redpen.jpg", "红", Icon::Stroke, QColor(255, 0, 0)},
        {"YellowPen.jpg", "土黄", Icon::Stroke, QColor(171, 94, 16)},
        {"GreenPen.jpg", "墨绿", Icon::Stroke, QColor(91, 162, 34)},
        {"PurplePen.jpg", "紫", Icon::Stroke, QColor(96, 19, 173)},
        {"definepen.jpg", "自定义", Icon::Colour, QColor()},
        {"pen.jpg", "铅笔", Icon::Pencil, QColor(230, 190, 90)},
        {"maskpen.jpg", "荧光笔", Icon::Marker, QColor(233, 233, 22)},
        {"BrushPen.jpg", "毛笔", Icon::Brush, QColor(60, 50, 50)},
    };
    // No faces for the programs the suite does not ship (the leaf, photo and free walls, the
    // message board): their buttons stay hidden.
    const StartFace starts[] = {
        {"sign.jpg", "拍照", Icon::Camera, QColor(236, 160, 172), QColor(196, 84, 102)},
        {"lottery.jpg", "抽奖", Icon::Gift, QColor(240, 200, 110), QColor(196, 140, 50)},
        {"manage.jpg", "管理", Icon::Gear, QColor(180, 170, 200), QColor(118, 100, 150)},
        {"quit.jpg", "退出", Icon::Power, QColor(200, 160, 160), QColor(140, 96, 100)},
        {"photowall.jpg", "3D签到", Icon::Cube, QColor(150, 190, 230), QColor(80, 120, 180)},
        {"dunmere.jpg", "打印墙", Icon::Printer, QColor(140, 200, 200), QColor(60, 140, 150)},
        {"mutiphoto.jpg", "双屏拍照", Icon::TwoCameras, QColor(170, 190, 240),
         QColor(100, 110, 190)},
    };

    bool ok = true;
    // A failed picture is reported and remembered but doesn't stop the run, so one run lists each
    // failure. The null format makes Qt choose by file suffix, which is how .jpg and .png share
    // this helper.
    auto save = [&ok](const QImage& img, const QString& path) {
        if (!img.save(path, nullptr, 92)) {
            std::fprintf(stderr, "make_skins: could not write %s\n", qPrintable(path));
            ok = false;
        }
    };
    for (const ButtonFace& b : buttons)
        save(bigButton(QString::fromUtf8(b.caption), b.icon, b.tone),
             cap + QString::fromUtf8(b.file));
    for (const PenFace& p : pens)
        save(penButton(QString::fromUtf8(p.caption), p.icon, p.colour),
             cap + QString::fromUtf8(p.file));
    save(panelStrip(), cap + QStringLiteral("back.jpg"));
    save(panelCard(), cap + QStringLiteral("operatebk.jpg"));
    save(cornerIcon(), cap + QStringLiteral("ico.png"));
    save(helpPicture(), wedding + QStringLiteral("help.jpg"));
    for (const StartFace& s : starts)
        save(startButton(QString::fromUtf8(s.caption), s.icon, s.top, s.bottom),
             start + QString::fromUtf8(s.file));
    save(startBackground(), wedding + QStringLiteral("background.jpg"));

    constexpr int kIdleFrames = 24;
    const std::vector<QImage> idle = idleFrames(kIdleFrames);
    // 24 frames of 8 hundredths of a second make a loop of 1.92 seconds.
    if (!writeGif(gif + QStringLiteral("Normal.gif"), idle, std::vector<int>(idle.size(), 8),
                  GifWriter::Loop::Forever)) {
        std::fprintf(stderr, "make_skins: could not write Normal.gif\n");
        ok = false;
    }
    constexpr int kSavedFrames = 18;
    // With 18 frames the last index is 17, while the motion is over at 14, so the final frames
    // already show the finished picture.
    const std::vector<QImage> saved = savedFrames(kSavedFrames);
    std::vector<int> savedDelays(saved.size(), 5);
    // Holds the last frame for 0.9 seconds so the message can be read. The whole run takes 17 x 5
    // + 90 = 175 hundredths of a second.
    savedDelays.back() = 90;
    if (!writeGif(gif + QStringLiteral("Save.gif"), saved, savedDelays, GifWriter::Loop::Once)) {
        std::fprintf(stderr, "make_skins: could not write Save.gif\n");
        ok = false;
    }
    return ok ? 0 : 1;
}
