#include "CQuorvikApp.h"
#include "ProgramStart.h"

int main(int argc, char* argv[])
{
    if (!platform::checkDisplay("Quorvik", argv[0]))
        return 2;
    platform::startProgram(QStringLiteral("Quorvik"));
    CQuorvikApp app(argc, argv);
    return app.InitInstance();
}
