/*
 * Jobs pass through one queue to one thread, which the first post starts. The queue and its flags
 * are touched with m_mutex held, while a job runs with it released, so a job may itself post.
 * stop() is final: posts after it are dropped.
 */
#include "DecodeWorker.h"

namespace vemo::wall {

DecodeWorker::~DecodeWorker()
{
    stop();
}

void DecodeWorker::start()
{
    if (!m_thread.joinable())
        m_thread = std::thread(&DecodeWorker::run, this);
}

void DecodeWorker::post(Job job)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_stopped)
        return;
    start();
    m_jobs.push_back(std::move(job));
    m_latestWaiting = false;
    m_wake.notify_all();
}

void DecodeWorker::postLatest(Job job)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_stopped)
        return;
    start();
    // A plain post in between clears m_latestWaiting, so latest A, plain B, latest C leaves all
    // three queued, while A then C leaves C alone.
    if (m_latestWaiting && !m_jobs.empty())
        m_jobs.back() = std::move(job);
    else
        m_jobs.push_back(std::move(job));
    m_latestWaiting = true;
    m_wake.notify_all();
}

void DecodeWorker::waitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [&] { return m_jobs.empty() && !m_busy; });
}

void DecodeWorker::stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopped = true;
        m_jobs.clear();
        m_wake.notify_all();
        thread.swap(m_thread);
    }
    // Joined without the mutex: run() needs it to see m_stopped and leave.
    if (thread.joinable())
        thread.join();
    m_idle.notify_all();
}

void DecodeWorker::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [&] { return m_stopped || !m_jobs.empty(); });
        if (m_stopped)
            break;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        if (m_jobs.empty())
            m_latestWaiting = false;
        m_busy = true;
        lock.unlock();
        job();
        // What the job captured is destroyed before the worker counts as idle.
        job = nullptr;
        lock.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
    m_busy = false;
    m_idle.notify_all();
}

} // namespace vemo::wall
