/*
 * Stops with exit code 2 when the display check fails, and prepares the environment before the
 * application object exists.
 */
#include "CQuorvikApp.h"
#include "ProgramStart.h"
#include "RuntimeDir.h"
#include "WebEngineBrowser.h"

int main(int argc, char* argv[])
{
    if (!platform::checkDisplay("Quorvik", argv[0]))
        return 2;
    platform::prepareRuntimeEnvironment();
    platform::prepareWebEngine();
    CQuorvikApp app(argc, argv, &platform::makeWebEngineBrowser);
    return app.InitInstance();
}
