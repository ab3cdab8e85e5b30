/*
 * Turns a program name into a file of the suite folder and starts it once the name, file and
 * running checks have passed.
 */
#include "ProgramLauncher.h"

#include "Paths.h"
#include "Process.h"

#include <QFileInfo>

bool ProgramLauncher::StartIfNotRunning(const QString& fileName)
{
    QString name = platform::toSlashes(fileName);
    // A bare ".exe" becomes empty here and is refused below.
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    // A bare name only: nothing outside the suite folder is started.
    if (name.isEmpty() || name.contains(u'/') || name == QStringLiteral("..") ||
        name == QStringLiteral("."))
        return false;
    const QFileInfo exe(platform::suitePath(name));
    if (!exe.isFile() || !exe.isExecutable())
        return false;
    // A running copy gives false too, just like a failed start.
    if (platform::isProcessRunning(name))
        return false;
    return platform::startDetached(exe.absoluteFilePath());
}
