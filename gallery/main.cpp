/*
 * Makes the suite folder current, creates the shared printer and runs the wall until its exec
 * returns.
 */
#include "CAutoSizePrinter.h"
#include "CDunmereDlg.h"
#include "Paths.h"
#include "ProgramStart.h"
#include "RuntimeDir.h"
#include "Seams.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[])
{
    // Checked before QApplication is built, whose constructor aborts the process without a
    // display.
    if (!platform::checkDisplay("Dunmere", argv[0]))
        return 2;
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
