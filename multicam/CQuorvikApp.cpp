/*
 * Settles the suite folder and the seams before a window exists, then runs the dialog modally and
 * returns 0 once it closes.
 */
#include "CQuorvikApp.h"

#include "CQuorvikDlg.h"
#include "Paths.h"
#include "Seams.h"

CQuorvikApp::CQuorvikApp(int& argc, char** argv, platform::WebBrowserFactory browser)
    : QApplication(argc, argv), m_browser(std::move(browser))
{
    platform::setSuiteDir(platform::executableDir());
    platform::installSeamsFromEnvironment();
}

int CQuorvikApp::InitInstance()
{
    CQuorvikDlg window({}, m_browser);
    window.show();
    window.exec();
    return 0;
}
