#pragma once

#include <cstdint>
#include <mutex>

namespace platform {

// The classic 15-bit linear congruential generator (values 0..32767), so draws of the form
// (int)(r / 32768.0 * n) stay in range. Any thread.
class Random15 {
public:
    static constexpr int kMax = 32767;

    void seed(std::uint32_t s)
    {
        std::lock_guard lock(m_mutex);
        m_state = s;
    }
    int next()
    {
        std::lock_guard lock(m_mutex);
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFF);
    }
    // Index in [0, count) as (int)(next() / 32768.0 * count); 0 when count <= 0.
    int draw(int count)
    {
        if (count <= 0)
            return 0;
        return static_cast<int>(next() / 32768.0 * count);
    }

private:
    std::mutex m_mutex;
    std::uint32_t m_state = 1;
};

} // namespace platform
