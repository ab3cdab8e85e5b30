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
#include <map>
#include <mutex>
#include <optional>
#include <thread>

// A client station's sign-ins that the server station has not confirmed yet. Each one is
// kept as one whole file in the outbox folder (naming the sign-in's files, which stay where
// they are) until the server confirms it, so a restart of either station loses none. A thread
// of the outbox sends them, oldest first; after a failure it waits kFirstRetryMs, doubling up
// to kLastRetryMs, before the next try. Every failure and every hand-over after one is logged.
// A new outbox on the same folder resumes what an earlier one left. Any thread.
//
// The folder is the storage root's "Outbox". Only regular files of that root's storage tree
// are sent: R/Storage[/Y-M-D]/<kind's folder>/<name as the station names it for the kind>,
// read through the handle that was examined; R, Storage and the day folder may be links, the
// kind's folder and the file may not. An entry naming anything else has that file refused
// with a log line. A sign-in with a refused file that is there is never given up: what can
// go goes, and its entry stays, counted by refused(), and is looked at again every
// kLastRetryMs and at wake(); only one whose files are all missing is dropped.
class StationOutbox {
public:
    struct Target {
        QHostAddress address;
        quint16 port = 0;
        QByteArray key;
    };
    // Where to send now; none: the sign-ins wait until wake() is called.
    using TargetFn = std::function<std::optional<Target>()>;
    // After each try that had a target: whether the server station took the sign-in.
    using OutcomeFn = std::function<void(bool handedOver)>;

    static constexpr int kFirstRetryMs = 1000;
    static constexpr int kLastRetryMs = 60000;

    // Loads what `folder` holds and starts sending. An empty folder keeps sign-ins in memory.
    StationOutbox(QString folder, TargetFn target, OutcomeFn outcome = {});
    ~StationOutbox();
    StationOutbox(const StationOutbox&) = delete;
    StationOutbox& operator=(const StationOutbox&) = delete;

    // Keeps one sign-in and tries it at once. False when it could not be kept on disk (it is
    // still sent while this outbox lives).
    bool add(const SignInFiles& files);
    // Keeps one sign-in whose files are not all in place yet: its entry is on disk when this
    // returns (unless `keptOnDisk` says otherwise), so a crash from then on loses nothing for
    // the server: the next outbox on the folder sends it. It waits for send(id), or
    // discard(id) forgets it. Returns its id.
    QByteArray keep(const SignInFiles& files, bool* keptOnDisk = nullptr);
    void send(const QByteArray& id);
    void discard(const QByteArray& id);
    // Tries the oldest sign-in now (a server was connected, say), and looks again at those
    // with refused files.
    void wake();
    // Ends the thread within a connect timeout at most; unsent sign-ins stay in the folder.
    void stop();

    QString folder() const { return m_folder; }
    // Sign-ins not confirmed yet, and those of them that live in memory only.
    int waiting();
    int inMemoryOnly();
    // Sign-ins kept back because files of theirs that are there cannot be sent.
    int refused();

private:
    struct Item {
        QByteArray id;
        SignInFiles files;
        QString file; // empty: in memory only
        int failures = 0;
        bool earlier = false;   // left by an earlier outbox
        bool confirmed = false; // the server has what of it could be sent
        bool keptBack = false;  // files of it were refused (and logged)
        std::chrono::steady_clock::time_point lookAgain;
    };

    void load();
    void run();
    void forget(const Item& item);

    const QString m_folder;
    const TargetFn m_target;
    const OutcomeFn m_outcome;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_items;          // oldest first
    std::map<QByteArray, Item> m_held; // kept before their files are in place
    std::deque<Item> m_refused;        // files of theirs refused; looked at again later
    bool m_woken = false;
    std::chrono::milliseconds m_retry{kFirstRetryMs};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
