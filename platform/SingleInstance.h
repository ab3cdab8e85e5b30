#pragma once

#include <QString>

namespace platform {

// A single-copy lock: an flock held on "<name>.lock" in the runtime folder for as long as
// this object lives (released by the system when the process dies). The check and the set
// are one step, so two copies started together cannot both win. The descriptor is not
// inherited by programs this process starts.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process holds the lock (it is the first copy).
    bool acquired() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace platform
