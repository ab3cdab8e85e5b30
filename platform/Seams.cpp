/*
 * Holds the process's replaceable outside services in one shared object. The first call of seams()
 * builds the real ones; installSeamsFromEnvironment then swaps in scripted, logging or fixed ones
 * where the environment asks. Message boxes and draw seeds look the service up at each call, so a
 * replacement takes effect from the next call.
 */
#include "Seams.h"
#include "Crypto.h"
#include "Log.h"

#include <QDateTime>

#include <cstring>
#include <mutex>

namespace platform {

Seams& seams()
{
    static Seams s;
    static std::once_flag once;
    std::call_once(once, [] {
        s.messageBoxes = makeQtMessageBoxes();
        s.folderPicker = makeQtFolderPicker();
        s.filePicker = makeQtFilePicker();
        s.clock = makeSystemClock();
        s.monitors = makeQtMonitors();
        s.screenKeyboard = makeOnboardKeyboard();
    });
    return s;
}

void installSeamsFromEnvironment()
{
    // Each assignment below destroys the service it replaces, so no reference to an old one may be
    // kept across this call. The screen keyboard and `random` stay as they are.
    Seams& s = seams();
    const QString log = qEnvironmentVariable("SUITE_MSGBOX_LOG");
    s.messageBoxes =
        log.isEmpty() ? makeQtMessageBoxes()
                      : makeLoggingMessageBoxes(log, qEnvironmentVariable("SUITE_MSGBOX_ANSWERS"));

    // Being set is what counts: an empty variable still gives a script of one empty answer, and
    // "a,,b" gives three.
    if (qEnvironmentVariableIsSet("SUITE_FOLDER_PICKS"))
        s.folderPicker = makeScriptedFolderPicker(
            qEnvironmentVariable("SUITE_FOLDER_PICKS").split(u',', Qt::KeepEmptyParts));
    else
        s.folderPicker = makeQtFolderPicker();

    if (qEnvironmentVariableIsSet("SUITE_FILE_PICKS"))
        s.filePicker = makeScriptedFilePicker(
            qEnvironmentVariable("SUITE_FILE_PICKS").split(u',', Qt::KeepEmptyParts));
    else
        s.filePicker = makeQtFilePicker();

    // An unset or unreadable SUITE_CLOCK parses to an invalid time, which selects the system
    // clock.
    const QDateTime fixed = QDateTime::fromString(qEnvironmentVariable("SUITE_CLOCK"), Qt::ISODate);
    s.clock = fixed.isValid() ? makeFixedClock(fixed) : makeSystemClock();

    auto forced = makeForcedMonitors(qEnvironmentVariable("SUITE_SCREENS"));
    s.monitors = forced ? std::move(forced) : makeQtMonitors();
}

std::uint32_t drawSeed()
{
    const QDateTime now = seams().clock->now();
    if (!seams().clock->isFixed()) {
        const QByteArray bytes = systemRandomBytes(sizeof(std::uint32_t));
        if (bytes.size() == sizeof(std::uint32_t)) {
            std::uint32_t seed = 0;
            std::memcpy(&seed, bytes.constData(), sizeof seed);
            return seed;
        }
        log::record(QStringLiteral("no entropy for the draws: seeded from the clock"));
        return static_cast<std::uint32_t>(now.toMSecsSinceEpoch());
    }
    return static_cast<std::uint32_t>(now.toSecsSinceEpoch());
}

MsgAnswer messageBox(const MsgBox& box)
{
    const MsgAnswer answer = seams().messageBoxes->show(box);
    // One arg call fills all three places, so a "%3" inside the caption or text is not replaced.
    log::record(
        QStringLiteral("box \"%1\": %2 -> %3").arg(box.caption, box.text, answerName(answer)));
    return answer;
}

MsgAnswer warningBox(QWidget* owner, const QString& caption, const QString& text)
{
    MsgBox box;
    box.owner = owner;
    box.caption = caption;
    box.text = text;
    box.icon = MsgIcon::Warning;
    return messageBox(box);
}

} // namespace platform
