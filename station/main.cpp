#include "CTessalyApp.h"
#include "Paths.h"
#include "ProgramStart.h"
#include "RuntimeDir.h"
#include "Seams.h"
#include "Video.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (!platform::checkDisplay("Tessaly", argv[0]))
        return 2;
    platform::prepareRuntimeEnvironment();
    QApplication app(argc, argv);
    platform::video::useCNumericLocale();
    // The station ends with its main dialog; a hidden signing window is no reason to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::setSuiteDir(platform::executableDir());
    platform::installSeamsFromEnvironment();
    CTessalyApp tessaly;
    return tessaly.Run();
}
