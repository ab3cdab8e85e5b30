#pragma once

#include "CBitmapEx.h"

#include <QColor>
#include <QCursor>
#include <QPushButton>

#include <optional>

namespace UICONTROL {

// A push button that paints one of three pictures (normal, hovered, pressed; the normal one
// stands in for a missing other), optionally with black keyed out, over an optional background
// rectangle. GUI thread.
class CButtonEx : public QPushButton {
    Q_OBJECT
public:
    explicit CButtonEx(QWidget* parent = nullptr);

    CBitmapEx& normalPicture() { return m_normal; }
    CBitmapEx& hoverPicture() { return m_hover; }
    CBitmapEx& pressedPicture() { return m_pressed; }
    void setBlackKey(bool on)
    {
        m_blackKey = on;
        update();
    }
    void setTransparent(bool on)
    {
        m_transparent = on;
        update();
    }
    void setBackgroundColour(QColor c)
    {
        m_background = c;
        update();
    }
    // The button's own cursor; none keeps the owner's.
    void setOwnCursor(const QCursor& cursor);
    // Sound names kept for when a sound layer plays them; the wall's button has none.
    void setSounds(QString hover, QString press)
    {
        m_hoverSound = std::move(hover);
        m_pressSound = std::move(press);
    }
    bool hovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CBitmapEx m_normal;
    CBitmapEx m_hover;
    CBitmapEx m_pressed;
    bool m_hovering = false;
    std::optional<QCursor> m_cursor;
    bool m_blackKey = false;
    QString m_hoverSound;
    QString m_pressSound;
    bool m_transparent = true;
    QColor m_background = QColor(0xA4, 0xE5, 0xEF); // COLORREF 0xEFE5A4
};

} // namespace UICONTROL
