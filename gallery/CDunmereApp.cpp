#include "CDunmereApp.h"

#include "CAutoSizePrinter.h"
#include "CDunmereDlg.h"
#include "Paths.h"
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
    wall.show();
    wall.exec();
    return 0;
}
