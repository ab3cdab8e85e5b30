#pragma once

#include <QDateTime>

namespace capture {

// Countdown before a delayed photo, and the wait before a sign-only page.
constexpr int kCountdownMs = 5000;
constexpr int kSignOnlyWaitMs = 300;
constexpr int kHotCornerMs = 2000;

// A second photo is refused when it falls on the same day of the month, hour, minute and
// second as the last one (month and year are not compared).
inline bool SameShotSecond(const QDateTime& a, const QDateTime& b)
{
    return a.date().day() == b.date().day() && a.time().hour() == b.time().hour() &&
           a.time().minute() == b.time().minute() && a.time().second() == b.time().second();
}

} // namespace capture
