/*
 * Gets written bytes onto the disk before reporting success, for an open Qt file or for an append
 * by path, and tells whether two paths lead to one file. Failures come back as false with a
 * readable reason.
 */
#include "DurableFile.h"

#include "SystemError.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool syncToDisk(QFileDevice& file, QString& reason)
{
    // Qt's own buffer has to reach the kernel first, as fsync() knows nothing of it.
    if (!file.flush()) {
        reason = file.errorString();
        return false;
    }
    if (file.handle() < 0 || ::fsync(file.handle()) != 0) {
        reason = systemErrorText(file.handle() < 0 ? EBADF : errno);
        return false;
    }
    return true;
}

bool appendDurably(const QString& path, QByteArrayView bytes, QString& reason)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        reason = systemErrorText(errno);
        return false;
    }
    qsizetype written = 0;
    int error = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of nothing is treated as a full disk, which also keeps the loop from running
            // for ever.
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        written += n;
    }
    if (!error && ::fdatasync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error)
        reason = systemErrorText(error);
    return !error;
}

// Links are followed, and a path that cannot be examined equals nothing, not even itself.
bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace platform
