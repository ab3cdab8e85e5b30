#pragma once

#include <QtGlobal>

namespace platform {

// True when the process at the other end of the connected local socket `fd` runs as this
// process's user.
bool peerIsSameUser(qintptr fd);

} // namespace platform
