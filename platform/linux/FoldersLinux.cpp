#include "Paths.h"

#include "SystemError.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>

namespace platform {

namespace {

bool isFolder(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir(2) of one level: 0 when the folder is there afterwards, else the error.
int makeLevel(const QByteArray& path)
{
    if (path.isEmpty())
        return ENOENT;
    if (isFolder(path) || ::mkdir(path.constData(), 0777) == 0)
        return 0;
    const int error = errno;
    // Made meanwhile by someone else, or a file stands where the folder belongs.
    if (error == EEXIST)
        return isFolder(path) ? 0 : ENOTDIR;
    return error;
}

} // namespace

bool makeFolder(const QString& dir, QString* reason)
{
    const int error = makeLevel(QFile::encodeName(dir));
    if (error != 0 && reason)
        *reason = systemErrorText(error);
    return error == 0;
}

bool makePath(const QString& dir, QString* reason)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(dir));
    int error = path.isEmpty() ? ENOENT : 0;
    qsizetype end = 0;
    while (error == 0 && end < path.size()) {
        end = path.indexOf('/', end + 1);
        if (end < 0)
            end = path.size();
        error = makeLevel(path.left(end));
    }
    if (error == 0)
        return true;
    if (reason) {
        *reason = systemErrorText(error);
        if (end < path.size())
            *reason = QFile::decodeName(path.left(end)) + QStringLiteral(": ") + *reason;
    }
    return false;
}

} // namespace platform
