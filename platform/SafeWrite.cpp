#include "SafeWrite.h"

#include <QSaveFile>

namespace platform {

bool writeWholeFile(const QString& path, const QByteArray& bytes,
                    QFileDevice::Permissions permissions, QString* reason)
{
    QSaveFile out(path);
    const auto fail = [&] {
        if (reason)
            *reason = out.errorString();
        out.cancelWriting();
        return false;
    };
    if (!out.open(QIODevice::WriteOnly))
        return fail();
    if (permissions)
        out.setPermissions(permissions);
    // QSaveFile keeps small writes in its buffer and its commit() does not see a failed
    // flush of them: flush first, so a full disk never replaces the file with an empty one.
    if (out.write(bytes) != bytes.size() || !out.flush() || out.error() != QFileDevice::NoError)
        return fail();
    if (!out.commit()) {
        if (reason)
            *reason = out.errorString();
        return false;
    }
    return true;
}

} // namespace platform
