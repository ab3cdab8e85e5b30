#include "CQuorvikApp.h"

#include "CQuorvikDlg.h"
#include "Paths.h"
#include "QuitSignals.h"
#include "Seams.h"

CQuorvikApp::CQuorvikApp(int& argc, char** argv) : QApplication(argc, argv)
{
    platform::setSuiteDir(platform::executableDir());
    platform::installSeamsFromEnvironment();
}

int CQuorvikApp::InitInstance()
{
    CQuorvikDlg window;
    // The end of the session closes the window as its Esc key does.
    platform::closeOnQuitSignals(&window, [&window] { window.reject(); });
    window.show();
    window.exec();
    platform::onQuitSignals({});
    return 0;
}
