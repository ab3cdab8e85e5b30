#pragma once

#include <QByteArray>

namespace platform {

// HMAC-SHA1 of `data` under `key` (20 bytes). Any thread.
QByteArray hmacSha1(const QByteArray& key, const QByteArray& data);

// `count` bytes from the system's random source; empty when it cannot deliver. Any thread.
QByteArray systemRandomBytes(int count);

} // namespace platform
