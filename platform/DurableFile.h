#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

namespace platform {

// Returns once what was written to the open `file` is on the disk; false with the system's
// reason.
bool syncToDisk(QFileDevice& file, QString& reason);

// Appends `bytes` to `path` (made, readable by all, when missing) and returns once they are on
// the disk; false with the system's reason. A crash during the call may leave part of them.
bool appendDurably(const QString& path, QByteArrayView bytes, QString& reason);

// True when both names lead to one and the same file.
bool sameFile(const QString& a, const QString& b);

} // namespace platform
