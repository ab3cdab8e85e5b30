/*
 * Checks the display before the application object exists, ending with 2 on failure; otherwise
 * InitInstance() supplies the exit code.
 */
#include "CmfcVemoApp.h"
#include "Memory.h"
#include "ProgramStart.h"
#include "RuntimeDir.h"

int main(int argc, char* argv[])
{
    if (!platform::checkDisplay("Sorvane", argv[0]))
        return 2;
    platform::returnFreedPicturesToSystem();
    platform::prepareRuntimeEnvironment();
    CmfcVemoApp app(argc, argv);
    return app.InitInstance();
}
