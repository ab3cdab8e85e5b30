/*
 * Exits with 2 if checkDisplay fails, otherwise returns what InitInstance gives.
 */
#include "CKobrelApp.h"
#include "ProgramStart.h"

int main(int argc, char* argv[])
{
    if (!platform::checkDisplay("Kobrel", argv[0]))
        return 2;
    platform::startProgram(QStringLiteral("Kobrel"));
    CKobrelApp app(argc, argv);
    return app.InitInstance();
}
