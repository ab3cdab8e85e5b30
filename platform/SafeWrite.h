#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

class QTemporaryFile;

namespace platform {

// Writes `bytes` as the whole content of `path`: into a temporary file beside it, flushed and
// synced, then renamed over it. On any failure (a full disk included) the old file, if any,
// stays as it was and false is returned, with the system's reason in `reason` when given
// (else the failure is logged).
// `permissions` applies when nonzero.
bool writeWholeFile(const QString& path, const QByteArray& bytes,
                    QFileDevice::Permissions permissions = {}, QString* reason = nullptr);

// As writeWholeFile, except that it returns once the file is whole under its name, without
// waiting for the disk: for a scratch file that only this program reads back. A crash of the
// program never leaves part of it; a power failure may lose it.
bool writeScratchFile(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

// Writes all of `bytes` to `file`, which is open with QIODevice::Unbuffered (a buffered write
// that the disk takes only in part fails with no reason). False when not all was written, with
// the system's reason (no space left on device, say) in `reason`.
bool writeAll(QFileDevice& file, QByteArrayView bytes, QString& reason);

// Opens a new temporary file for writeAll; false with the system's reason in `reason`.
bool openUnbuffered(QTemporaryFile& file, QString& reason);

} // namespace platform
