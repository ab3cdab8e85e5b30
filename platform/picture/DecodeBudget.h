#pragma once

#include "PictureGuard.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace platform::picture {

// The memory of the reads under way: each waits its turn until its share is free.
class DecodeBudget {
public:
    qint64 take(qint64 bytes)
    {
        bytes = std::clamp<qint64>(bytes, 0, kSharedDecodeBytes);
        std::unique_lock<std::mutex> lock(m_mutex);
        const quint64 ticket = m_nextTicket++;
        m_freed.wait(lock,
                     [&] { return m_serving == ticket && m_inUse + bytes <= kSharedDecodeBytes; });
        ++m_serving;
        m_inUse += bytes;
        m_peak = std::max(m_peak, m_inUse);
        m_freed.notify_all();
        return bytes;
    }
    void give(qint64 bytes)
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_inUse -= bytes;
        m_freed.notify_all();
    }
    qint64 inUse()
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        return m_inUse;
    }
    qint64 peak(bool reset)
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        const qint64 peak = m_peak;
        if (reset)
            m_peak = m_inUse;
        return peak;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_inUse = 0;
    qint64 m_peak = 0;
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
};

DecodeBudget& budget();

// A share of the budget, held for its lifetime.
class BudgetShare {
public:
    explicit BudgetShare(qint64 bytes) : m_bytes(budget().take(bytes)) {}
    ~BudgetShare() { budget().give(m_bytes); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    qint64 m_bytes;
};

} // namespace platform::picture
