#pragma once

#include "PictureGuard.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace platform::picture {

// The memory of the reads under way: each waits its turn until its share is free. What the
// waiting thread already holds does not stand in its way, so a thread that keeps one picture
// while it reads another never waits for itself.
class DecodeBudget {
public:
    // Waits in turn until `bytes` more fit, and takes them for `owner`.
    void take(qint64 bytes, std::thread::id owner);
    // Takes `bytes` for `owner` if they fit now, before those waiting.
    bool tryTake(qint64 bytes, std::thread::id owner);
    void give(qint64 bytes, std::thread::id owner);
    qint64 inUse();
    qint64 peak(bool reset);

private:
    bool fits(qint64 bytes, std::thread::id owner) const;
    void add(qint64 bytes, std::thread::id owner);

    std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_inUse = 0;
    qint64 m_peak = 0;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
    std::map<std::thread::id, qint64> m_heldBy;
};

DecodeBudget& budget();

// A share of the budget that grows and shrinks, held by the thread that first took it until it
// is given back or goes.
class BudgetShare {
public:
    BudgetShare() = default;
    ~BudgetShare() { resize(0); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

    // Grows the share to `bytes` (taking what is missing now when it fits, else giving the
    // share back and waiting in turn for all of it), or shrinks it.
    void resize(qint64 bytes);
    qint64 bytes() const { return m_bytes; }

private:
    qint64 m_bytes = 0;
    std::thread::id m_owner;
};

} // namespace platform::picture
