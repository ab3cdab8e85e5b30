#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

// Threads started one per job and joined at stop(). Workers wait with waitFor(), which
// returns early once stop() was called. Finished threads are joined at the next start().
class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads() { stop(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void start(std::function<void()> work)
    {
        const std::lock_guard lock(m_mutex);
        reapLocked();
        auto& entry = m_threads.emplace_back();
        entry.thread = std::thread([this, &entry, work = std::move(work)] {
            if (!m_stop)
                work();
            {
                const std::lock_guard done(m_mutex);
                entry.done = true;
            }
            m_idle.notify_all();
        });
    }

    // Sets the stop flag and joins every thread; start() may be used again afterwards.
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        std::list<Entry> threads;
        {
            const std::lock_guard lock(m_mutex);
            threads.splice(threads.end(), m_threads);
        }
        for (auto& entry : threads)
            entry.thread.join();
        const std::lock_guard lock(m_mutex);
        m_stop = false;
    }

    bool stopping() const { return m_stop; }

    // Sleeps up to `duration`, or until stop() is called; true when stopping.
    bool waitFor(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(m_mutex);
        return m_wake.wait_for(lock, duration, [this] { return m_stop.load(); });
    }
    // Wakes waitFor() callers so they re-check their own condition.
    void wakeAll() { m_wake.notify_all(); }

    // True when every started thread has finished its work within `timeout`.
    bool waitIdle(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_idle.wait_for(lock, timeout, [this] {
            for (const auto& entry : m_threads) {
                if (!entry.done)
                    return false;
            }
            return true;
        });
    }

private:
    struct Entry {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void reapLocked()
    {
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (it->done) {
                it->thread.join();
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::list<Entry> m_threads;
    std::atomic<bool> m_stop{false};
};
