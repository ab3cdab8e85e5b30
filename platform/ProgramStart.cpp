/*
 * Judges from environment variables alone whether a display is there, without connecting to it,
 * and runs the setup steps that come before the QApplication.
 */
#include "ProgramStart.h"
#include "Log.h"
#include "PictureGuard.h"
#include "RuntimeDir.h"

#include <QtGlobal>

#include <cstdio>

namespace platform {

bool checkDisplay(const char* program, const char* argv0)
{
    // One of the three is enough; a variable set to an empty text counts as unset.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    std::fprintf(stderr,
                 "%s: no display found (DISPLAY is not set); run it under Xvfb with: "
                 "xvfb-run -a %s\n",
                 program, argv0);
    return false;
}

void startProgram(const QString& program)
{
    log::install(program);
    prepareRuntimeEnvironment();
    picture::setDecodeLimits();
}

} // namespace platform
