#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace halvex {

// Starts the display programs and hands them their folder without making the caller wait:
// jobs run in order on one worker thread. A program that does not run is started from the
// suite folder (a program that is not installed is skipped silently); a job with a message
// then waits a few seconds for the program's window and sends it. Any thread.
class DisplayLauncher {
public:
    struct Job {
        QString program;                   // executable name in the suite folder, e.g. "Sorvane"
        QStringList arguments;             // for a program that is started
        QString windowTitle;               // its window, e.g. "Sorvane"
        std::optional<QByteArray> message; // copy-data for the window, dwData below
        quint64 dwData = 0;
        // Only hand the message to a window that listens now: nothing is started or raised,
        // and the window gets answerTimeoutMs to answer.
        bool notifyOnly = false;
        int answerTimeoutMs = 5000;
    };

    static DisplayLauncher& instance();
    ~DisplayLauncher();

    void post(Job job);
    // Waits until every posted job has run (tests).
    void drain();
    // Ends the worker after its current step; later posts start it again.
    void stop();

    // How long a started program gets to open its window; a wall loading many pictures on a
    // busy machine may need much of it.
    static constexpr int kWindowWaitMs = 30000;

private:
    void run();
    void runJob(const Job& job);

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace halvex
