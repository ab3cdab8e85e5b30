#include "CQuorvikApp.h"

#include "CQuorvikDlg.h"
#include "Paths.h"
#include "QuitSignals.h"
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
    // The end of the session closes the window as its Esc key does.
    platform::closeOnQuitSignals(&window, [&window] { window.reject(); });
    window.show();
    window.exec();
    platform::onQuitSignals({});
    return 0;
}
