/*
 * Turns the pointer's x into a slider position and moves there in one page action. A press goes
 * through pressPosition and a drag through dragPosition, and both end in pageTo. Painting leaves
 * the groove to the style and lays the picture thumb over it, in the rectangle the style gives for
 * its own handle.
 */
#include "CMySliderControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

const QColor kThumbKey(255, 0, 0);

// minimum + integer part of (maximum - minimum) / widthPx * x, kept inside the range. The
// minimum is added so that ranges not starting at 0 (the wall's -1000..0 volume) land at
// the pointer too.
int scaledPosition(int minimum, int maximum, int widthPx, int x)
{
    if (widthPx <= 0 || maximum <= minimum)
        return minimum;
    // Widened to 64 bits first, since maximum - minimum can overflow an int. For -1000..0 over 200
    // pixels the factor is 5, so x = 50 gives offset 250 and position -750.
    const float factor = float(qint64(maximum) - minimum) / float(widthPx);
    const float offset = std::clamp(factor * float(x), -2.0e9f, 2.0e9f);
    const qint64 target = qint64(minimum) + qint64(offset);
    // A drag can leave the control: x = -10 in that example gives -1050, which is pinned to -1000.
    return int(std::clamp<qint64>(target, minimum, maximum));
}

} // namespace

CMySliderControl::CMySliderControl(const QImage& thumb, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    m_thumb.setImage(thumb);
}

QRect CMySliderControl::channelRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // The handle's left edge runs from 0 to width - handle width.
    return QRect(handle.width() / 2, groove.top(), width() - handle.width(), groove.height());
}

int CMySliderControl::pressPosition(int minimum, int maximum, int channelWidthPx, int x)
{
    return scaledPosition(minimum, maximum, channelWidthPx, x);
}

// Divides by the whole width, not the channel's. With a 40-pixel handle in a 200-pixel control and
// a range of 0..100, x = 80 gives 40 here but 50 in pressPosition.
int CMySliderControl::dragPosition(int minimum, int maximum, int clientWidthPx, int x)
{
    return scaledPosition(minimum, maximum, clientWidthPx, x);
}

void CMySliderControl::paintEvent(QPaintEvent*)
{
    // No background fill: the parent's picture shows through around the groove.
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The handle is left out, or the style would draw its own under the picture.
    option.subControls = QStyle::SC_SliderGroove;
    if (tickPosition() != NoTicks)
        option.subControls |= QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    DrawThumb(style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this),
              &painter);
}

void CMySliderControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_captured = true;
    OnLButtonDown(event->buttons(), event->position().toPoint());
    event->accept();
}

void CMySliderControl::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event->buttons(), event->position().toPoint());
    event->accept();
}

void CMySliderControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_captured) {
        event->ignore();
        return;
    }
    m_captured = false;
    event->accept();
    emit captureReleased();
}

void CMySliderControl::OnLButtonDown(Qt::MouseButtons, QPoint point)
{
    const QRect channel = channelRect();
    if (channel.width() > 0)
        pageTo(pressPosition(minimum(), maximum(), channel.width(), point.x()));
}

void CMySliderControl::OnMouseMove(Qt::MouseButtons buttons, QPoint point)
{
    if ((buttons & Qt::LeftButton) && width() > 0)
        pageTo(dragPosition(minimum(), maximum(), width(), point.x()));
}

bool CMySliderControl::DrawThumb(QRect rect, QPainter* dc)
{
    m_thumb.DrawTransparent(dc, rect, kThumbKey);
    return true;
}

// The thumb reaches the target as one page step toward it, so owners see a page action.
void CMySliderControl::pageTo(int target)
{
    // sliderPosition is compared rather than value, as the two can differ while tracking is off.
    // An unchanged target triggers no action.
    const int position = sliderPosition();
    if (target == position)
        return;
    // The page step keeps this distance afterwards. From 20 to 75 it becomes 55 and
    // SliderPageStepAdd is triggered; the distance has no sign, so the action carries the
    // direction.
    setPageStep(int(std::min<qint64>(std::abs(qint64(target) - position), INT_MAX)));
    triggerAction(target > position ? SliderPageStepAdd : SliderPageStepSub);
}
