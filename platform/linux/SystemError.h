#pragma once

#include <QString>

#include <cstring>

namespace platform {

// The system's own words for an errno value.
inline QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace platform
