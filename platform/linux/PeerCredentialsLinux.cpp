/*
 * Asks the kernel who is at the other end of a connected socket: the user id for a local one, the
 * IP address for a network one.
 */
#include "PeerCredentials.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool peerIsSameUser(qintptr fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (fd < 0 || ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

QHostAddress peerAddress(qintptr fd)
{
    sockaddr_storage address{};
    socklen_t len = sizeof address;
    if (fd < 0 ||
        ::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&address), &len) != 0)
        return {};
    QHostAddress peer(reinterpret_cast<const sockaddr*>(&address));
    // A mapped IPv6 address becomes plain IPv4, so both forms of one peer compare equal.
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : peer;
}

} // namespace platform
