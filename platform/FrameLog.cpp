/*
 * Appends timed lines to a file opened once, in the constructor. When the variable is unset or the
 * file cannot be opened, out stays null and note returns at once.
 */
#include "FrameLog.h"

#include <QByteArray>

#include <cstdio>
#include <mutex>

namespace platform {

struct FrameLog::File {
    std::mutex mutex;
    std::FILE* out = nullptr;
};

FrameLog::FrameLog() : m_file(new File)
{
    const QByteArray path = qgetenv("SUITE_FRAME_LOG");
    if (!path.isEmpty())
        m_file->out = std::fopen(path.constData(), "a");
}

FrameLog& FrameLog::instance()
{
    static FrameLog log; // lives as long as the process; frames may come until the end
    return log;
}

bool FrameLog::enabled() const
{
    return m_file->out != nullptr;
}

void FrameLog::note(std::chrono::steady_clock::time_point at, const char* what)
{
    if (!m_file->out)
        return;
    const long long us =
        std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
    // Keeps lines from different threads whole. The pointer out does not change after
    // construction, so it is read without the lock.
    std::lock_guard<std::mutex> guard(m_file->mutex);
    // 12345678 microseconds come out as "12345.678"; the flush lets another process see the line
    // at once.
    std::fprintf(m_file->out, "%lld.%03lld %s\n", us / 1000, us % 1000, what);
    std::fflush(m_file->out);
}

} // namespace platform
