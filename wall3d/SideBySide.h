#pragma once

#include <thread>
#include <vector>

namespace vemo::wall {

// Runs `work` on `threads` threads at once, the calling thread among them, and returns when
// every one has returned. Each thread gets its own copy of `work`.
template <typename Work> void runSideBySide(int threads, const Work& work)
{
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
}

} // namespace vemo::wall
