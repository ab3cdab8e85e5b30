/*
 * Turns the display calls into launcher jobs and keeps the chosen display type in the settings
 * file. Each start function only picks a program name and its arguments; launch() queues the job
 * and returns without waiting for the program.
 */
#include "Display.h"

#include "CIni.h"
#include "DisplayLauncher.h"
#include "Process.h"

namespace {

void launch(const QString& program, const QStringList& args, const QString& folder, quint64 dwData)
{
    halvex::DisplayLauncher::Job job;
    job.program = program;
    job.arguments = args;
    job.windowTitle = program;
    // Null and empty differ: a null folder leaves the message unset, so the launcher only starts
    // or raises the program, while an empty one is sent as an empty message.
    if (!folder.isNull())
        job.message = folder.toUtf8();
    job.dwData = dwData;
    halvex::DisplayLauncher::instance().post(std::move(job));
}

} // namespace

int GetDisPlayType()
{
    const CIni ini(QStringLiteral("Bin/config.ini"));
    return ini.File().readInt(QStringLiteral("version"), QStringLiteral("displaytype"), 1);
}

void SetDisplayType(int type)
{
    if (type < 1 || type > 5)
        return;
    CIni ini(QStringLiteral("Bin/config.ini"));
    ini.WriteValue(QStringLiteral("version"), QStringLiteral("displaytype"), type);
}

void ShowPictureBy3D(const QString& folder, quint64 dwData)
{
    launch(QStringLiteral("Sorvane"), {}, folder, dwData);
}

void ShowLeafByZephane(const QString& switchArg)
{
    launch(QStringLiteral("Zephane"), switchArg.isEmpty() ? QStringList() : QStringList{switchArg},
           QString(), 0);
}

void BeginDunmere(const QString& folder)
{
    launch(QStringLiteral("Dunmere"), {}, folder, 0);
}

int FindProcess(const QString& exeName)
{
    return platform::isProcessRunning(exeName) ? 1 : 0;
}
