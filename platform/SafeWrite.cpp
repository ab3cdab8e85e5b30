#include "SafeWrite.h"

#include <QSaveFile>

namespace platform {

bool writeWholeFile(const QString& path, const QByteArray& bytes,
                    QFileDevice::Permissions permissions, QString* reason)
{
    QSaveFile out(path);
    // The caller that asks for the reason logs it itself.
    const auto report = [&] {
        if (reason)
            *reason = out.errorString();
        else
            qWarning("cannot write %s: %s", qUtf8Printable(path),
                     qUtf8Printable(out.errorString()));
    };
    const auto fail = [&] {
        report();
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
        report();
        return false;
    }
    return true;
}

} // namespace platform
