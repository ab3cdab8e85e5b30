#include "CDunmereApp.h"

#include "CAutoSizePrinter.h"
#include "CDunmereDlg.h"
#include "Paths.h"
#include "QuitSignals.h"
#include "Seams.h"

#include <QDir>

CDunmereApp::CDunmereApp(int& argc, char** argv) : QApplication(argc, argv)
{
    platform::setSuiteDir(platform::executableDir());
    QDir::setCurrent(platform::suiteDir());
    platform::installSeamsFromEnvironment();
    g_printer = new CAutoSizePrinter(99);
}

int CDunmereApp::InitInstance()
{
    CDunmereDlg wall;
    // The end of the session closes the wall as its own close button does.
    platform::closeOnQuitSignals(&wall, [&wall] { wall.accept(); });
    wall.show();
    wall.exec();
    platform::onQuitSignals({});
    return 0;
}
