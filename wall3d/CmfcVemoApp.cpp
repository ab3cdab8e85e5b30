/*
 * Starts the wall behind the single-instance check, with the suite folder and the seams set before
 * the window is built.
 */
#include "CmfcVemoApp.h"

#include "CmfcVemoDlg.h"
#include "Paths.h"
#include "QuitSignals.h"
#include "Seams.h"

#include <QDir>

#include <cstdlib>
#include <ctime>

CmfcVemoApp::CmfcVemoApp(int& argc, char** argv) : QApplication(argc, argv)
{
    std::srand(unsigned(std::time(nullptr)));
}

int CmfcVemoApp::InitInstance()
{
    m_instance = std::make_unique<platform::SingleInstance>(applicationName());
    if (!m_instance->acquired())
        return 0;
    platform::setSuiteDir(platform::executableDir());
    QDir::setCurrent(platform::suiteDir());
    platform::installSeamsFromEnvironment();
    CmfcVemoDlg wall;
    if (!wall.OnInitDialog())
        return 1;
    // The end of the session closes the wall as its exit key does.
    platform::closeOnQuitSignals(&wall, [&wall] { wall.exitWall(); });
    const int result = exec();
    // An empty handler replaces the one that captured the local wall by reference, before that
    // window is destroyed.
    platform::onQuitSignals({});
    return result;
}
