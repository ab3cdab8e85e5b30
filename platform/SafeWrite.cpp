#include "SafeWrite.h"

#include <QSaveFile>

namespace platform {

bool writeWholeFile(const QString& path, const QByteArray& bytes,
                    QFileDevice::Permissions permissions)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (permissions)
        out.setPermissions(permissions);
    // QSaveFile keeps small writes in its buffer and its commit() does not see a failed
    // flush of them: flush first, so a full disk never replaces the file with an empty one.
    if (out.write(bytes) != bytes.size() || !out.flush() || out.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace platform
