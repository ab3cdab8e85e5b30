#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vemo::wall {

// One thread that runs jobs in the order they were posted (decoding pictures off the render
// and GUI threads). A job posted as "latest" replaces the latest job still waiting, so a
// burst of requests of which only the last matters runs once. Jobs still waiting when the
// worker stops are dropped. Post from any thread.
class DecodeWorker {
public:
    using Job = std::function<void()>;

    DecodeWorker() = default;
    ~DecodeWorker();
    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;

    void post(Job job);
    void postLatest(Job job);
    // Waits until every job posted so far has run.
    void waitIdle();
    // Drops the waiting jobs, lets the running one end and joins; later posts are dropped.
    void stop();

private:
    void run();
    void start();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_latestWaiting = false; // the last job of m_jobs was posted as latest
    bool m_busy = false;
    bool m_stopped = false;
    std::thread m_thread;
};

} // namespace vemo::wall
