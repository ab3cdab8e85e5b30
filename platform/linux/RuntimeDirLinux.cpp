/*
 * Supplies a per-user folder with mode 0700 for runtime files: "suite" below XDG_RUNTIME_DIR, or
 * below a /tmp folder named after the user id when the variable is empty or its path does not
 * exist. prepareRuntimeEnvironment() exports that same fallback, so later readers of the variable
 * agree with runtimeDir().
 */
#include "RuntimeDir.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
bool privateFolder(const QByteArray& path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // EEXIST may also mean a file, a link or another user's folder. lstat() does not follow links,
    // so all three are refused.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QByteArray fallbackBase()
{
    return "/tmp/runtime-" + QByteArray::number(::getuid());
}

} // namespace

QString runtimeDir()
{
    QByteArray base = qgetenv("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFile::exists(QString::fromLocal8Bit(base))) {
        base = fallbackBase();
        if (!privateFolder(base))
            return QString();
    }
    const QByteArray dir = base + "/suite";
    if (!privateFolder(dir))
        return QString();
    return QString::fromLocal8Bit(dir);
}

void prepareRuntimeEnvironment()
{
    const QByteArray base = qgetenv("XDG_RUNTIME_DIR");
    if (!base.isEmpty() && QFile::exists(QString::fromLocal8Bit(base)))
        return;
    if (privateFolder(fallbackBase()))
        qputenv("XDG_RUNTIME_DIR", fallbackBase());
}

} // namespace platform
