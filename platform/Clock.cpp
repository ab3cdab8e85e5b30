/*
 * Provides two clocks behind one interface: one asks the system at each call, the other hands back
 * the time it was built with, and isFixed lets callers tell them apart.
 */
#include "Clock.h"

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime t) : m_time(std::move(t)) {}
    QDateTime now() const override { return m_time; }
    bool isFixed() const override { return true; }

private:
    QDateTime m_time;
};

} // namespace

std::unique_ptr<Clock> makeSystemClock()
{
    return std::make_unique<SystemClock>();
}

std::unique_ptr<Clock> makeFixedClock(const QDateTime& fixed)
{
    return std::make_unique<FixedClock>(fixed);
}

} // namespace platform
