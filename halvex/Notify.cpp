/*
 * Maps the display type to a window and a message and queues them as a notify-only job, which
 * starts and raises nothing.
 */
#include "Notify.h"

#include "Display.h"
#include "DisplayLauncher.h"

NotifyTarget NotifyTargetFor(int displayType, const QString& path)
{
    switch (displayType) {
    case 1:
        // For the picture /p/a.jpg the message is add#/p/a.jpg.
        return {QStringLiteral("Sorvane"), QByteArrayLiteral("add#") + path.toUtf8()};
    case 2:
    case 3:
    case 4:
        return {QStringLiteral("Zephane"), path.toUtf8()};
    case 5:
        return {QStringLiteral("Dunmere"), path.toUtf8()};
    default:
        return {};
    }
}

void NotifyFileReceive(const QString& path)
{
    if (path.isEmpty())
        return;
    NotifyTarget target = NotifyTargetFor(GetDisPlayType(), path);
    // Types outside 1 to 5 give an empty window name, and the picture is then not announced.
    if (target.window.isEmpty())
        return;
    halvex::DisplayLauncher::Job job;
    job.program = target.window;
    job.windowTitle = target.window;
    job.message = std::move(target.message);
    job.dwData = 0;
    job.notifyOnly = true;
    job.answerTimeoutMs = kNotifyAnswerMs;
    halvex::DisplayLauncher::instance().post(std::move(job));
}
