#include "CmfcVemoDlg.h"
#include "Paths.h"
#include "ProgramStart.h"
#include "RuntimeDir.h"
#include "Seams.h"
#include "SingleInstance.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <ctime>

int main(int argc, char* argv[])
{
    if (!platform::checkDisplay("Sorvane", argv[0]))
        return 2;
    platform::prepareRuntimeEnvironment();
    // A second copy ends at once, without a word.
    platform::SingleInstance instance(QStringLiteral("Sorvane"));
    if (!instance.acquired())
        return 0;
    std::srand(unsigned(std::time(nullptr)));
    QApplication app(argc, argv);
    platform::setSuiteDir(platform::executableDir());
    QDir::setCurrent(platform::suiteDir());
    platform::installSeamsFromEnvironment();
    CmfcVemoDlg wall;
    if (!wall.OnInitDialog())
        return 1;
    return app.exec();
}
