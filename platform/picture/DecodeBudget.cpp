/*
 * Limits the memory that concurrent picture decodes hold together, with one process-wide budget
 * behind a mutex. BudgetShare turns changes of its size into take, tryTake and give calls.
 * Blocking takes are served in ticket order, while tryTake ignores the queue.
 */
#include "DecodeBudget.h"

#include <algorithm>

namespace platform::picture {

bool DecodeBudget::fits(qint64 bytes, std::thread::id owner) const
{
    const auto held = m_heldBy.find(owner);
    // The owner's own holding is left out: with a limit of 100, 90 in use and 40 of that its own,
    // a request for 50 fits, as 90 - 40 + 50 = 100. The total in use may therefore pass the limit.
    return m_inUse - (held == m_heldBy.end() ? 0 : held->second) + bytes <= kSharedDecodeBytes;
}

void DecodeBudget::add(qint64 bytes, std::thread::id owner)
{
    m_inUse += bytes;
    m_peak = std::max(m_peak, m_inUse);
    if ((m_heldBy[owner] += bytes) == 0)
        m_heldBy.erase(owner);
}

void DecodeBudget::take(qint64 bytes, std::thread::id owner)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const quint64 ticket = m_nextTicket++;
    m_freed.wait(lock, [&] { return m_serving == ticket && fits(bytes, owner); });
    // Moving on to the next ticket can itself make a waiter's condition true, hence the wake-up
    // below although nothing was freed.
    ++m_serving;
    add(bytes, owner);
    m_freed.notify_all();
}

bool DecodeBudget::tryTake(qint64 bytes, std::thread::id owner)
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    if (!fits(bytes, owner))
        return false;
    add(bytes, owner);
    return true;
}

void DecodeBudget::give(qint64 bytes, std::thread::id owner)
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    add(-bytes, owner);
    m_freed.notify_all();
}

qint64 DecodeBudget::inUse()
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    return m_inUse;
}

qint64 DecodeBudget::peak(bool reset)
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    const qint64 peak = m_peak;
    // Restarts from what is held now, not from zero, as the peak is never below the current use.
    if (reset)
        m_peak = m_inUse;
    return peak;
}

DecodeBudget& budget()
{
    static DecodeBudget b;
    return b;
}

void BudgetShare::resize(qint64 bytes)
{
    // A request above the whole budget could never fit and would wait forever, so it is cut to the
    // limit.
    bytes = std::clamp<qint64>(bytes, 0, kSharedDecodeBytes);
    if (m_bytes == 0) {
        m_owner = std::this_thread::get_id();
        if (bytes > 0)
            budget().take(bytes, m_owner);
    } else if (bytes < m_bytes) {
        // Returned under the thread that took it, which need not be the one calling now.
        budget().give(m_bytes - bytes, m_owner);
    } else if (bytes > m_bytes && !budget().tryTake(bytes - m_bytes, m_owner)) {
        // Waiting while holding could leave two reads each waiting for the other's share.
        budget().give(m_bytes, m_owner);
        m_owner = std::this_thread::get_id();
        budget().take(bytes, m_owner);
    }
    m_bytes = bytes;
}

qint64 decodeBytesInUse()
{
    return budget().inUse();
}

qint64 decodeBytesPeak()
{
    return budget().peak(false);
}

void resetDecodePeak()
{
    budget().peak(true);
}

} // namespace platform::picture
