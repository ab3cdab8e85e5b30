#include "CQuorvikApp.h"
#include "ProgramStart.h"
#include "RuntimeDir.h"

int main(int argc, char* argv[])
{
    if (!platform::checkDisplay("Quorvik", argv[0]))
        return 2;
    platform::prepareRuntimeEnvironment();
    CQuorvikApp app(argc, argv);
    return app.InitInstance();
}
