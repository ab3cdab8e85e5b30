#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QSize>

#include <vector>

// Control ids of the dialogs: every control keeps the numeric id its dialog gives it, so
// handlers, layouts and tests find it by id.
void SetDlgItemId(QWidget* control, int id);
int GetDlgItemId(const QWidget* control);
// The child of `dialog` with that id (any depth), or null.
QWidget* GetDlgItem(const QWidget* dialog, int id);

// A push button that draws a picture (keyed on a transparent colour) beside or over its
// caption. GUI thread.
class CButtonST : public QAbstractButton {
    Q_OBJECT
public:
    enum Align {
        ST_ALIGN_HORIZ = 0,
        ST_ALIGN_VERT = 1,
        ST_ALIGN_HORIZ_RIGHT = 2,
        ST_ALIGN_OVERLAP = 3
    };
    enum ColorIndex {
        BTNST_COLOR_BK_IN,
        BTNST_COLOR_FG_IN,
        BTNST_COLOR_BK_OUT,
        BTNST_COLOR_FG_OUT,
        BTNST_COLOR_BK_FOCUS,
        BTNST_COLOR_FG_FOCUS,
        BTNST_MAX_COLORS
    };

    explicit CButtonST(QWidget* parent = nullptr);

    // `in` is shown normally, `out` (optional) while the pointer is over the button; pixels
    // of `transparent` are not drawn. An empty picture removes it.
    void SetBitmaps(const QImage& in, QRgb transparent, const QImage& out = QImage(),
                    QRgb outTransparent = 0);
    void SetAlign(int align, bool repaint = true);
    void SetColor(int index, const QColor& color, bool repaint = true);
    void SetTooltipText(const QString& text);
    // Draw nothing behind the picture: the parent shows through.
    void DrawTransparent(bool transparent = true);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    static QImage keyed(const QImage& picture, QRgb transparent);

    QImage m_in;
    QImage m_out;
    int m_align = ST_ALIGN_HORIZ;
    bool m_hover = false;
    bool m_transparent = true;
    QColor m_colors[BTNST_MAX_COLORS];
};

// A static text with its own colours and font weight. GUI thread.
class CLabel : public QLabel {
    Q_OBJECT
public:
    explicit CLabel(QWidget* parent = nullptr);
    CLabel& SetText(const QString& text);
    CLabel& SetTextColor(const QColor& color);
    CLabel& SetBkColor(const QColor& color);
    CLabel& SetFontBold(bool bold);
    CLabel& SetFontSize(int points);
    // No background: the parent shows through (the default).
    CLabel& SetTransparent(bool transparent);
};

// Moves and sizes a control by the factors (position and size multiplied, truncated).
void SetControlPosition(QWidget* control, double sx, double sy);

// Keeps controls in place when a dialog is resized. Anchor flags of a row:
//   1  the control keeps its distance to the left edge (it does not move sideways);
//   4  it keeps its distance to the right edge (it moves with it);
//   32 it keeps its distances to all edges (it grows with the dialog).
// `percent` is the share of the size change applied (100 = all of it). The mode says what
// happens vertically to controls that do not grow: 0 they stay, 1 they keep their distance
// to the bottom edge, 2 they keep their relative height in the dialog.
struct AS_CTRLDATA {
    int id = 0;
    int anchor = 0;
    int percent = 100;
    int mode = 0;
    unsigned char flag = 0; // nonzero: record the control's own size when the table is given
    QSize size;
};

class CAutoCtrlSize {
public:
    void AS_InitData(const AS_CTRLDATA* rows, int count, QWidget* dialog);
    // Re-lays the controls for a dialog client size of width x height.
    void AS_OnSize(int type, int width, int height);

private:
    struct Row {
        AS_CTRLDATA data;
        QWidget* control = nullptr;
        QRect start;
    };
    std::vector<Row> m_rows;
    QWidget* m_dialog = nullptr;
    QSize m_startSize;
};
