#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

// The frame over the video loop: a child of the loop's window painted with per-pixel alpha
// above the player, whose fully transparent area decides where the player goes. GUI thread.
class CDlgPngTemplate : public QWidget {
    Q_OBJECT
public:
    explicit CDlgPngTemplate(QWidget* parent);

    // Moves to m_placeRect (unless empty) and renders the frame picture.
    bool OnInitDialog();
    // Loads the picture stretched to this widget's size, finds the hole, and paints it with
    // `constantAlpha` (0-255). A missing picture leaves the layer clear and the hole the
    // whole area.
    void RenderFrame(const QString& path, int constantAlpha);

    QRect m_placeRect; // where the frame goes, in screen coordinates; set before OnInitDialog
    QRect m_holeRect;  // where the player goes, in this widget's coordinates
    QImage m_layer;    // what is painted, premultiplied ARGB
    // The average colour of the frame's bottom row (invalid without a frame), for the
    // window around the frame.
    QColor m_edgeColour;

protected:
    void paintEvent(QPaintEvent* event) override;
};
