#pragma once

#include <chrono>

namespace platform {

// One line per frame a display program draws (and per event worth timing, such as a full
// picture shown), for tests and benchmarks that watch the real program: "<ms> <what>", ms on
// the steady clock (CLOCK_MONOTONIC, the same in every process of the machine). Written only
// when SUITE_FRAME_LOG names a file. Any thread.
class FrameLog {
public:
    static FrameLog& instance();
    bool enabled() const;
    void note(std::chrono::steady_clock::time_point at, const char* what);

private:
    FrameLog();
    struct File;
    File* m_file;
};

} // namespace platform
