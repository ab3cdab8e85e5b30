#pragma once

#include "StationService.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// A client station's sign-ins that the server station has not confirmed yet. Each one is
// kept as one whole file in the outbox folder (naming the sign-in's files, which stay where
// they are) until the server confirms it, so a restart of either station loses none. A thread
// of the outbox sends them, oldest first; after a failure it waits kFirstRetryMs, doubling up
// to kLastRetryMs, before the next try. Every failure and every hand-over after one is logged.
// A new outbox on the same folder resumes what an earlier one left. Any thread.
class StationOutbox {
public:
    struct Target {
        QHostAddress address;
        quint16 port = 0;
        QByteArray key;
    };
    // Where to send now; none: the sign-ins wait until wake() is called.
    using TargetFn = std::function<std::optional<Target>()>;

    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLastRetryMs = 60000;

    // Loads what `folder` holds and starts sending. An empty folder keeps sign-ins in memory.
    StationOutbox(QString folder, TargetFn target);
    ~StationOutbox();
    StationOutbox(const StationOutbox&) = delete;
    StationOutbox& operator=(const StationOutbox&) = delete;

    // Keeps one sign-in and tries it at once. False when it could not be kept on disk (it is
    // still sent while this outbox lives).
    bool add(const SignInFiles& files);
    // Tries the oldest sign-in now (a server was connected, say).
    void wake();
    // Ends the thread within a connect timeout at most; unsent sign-ins stay in the folder.
    void stop();

    QString folder() const { return m_folder; }

private:
    struct Item {
        QByteArray id;
        SignInFiles files;
        QString file; // empty: in memory only
        int failures = 0;
        bool earlier = false; // left by an earlier outbox
    };

    void load();
    void run();

    const QString m_folder;
    const TargetFn m_target;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_items; // oldest first
    bool m_woken = false;
    std::chrono::milliseconds m_retry{kFirstRetryMs};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
