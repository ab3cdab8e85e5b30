/*
 * Controls the on-screen keyboard program "onboard": /proc tells whether it runs, and
 * startDetached() launches the executable found in PATH. No state is kept between calls, so a
 * keyboard started by something else counts as running too.
 */
#include "ScreenKeyboard.h"

#include "Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace platform {
namespace {

const QString kProgram = QStringLiteral("onboard");

// "onboard" is a script: its processes run the interpreter, but the kernel names them
// after the script.
bool isCommandRunning(const QString& name)
{
    // findProcesses() would not do here, as it compares executables and would see the interpreter.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QString dir = QStringLiteral("/proc/") + entry;
        if (QFileInfo(dir).ownerId() != uint(::geteuid()))
            continue;
        QFile comm(dir + QStringLiteral("/comm"));
        // The kernel ends the name with a newline, hence trimmed(). A process that has ended since
        // the listing fails to open and is skipped.
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == name)
            return true;
    }
    return false;
}

class OnboardKeyboard final : public ScreenKeyboard {
public:
    bool isRunning() override { return isCommandRunning(kProgram); }
    bool start() override
    {
        const QString path = QStandardPaths::findExecutable(kProgram);
        return !path.isEmpty() && startDetached(path);
    }
};

} // namespace

std::unique_ptr<ScreenKeyboard> makeOnboardKeyboard()
{
    return std::make_unique<OnboardKeyboard>();
}

} // namespace platform
