/*
 * Starts the onboard program detached and keeps its process id, which Show uses to avoid a second
 * copy and Hide to end the one started here.
 */
#include "OnScreenKeyboard.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <signal.h>

namespace platform {

namespace {
const QString kProgram = QStringLiteral("onboard");
qint64 g_pid = 0;

// The keyboard started here still runs: its id is not yet another program's.
bool running()
{
    if (g_pid <= 0)
        return false;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(g_pid));
    // An ended process has no such file, or an empty one until it is reaped; both count as not
    // running.
    return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(kProgram.toUtf8());
}
} // namespace

bool OnScreenKeyboard::IsInstalled()
{
    return !QStandardPaths::findExecutable(kProgram).isEmpty();
}

bool OnScreenKeyboard::Show()
{
    if (running())
        return true;
    g_pid = 0;
    const QString exe = QStandardPaths::findExecutable(kProgram);
    if (exe.isEmpty())
        return false;
    QProcess process;
    process.setProgram(exe);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached(&g_pid);
}

void OnScreenKeyboard::Hide()
{
    // A keyboard started elsewhere is left alone, as only the kept id is signalled.
    if (running())
        ::kill(pid_t(g_pid), SIGTERM);
    g_pid = 0;
}

} // namespace platform
