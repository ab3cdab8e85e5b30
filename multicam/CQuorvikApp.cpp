#include "CQuorvikApp.h"

#include "CQuorvikDlg.h"
#include "Paths.h"
#include "Seams.h"

CQuorvikApp::CQuorvikApp(int& argc, char** argv) : QApplication(argc, argv)
{
    platform::setSuiteDir(platform::executableDir());
    platform::installSeamsFromEnvironment();
}

int CQuorvikApp::InitInstance()
{
    CQuorvikDlg window;
    window.show();
    window.exec();
    return 0;
}
