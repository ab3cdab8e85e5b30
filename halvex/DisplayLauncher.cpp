/*
 * Runs posted jobs one after another on a worker thread that the first post starts. post(), stop()
 * and the worker share the queue under m_mutex, and one condition variable serves both the worker
 * waiting for jobs and drain() waiting for it to fall idle.
 */
#include "DisplayLauncher.h"

#include "Ipc.h"
#include "Paths.h"
#include "Process.h"

#include <QFileInfo>

namespace halvex {

DisplayLauncher& DisplayLauncher::instance()
{
    static DisplayLauncher launcher;
    return launcher;
}

DisplayLauncher::~DisplayLauncher()
{
    stop();
}

void DisplayLauncher::post(Job job)
{
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    if (!m_thread.joinable()) {
        m_stop = false;
        m_thread = std::thread([this] { run(); });
    }
    m_cv.notify_all();
}

void DisplayLauncher::drain()
{
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return (m_jobs.empty() && !m_busy) || !m_thread.joinable(); });
}

void DisplayLauncher::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_cv.notify_all();
    // Joined without the mutex, which the worker needs to leave its loop. stop() must not be
    // called on the worker thread, which cannot join itself.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    m_thread = std::thread();
    m_cv.notify_all();
}

void DisplayLauncher::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // Cleared under the lock, so drain() sees the idle state and the queue together.
            m_busy = false;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
        }
        runJob(job);
    }
}

void DisplayLauncher::runJob(const Job& job)
{
    if (job.notifyOnly) {
        if (job.message)
            platform::ipc::sendCopyData(job.windowTitle, job.dwData, *job.message,
                                        job.answerTimeoutMs);
        return;
    }
    const bool running = platform::isProcessRunning(job.program);
    if (!running) {
        const QFileInfo exe(platform::suitePath(job.program));
        if (!exe.isFile() || !exe.isExecutable())
            return;
        if (!platform::startDetached(exe.absoluteFilePath(), job.arguments))
            return;
    }
    // A freshly started program with no message needs nothing more; a running one still goes on to
    // be raised.
    if (job.windowTitle.isEmpty() || (!job.message && !running))
        return;
    // A running program gets 1000 ms to show its window, a started one 30000; the predicate lets
    // stop() end the wait early.
    const bool ready = platform::ipc::waitForWindow(job.windowTitle, running ? 1000 : kWindowWaitMs,
                                                    [this] { return m_stop.load(); });
    if (!ready)
        return;
    if (job.message)
        platform::ipc::sendCopyData(job.windowTitle, job.dwData, *job.message);
    if (running)
        platform::ipc::activate(job.windowTitle);
}

} // namespace halvex
