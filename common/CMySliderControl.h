#pragma once

#include "CBitmapEx.h"

#include <QSlider>

class QMouseEvent;
class QPaintEvent;
class QPainter;

// The trackbar of the touch screens: a picture thumb (pure red pixels transparent) over the
// standard groove, the parent's picture showing through everywhere else, and a press or a
// left-button drag that moves the thumb straight to the pointer (as one page step, reported
// through actionTriggered with SliderPageStepAdd or SliderPageStepSub). Horizontal; the rest
// is QSlider's interface. GUI thread only.
class CMySliderControl : public QSlider {
    Q_OBJECT
public:
    // The thumb picture is stretched into the style's handle rectangle; a null picture draws
    // no thumb at all.
    explicit CMySliderControl(const QImage& thumb, QWidget* parent = nullptr);

    // The span the thumb's centre travels, in the control's coordinates.
    QRect channelRect() const;

    // Where a press at x puts the thumb: minimum + integer part of
    // (maximum - minimum) / channel width * x, in single precision. channelWidthPx > 0.
    static int pressPosition(int minimum, int maximum, int channelWidthPx, int x);
    // Where a drag at x puts it: the same with the client width. clientWidthPx > 0.
    static int dragPosition(int minimum, int maximum, int clientWidthPx, int x);

signals:
    // The left button was released after a press on the control (a click or a drag's end).
    void captureReleased();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    void OnLButtonDown(Qt::MouseButtons buttons, QPoint point);
    void OnMouseMove(Qt::MouseButtons buttons, QPoint point);
    bool DrawThumb(QRect rect, QPainter* dc);

private:
    void pageTo(int target);

    CBitmapEx m_thumb;
    bool m_captured = false;
};
