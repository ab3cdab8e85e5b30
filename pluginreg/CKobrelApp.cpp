#include "CKobrelApp.h"

#include "CKobrelDlg.h"
#include "Paths.h"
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
    dlg.DoModal();
    return 0;
}
