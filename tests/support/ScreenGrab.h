#pragma once

// For the tests that look at real windows on the X display (the test command runs them under
// Xvfb). GRAB_SCREEN names the grab_screen program; xdotool drives their input.

#include "TestSupport.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace testsupport {

// The environment for programs that show their windows on the display: the tests themselves
// run offscreen.
inline QProcessEnvironment onDisplay()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// Runs xdotool on the display; its output, trimmed.
inline QString xdotool(const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(onDisplay());
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Real input: the pointer moves to `p` and clicks the left button.
inline void clickAt(QPoint p)
{
    // A step beside it first: xdotool's --sync never returns when the pointer already rests
    // on the target over a window.
    xdotool({QStringLiteral("mousemove"), QString::number(p.x() + 1), QString::number(p.y()),
             QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()),
             QString::number(p.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// Where an X window lies on the screen (xdotool's window id).
inline QRect windowRect(const QString& window)
{
    QRect r;
    for (const QString& line :
         xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
             .split(u'\n')) {
        const int v = line.section(u'=', 1).toInt();
        if (line.startsWith(QLatin1String("X=")))
            r.moveLeft(v);
        else if (line.startsWith(QLatin1String("Y=")))
            r.moveTop(v);
        else if (line.startsWith(QLatin1String("WIDTH=")))
            r.setWidth(v);
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            r.setHeight(v);
    }
    return r;
}

// What the display shows now, through `file`.
inline QImage grabDisplay(const QString& file)
{
    QProcess p;
    p.setProcessEnvironment(onDisplay());
    p.start(QStringLiteral(GRAB_SCREEN), {file});
    p.waitForFinished(10000);
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

} // namespace testsupport
