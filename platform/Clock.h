#pragma once

#include <QDateTime>

#include <memory>

namespace platform {

// Local wall-clock time, for names of day folders and pictures. Intervals use
// std::chrono::steady_clock instead. Any thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Always answers the same time (tests, scripted runs).
    virtual bool isFixed() const { return false; }
};

std::unique_ptr<Clock> makeSystemClock();
// Always answers `fixed` (tests, scripted runs with SUITE_CLOCK=yyyy-MM-ddTHH:mm:ss).
std::unique_ptr<Clock> makeFixedClock(const QDateTime& fixed);

} // namespace platform
