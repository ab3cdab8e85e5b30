#include "CQuorvikApp.h"
#include "ProgramStart.h"
#include "WebEngineBrowser.h"

int main(int argc, char* argv[])
{
    if (!platform::checkDisplay("Quorvik", argv[0]))
        return 2;
    platform::startProgram(QStringLiteral("Quorvik"));
    platform::prepareWebEngine();
    CQuorvikApp app(argc, argv, &platform::makeWebEngineBrowser);
    return app.InitInstance();
}
