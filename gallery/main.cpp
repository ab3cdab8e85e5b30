#include "CAutoSizePrinter.h"
#include "CDunmereDlg.h"
#include "Paths.h"
#include "RuntimeDir.h"
#include "Seams.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

// Qt aborts without a display; say so in one line instead.
bool displayAvailable()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char* argv[])
{
    if (!displayAvailable()) {
        std::fprintf(stderr, "Dunmere: no display found (DISPLAY is not set); run it under "
                             "Xvfb with: xvfb-run -a %s\n",
                     argv[0]);
        return 2;
    }
    platform::prepareRuntimeEnvironment();
    QApplication app(argc, argv);
    platform::setSuiteDir(platform::executableDir());
    QDir::setCurrent(platform::suiteDir());
    platform::installSeamsFromEnvironment();
    g_printer = new CAutoSizePrinter(99);
    CDunmereDlg wall;
    wall.show();
    wall.exec();
    return 0;
}
