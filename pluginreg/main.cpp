#include "CKobrelApp.h"
#include "ProgramStart.h"
#include "RuntimeDir.h"

int main(int argc, char* argv[])
{
    if (!platform::checkDisplay("Kobrel", argv[0]))
        return 2;
    platform::prepareRuntimeEnvironment();
    CKobrelApp app(argc, argv);
    return app.InitInstance();
}
