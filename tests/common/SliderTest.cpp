/*
 * Checks a slider that jumps to a pressed place, follows a drag, reports mouse releases and paints
 * a picture as its thumb with red left out. The position arithmetic is tested first, through
 * static functions and plain numbers. The later tests send mouse events to a slider in a shown
 * window, or grab that window as an image. Each of them builds its own window and sets the range
 * and then the value before it presses or grabs, so no slider state passes from one test to the
 * next.
 */
#include "CMySliderControl.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The alpha byte is FF because QImage::pixel() returns opaque values for RGB32 images, so these
// can be compared with == directly.
constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// 10 x 19, red (transparent) around a blue middle.
QImage thumbPicture()
{
    // RGB32 carries no alpha, so anything see-through must come from the slider keying out red.
    // Blue fills x 3 to 6 and y 5 to 13, which includes (4, 9), the centre QRect computes for a 10
    // x 19 handle.
    QImage thumb(10, 19, QImage::Format_RGB32);
    thumb.fill(kRed);
    for (int y = 5; y < 14; ++y)
        for (int x = 3; x < 7; ++x)
            thumb.setPixel(x, y, kBlue);
    return thumb;
}

class ProbeSlider : public CMySliderControl {
public:
    using CMySliderControl::CMySliderControl;
    // initStyleOption is protected in Qt, hence the subclass. The rectangle is in the slider's own
    // coordinates and depends on the current value, so ask again after the value changes.
    QRect handleRect()
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    }
};

// A green parent with a 150 x 24 slider at (20, 20).
struct SliderWindow {
    explicit SliderWindow(const QImage& thumb = thumbPicture())
    {
        parent.resize(240, 64);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, QColor(kGreen));
        parent.setPalette(palette);
        parent.setAutoFillBackground(true);
        // The parent owns and deletes the slider. It is added before show(), since a child created
        // under a visible parent stays hidden until it is shown itself.
        slider = new ProbeSlider(thumb, &parent);
        // Covers x 20 to 169 and y 20 to 43 of the parent; the drawing test samples exactly these
        // corners.
        slider->setGeometry(20, 20, 150, 24);
        parent.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    QWidget parent;
    ProbeSlider* slider = nullptr;
};

// ---- the formulas ----

TEST(SliderFormula, PressAndDragPositions)
{
    // The offset (maximum - minimum) / width * x is cut to a whole number before the minimum is
    // added, and the result is held within the range. For 1..20 on 150 pixels, x 75 gives 9.5, cut
    // to 9, so 10. The order matters below zero: -1000 + 499 is -501, while cutting the sum would
    // give -500. An empty range or zero width yields the minimum.
    const struct {
        const char* name;
        int minimum, maximum, widthPx, x, press, drag;
    } cases[] = {
        {"0..100 quarter", 0, 100, 200, 50, 25, 25},
        {"0..10 truncates", 0, 10, 100, 33, 3, 3},
        {"1..20 middle", 1, 20, 150, 75, 10, 10},
        {"1..20 far right", 1, 20, 134, 141, 20, 20},
        {"1..20 left end", 1, 20, 150, 0, 1, 1},
        {"past the right end", 0, 20, 100, 200, 20, 20},
        {"left of the control", 0, 20, 100, -10, 0, 0},
        // 1000 / 60 in single precision times 30 is just under 500.
        {"volume -1000..0 middle", -1000, 0, 60, 30, -501, -501},
        {"volume -1000..0 quarter", -1000, 0, 60, 15, -751, -751},
        {"volume -1000..0 on 100 px", -1000, 0, 100, 25, -750, -750},
        {"empty range", 5, 5, 100, 50, 5, 5},
        {"no width", 1, 20, 0, 50, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CMySliderControl::pressPosition(c.minimum, c.maximum, c.widthPx, c.x), c.press)
            << c.name;
        EXPECT_EQ(CMySliderControl::dragPosition(c.minimum, c.maximum, c.widthPx, c.x), c.drag)
            << c.name;
    }
}

// ---- press and drag ----

TEST(SliderPress, JumpsToThePressedPlaceInOnePageStep)
{
    enum Where { FarRight, FarLeft, Middle, ThreeQuarters };
    const struct {
        const char* name;
        int minimum, maximum, start;
        Where where;
    } cases[] = {
        {"1..20 far right", 1, 20, 5, FarRight},
        {"1..20 far left", 1, 20, 15, FarLeft},
        {"1..20 middle", 1, 20, 1, Middle},
        {"0..300 three quarters", 0, 300, 0, ThreeQuarters},
        {"volume -1000..0 middle", -1000, 0, -1000, Middle},
        {"volume -1000..0 far left", -1000, 0, 0, FarLeft},
    };
    for (const auto& c : cases) {
        SliderWindow s;
        // The range must come first: QAbstractSlider clamps setValue to the current range, and the
        // default 0..99 would turn a start of -1000 into 0.
        s.slider->setRange(c.minimum, c.maximum);
        s.slider->setValue(c.start);
        const QRect channel = s.slider->channelRect();
        // The width is a divisor further down, so an empty channel ends the test here.
        ASSERT_GT(channel.width(), 0);
        const int x = c.where == FarRight  ? channel.left() + channel.width() - 1
                      : c.where == FarLeft ? channel.left()
                      : c.where == Middle  ? channel.left() + channel.width() / 2
                                           : channel.left() + channel.width() * 3 / 4;
        // The x passed in counts from the control's left edge, while the width is that of the
        // channel alone.
        const int expected =
            CMySliderControl::pressPosition(c.minimum, c.maximum, channel.width(), x);
        QSignalSpy actions(s.slider, &QAbstractSlider::actionTriggered);
        QTest::mousePress(s.slider, Qt::LeftButton, {}, QPoint(x, 12));
        EXPECT_EQ(s.slider->value(), expected) << c.name;
        // Fatal on a mismatch, because the next check reads the first recorded action.
        ASSERT_EQ(actions.size(), 1) << c.name;
        EXPECT_EQ(actions[0][0].toInt(), expected > c.start ? QAbstractSlider::SliderPageStepAdd
                                                            : QAbstractSlider::SliderPageStepSub)
            << c.name;
        // The page step is set to the exact distance, so one step lands on the target: from 5 to
        // 20 it is 15.
        EXPECT_EQ(s.slider->pageStep(), std::abs(expected - c.start)) << c.name;
        // Within about one step of the pressed place.
        const double place =
            c.minimum + double(c.maximum - c.minimum) * (x - channel.left()) / channel.width();
        // One pixel is worth this much. Since x includes the channel's left margin, the value may
        // overshoot by step times that margin; the extra 1.0 covers the fraction cut off.
        const double step = double(c.maximum - c.minimum) / channel.width();
        EXPECT_LE(std::abs(s.slider->value() - place), step * channel.left() + 1.0) << c.name;
        QTest::mouseRelease(s.slider, Qt::LeftButton, {}, QPoint(x, 12));
    }
}

// Uses a literal 20 instead of the formula's own answer. With a channel of 134 pixels starting at
// 8, the last pixel is x 141: 19 / 134 * 141 is 19.99, cut to 19, plus 1 is 20. Counting from the
// channel's edge would give x 133 and stop at 19.
TEST(SliderPress, FarRightOfOneToTwentyReachesTwenty)
{
    SliderWindow s;
    s.slider->setRange(1, 20);
    s.slider->setValue(3);
    const QRect channel = s.slider->channelRect();
    QTest::mousePress(s.slider, Qt::LeftButton, {},
                      QPoint(channel.left() + channel.width() - 1, 12));
    EXPECT_EQ(s.slider->value(), 20);
}

TEST(SliderDrag, FollowsThePointerWhileTheButtonIsDown)
{
    SliderWindow s;
    s.slider->setRange(1, 20);
    s.slider->setValue(1);
    QTest::mousePress(s.slider, Qt::LeftButton, {}, QPoint(2, 12));
    // 19 / 150 * x, plus the minimum, on a 150-pixel control.
    const struct {
        int x;
        int value;
    } moves[] = {{75, 10}, {30, 4}, {149, 19}, {200, 20}, {-5, 1}, {120, 16}};
    // A drag scales by the whole control width, not the channel's. The moves go back and forth to
    // show that the value depends on x alone: 30 gives 3.8, cut to 3, so 4, while 200 and -5 are
    // held at the ends.
    for (const auto& m : moves) {
        QTest::mouseMove(s.slider, QPoint(m.x, 12));
        EXPECT_EQ(s.slider->value(), m.value) << m.x;
    }
    QTest::mouseRelease(s.slider, Qt::LeftButton, {}, QPoint(120, 12));
    // With the button down, x 10 would give 2; staying at 16 shows that the release ended the
    // drag.
    QTest::mouseMove(s.slider, QPoint(10, 12));
    EXPECT_EQ(s.slider->value(), 16);
}

TEST(SliderDrag, VolumeRangeFollowsThePointer)
{
    SliderWindow s;
    s.slider->setRange(-1000, 0);
    s.slider->setValue(0);
    QTest::mousePress(s.slider, Qt::LeftButton, {}, QPoint(140, 12));
    // The last move is one pixel beyond the control: 150 reaches 0 exactly, whereas 149 gives 993
    // and so only -7.
    const struct {
        int x;
        int value;
    } moves[] = {{75, -500}, {15, -900}, {150, 0}};
    for (const auto& m : moves) {
        QTest::mouseMove(s.slider, QPoint(m.x, 12));
        EXPECT_EQ(s.slider->value(), m.value) << m.x;
    }
    QTest::mouseRelease(s.slider, Qt::LeftButton, {}, QPoint(150, 12));
}

// ---- release notification ----

TEST(SliderRelease, EveryLeftReleaseAfterAPressIsReported)
{
    SliderWindow s;
    s.slider->setRange(1, 20);
    s.slider->setValue(10);
    QSignalSpy released(s.slider, &CMySliderControl::captureReleased);

    QTest::mouseClick(s.slider, Qt::LeftButton, {}, QPoint(10, 12)); // on the track
    EXPECT_EQ(released.size(), 1);

    // Read after the first click, which may have moved the thumb.
    const QPoint thumb = s.slider->handleRect().center();
    QTest::mouseClick(s.slider, Qt::LeftButton, {}, thumb); // on the thumb
    EXPECT_EQ(released.size(), 2);

    QTest::mousePress(s.slider, Qt::LeftButton, {}, QPoint(30, 12));
    QTest::mouseMove(s.slider, QPoint(90, 12));
    QTest::mouseMove(s.slider, QPoint(100, 12));
    // Moves alone report nothing; the count rises with the release.
    EXPECT_EQ(released.size(), 2);
    QTest::mouseRelease(s.slider, Qt::LeftButton, {}, QPoint(100, 12));
    EXPECT_EQ(released.size(), 3);

    const int value = s.slider->value();
    // The right button neither reports a release nor moves the value.
    QTest::mouseClick(s.slider, Qt::RightButton, {}, QPoint(140, 12));
    EXPECT_EQ(released.size(), 3);
    EXPECT_EQ(s.slider->value(), value);
}

// ---- drawing ----

TEST(SliderDrawing, ThumbIsKeyedOnRedAndTheParentShowsThrough)
{
    SliderWindow s;
    s.slider->setRange(1, 20);
    s.slider->setValue(10);
    const QImage shot = s.parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The picture is of the parent, so the handle is shifted by the slider's position to match its
    // pixels.
    const QRect handle = s.slider->handleRect().translated(s.slider->pos());

    // The corners of the control lie outside groove and thumb: the parent's green.
    for (const QPoint pt : {QPoint(20, 20), QPoint(169, 20), QPoint(20, 43), QPoint(169, 43)})
        EXPECT_EQ(shot.pixel(pt), kGreen) << pt.x() << "," << pt.y();

    // The blue middle of the thumb is drawn; its red border is not.
    EXPECT_EQ(shot.pixel(handle.center()), kBlue);
    int red = 0;
    // QRect's bottom() and right() are the last pixels inside, hence <= in both loops.
    for (int y = handle.top(); y <= handle.bottom(); ++y)
        for (int x = handle.left(); x <= handle.right(); ++x)
            red += shot.pixel(x, y) == kRed;
    EXPECT_EQ(red, 0);
}

TEST(SliderDrawing, AllRedOrMissingThumbDrawsNoThumb)
{
    QImage allRed(10, 19, QImage::Format_RGB32);
    allRed.fill(kRed);
    SliderWindow keyed(allRed);
    // Braces are needed: with parentheses this would declare a function instead of a variable.
    SliderWindow missing{QImage()};
    for (SliderWindow* s : {&keyed, &missing}) {
        s->slider->setRange(1, 20);
        s->slider->setValue(10);
    }
    const QImage a = keyed.parent.grab().toImage();
    const QImage b = missing.parent.grab().toImage();
    EXPECT_EQ(a, b);
    // No blue and no red anywhere.
    const QImage shot = a.convertToFormat(QImage::Format_RGB32);
    // Fatal, so a wrong picture stops at its first bad pixel instead of reporting thousands.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ASSERT_TRUE(shot.pixel(x, y) != kRed && shot.pixel(x, y) != kBlue) << x << "," << y;
}

} // namespace
