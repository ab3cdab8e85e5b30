#include "CKobrelApp.h"

#include "CKobrelDlg.h"
#include "Paths.h"
#include "QuitSignals.h"
#include "Seams.h"

#include <QDir>

CKobrelApp::CKobrelApp(int& argc, char** argv) : QApplication(argc, argv)
{
    platform::setSuiteDir(platform::executableDir());
    QDir::setCurrent(platform::suiteDir());
    platform::installSeamsFromEnvironment();
}

int CKobrelApp::InitInstance()
{
    CKobrelDlg dlg;
    // The end of the session closes the window as its close button does.
    platform::closeOnQuitSignals(&dlg, [&dlg] { dlg.reject(); });
    dlg.DoModal();
    platform::onQuitSignals({});
    return 0;
}
