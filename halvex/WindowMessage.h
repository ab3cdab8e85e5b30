#pragma once

#include <QEvent>
#include <QtGlobal>

// Messages the station's signing window accepts from other programs.
inline constexpr quint32 WM_REMOTE_COMMAND = 0x0400 + 199;   // wParam: the command code
inline constexpr quint32 WM_SHOW_SIGN_WINDOW = 0x0400 + 201; // show and raise the window
inline constexpr quint32 WM_NEXT_TEMPLATE = 0x0400 + 889;    // the next frame template

// One of those messages, delivered to the main window (SetMainWnd) on the GUI thread.
class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(quint32 message, qint64 wParam, qint64 lParam)
        : QEvent(eventType()), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {}
    static QEvent::Type eventType()
    {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    quint32 message() const { return m_message; }
    qint64 wParam() const { return m_wParam; }
    qint64 lParam() const { return m_lParam; }

private:
    quint32 m_message;
    qint64 m_wParam;
    qint64 m_lParam;
};
