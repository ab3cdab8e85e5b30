#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace platform {

// Writes `bytes` as the whole content of `path`: into a temporary file beside it, flushed and
// synced, then renamed over it. On any failure (a full disk included) the old file, if any,
// stays as it was and false is returned, with the system's reason in `reason` when given.
// `permissions` applies when nonzero.
bool writeWholeFile(const QString& path, const QByteArray& bytes,
                    QFileDevice::Permissions permissions = {}, QString* reason = nullptr);

} // namespace platform
