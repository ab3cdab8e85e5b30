#pragma once

#include <QHostAddress>
#include <QtGlobal>

namespace platform {

// True when the process at the other end of the connected local socket `fd` runs as this
// process's user.
bool peerIsSameUser(qintptr fd);

// The address of the other end of the connected TCP socket `fd` (an IPv4 address mapped into
// IPv6 comes back as IPv4); null when it cannot be told.
QHostAddress peerAddress(qintptr fd);

} // namespace platform
