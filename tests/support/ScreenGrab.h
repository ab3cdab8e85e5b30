#pragma once

// For the tests that look at real windows on the X display (the test command runs them under
// Xvfb). GRAB_SCREEN names the grab_screen program; xdotool drives their input.

#include "TestSupport.h"

#include <QImage>
#include <QProcess>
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

// What the display shows now, through `file`.
inline QImage grabDisplay(const QString& file)
{
    QProcess p;
    p.setProcessEnvironment(onDisplay());
    p.start(QStringLiteral(GRAB_SCREEN), {file});
    p.waitForFinished(10000);
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

// Runs xdotool on the display with these arguments; its output, trimmed.
inline QString xdotool(const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(onDisplay());
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace testsupport
