/*
 * Gives dialog controls numeric ids and supplies a picture button, a label with chainable setters
 * and a resize helper. The button's appearance setters and pointer events only store state and ask
 * for a repaint; paintEvent turns that state into pixels. For resizing, AS_InitData must run
 * first: it finds the controls by id and records their starting geometry, from which AS_OnSize
 * works out each new one.
 */
#include "Controls.h"

#include <QPainter>

namespace {
const char* const kIdProperty = "dlgItemId";
}

void SetDlgItemId(QWidget* control, int id)
{
    control->setProperty(kIdProperty, id);
}

// 0 stands for "no id": a null control and one that was never given an id both return it.
int GetDlgItemId(const QWidget* control)
{
    return control ? control->property(kIdProperty).toInt() : 0;
}

// With duplicate ids the first match wins. Looking for 0 finds the first child without an id, so
// real ids should be nonzero.
QWidget* GetDlgItem(const QWidget* dialog, int id)
{
    if (!dialog)
        return nullptr;
    const auto children = dialog->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (GetDlgItemId(w) == id)
            return w;
    }
    return nullptr;
}

// ---- CButtonST

CButtonST::CButtonST(QWidget* parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    // The background entries stay invalid colours, which paintEvent takes as nothing to fill.
    m_colors[BTNST_COLOR_FG_IN] = Qt::black;
    m_colors[BTNST_COLOR_FG_OUT] = Qt::black;
    m_colors[BTNST_COLOR_FG_FOCUS] = Qt::black;
}

QImage CButtonST::keyed(const QImage& picture, QRgb transparent)
{
    if (picture.isNull())
        return QImage();
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out of the comparison: key 0xFF00FF matches the opaque pixel 0xFFFF00FF, which
    // becomes 0, fully transparent. The conversion to ARGB32 above is what allows a row to be read
    // as QRgb values.
    const QRgb key = transparent & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == key)
                row[x] = 0;
        }
    }
    return out;
}

void CButtonST::SetBitmaps(const QImage& in, QRgb transparent, const QImage& out,
                           QRgb outTransparent)
{
    m_in = keyed(in, transparent);
    // With the default key 0, black pixels of the hover picture become transparent.
    m_out = keyed(out, outTransparent);
    update();
}

void CButtonST::SetAlign(int align, bool repaint)
{
    m_align = align;
    if (repaint)
        update();
}

void CButtonST::SetColor(int index, const QColor& color, bool repaint)
{
    if (index < 0 || index >= BTNST_MAX_COLORS)
        return;
    m_colors[index] = color;
    if (repaint)
        update();
}

void CButtonST::SetTooltipText(const QString& text)
{
    setToolTip(text);
}

void CButtonST::DrawTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
}

QSize CButtonST::sizeHint() const
{
    return m_in.isNull() ? QSize(80, 30) : m_in.size();
}

void CButtonST::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CButtonST::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Paints from back to front: background, picture, veil when disabled, caption. While the button is
// down, picture and caption move one pixel right and down.
void CButtonST::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    const QColor bk = m_colors[m_hover ? BTNST_COLOR_BK_IN : BTNST_COLOR_BK_OUT];
    if (!m_transparent && bk.isValid())
        p.fillRect(r, bk);

    const QImage& picture = (m_hover && !m_out.isNull()) ? m_out : m_in;
    const int shift = isDown() ? 1 : 0;
    QRect textRect = r;
    if (!picture.isNull()) {
        // Width and height are limited separately and the picture is drawn into the result, so
        // 100x40 in an 80x60 button is squeezed to 80x40.
        QRect pic(QPoint(0, 0), picture.size().boundedTo(r.size()));
        switch (m_align) {
        case ST_ALIGN_VERT:
            pic.moveTopLeft(QPoint((r.width() - pic.width()) / 2, 0));
            // The caption gets the space the picture leaves. QRect's bottom() is the last row
            // inside: a picture 32 high ends at row 31 and the text starts at 32.
            textRect.setTop(pic.bottom() + 1);
            break;
        case ST_ALIGN_HORIZ_RIGHT:
            pic.moveTopLeft(QPoint(r.width() - pic.width(), (r.height() - pic.height()) / 2));
            textRect.setRight(pic.left() - 1);
            break;
        case ST_ALIGN_OVERLAP:
            pic.moveCenter(r.center());
            break;
        default:
            pic.moveTopLeft(QPoint(0, (r.height() - pic.height()) / 2));
            textRect.setLeft(pic.right() + 1);
            break;
        }
        p.drawImage(pic.translated(shift, shift), picture);
    }
    // Whitens background and picture; the caption is drawn afterwards and keeps its full colour.
    if (!isEnabled())
        p.fillRect(r, QColor(255, 255, 255, 110));
    if (!text().isEmpty() && textRect.width() > 4 && textRect.height() > 4) {
        p.setPen(m_colors[m_hover ? BTNST_COLOR_FG_IN : BTNST_COLOR_FG_OUT]);
        p.drawText(textRect.translated(shift, shift), Qt::AlignCenter, text());
    }
}

// ---- CLabel

CLabel::CLabel(QWidget* parent) : QLabel(parent)
{
    setAutoFillBackground(false);
}

CLabel& CLabel::SetText(const QString& text)
{
    setText(text);
    return *this;
}

CLabel& CLabel::SetTextColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
    return *this;
}

CLabel& CLabel::SetBkColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    // The palette colour shows only with auto fill on. SetTransparent(true) turns the fill off
    // again but keeps the colour.
    setAutoFillBackground(true);
    return *this;
}

CLabel& CLabel::SetFontBold(bool bold)
{
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    return *this;
}

CLabel& CLabel::SetFontSize(int points)
{
    QFont f = font();
    f.setPointSize(points);
    setFont(f);
    return *this;
}

CLabel& CLabel::SetTransparent(bool transparent)
{
    setAutoFillBackground(!transparent);
    return *this;
}

// ---- layout

void SetControlPosition(QWidget* control, double sx, double sy)
{
    if (!control)
        return;
    // Works from the current geometry, so repeated calls multiply: a width of 100 scaled twice by
    // 1.5 ends at 225.
    const QRect g = control->geometry();
    control->setGeometry(int(g.x() * sx), int(g.y() * sy), int(g.width() * sx),
                         int(g.height() * sy));
}

void CAutoCtrlSize::AS_InitData(const AS_CTRLDATA* rows, int count, QWidget* dialog)
{
    // Cleared before the checks, so a call with nothing usable also drops the old table. Controls
    // are kept as plain pointers and must live as long as the table is used.
    m_rows.clear();
    m_dialog = dialog;
    if (!dialog || !rows || count <= 0)
        return;
    m_startSize = dialog->size();
    for (int i = 0; i < count; ++i) {
        Row row;
        row.data = rows[i];
        row.control = GetDlgItem(dialog, rows[i].id);
        if (row.control) {
            row.start = row.control->geometry();
            if (row.data.flag)
                row.data.size = row.control->size();
        }
        m_rows.push_back(row);
    }
}

void CAutoCtrlSize::AS_OnSize(int, int width, int height)
{
    // An empty start size also has to stop here because mode 2 divides by its height.
    if (!m_dialog || m_startSize.isEmpty())
        return;
    for (const Row& row : m_rows) {
        if (!row.control)
            continue;
        const double share = row.data.percent / 100.0;
        // Measured from the starting size, not the last one, so rounding does not add up over many
        // resizes. From 800 to 1000 wide at 50 percent, dx is 100.
        const int dx = int((width - m_startSize.width()) * share);
        const int dy = int((height - m_startSize.height()) * share);
        QRect g = row.start;
        // Growing takes precedence: with 32 set, flag 4 and the mode are ignored.
        if (row.data.anchor & 32) {
            g.setWidth(g.width() + dx);
            g.setHeight(g.height() + dy);
        } else {
            if (row.data.anchor & 4)
                g.moveLeft(g.left() + dx);
            if (row.data.mode == 1)
                g.moveTop(g.top() + dy);
            else if (row.data.mode == 2)
                g.moveTop(int(double(g.top()) * height / m_startSize.height()));
        }
        row.control->setGeometry(g);
    }
}
