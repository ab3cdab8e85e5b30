#pragma once
// Medians and one-line reports of timings, for the benchmark programs that print their own.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace benchstats {

// Milliseconds on the steady clock (CLOCK_MONOTONIC: the same in every process).
inline double nowMs()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "<what> median ... min ... max ... (n samples)", `what` padded to `nameWidth`, the figures
// to `figureWidth`.
inline void report(const char* what, const std::vector<double>& ms, int nameWidth, int figureWidth)
{
    if (ms.empty()) {
        std::printf("%-*s no samples\n", nameWidth, what);
        return;
    }
    std::printf("%-*s median %*.1f ms  min %*.1f  max %*.1f  (%zu samples)\n", nameWidth, what,
                figureWidth, median(ms), figureWidth, *std::min_element(ms.begin(), ms.end()),
                figureWidth, *std::max_element(ms.begin(), ms.end()), ms.size());
}

} // namespace benchstats
