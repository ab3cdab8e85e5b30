#include "FileStatus.h"

#include <QFile>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<FileStatus> fileStatus(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    FileStatus status;
    status.regularFile = S_ISREG(st.st_mode);
    status.ownerId = st.st_uid;
    status.groupMayWrite = (st.st_mode & S_IWGRP) != 0;
    status.othersMayWrite = (st.st_mode & S_IWOTH) != 0;
    return status;
}

QString canonicalPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return QString();
    return QFile::decodeName(resolved);
}

uint32_t currentUserId()
{
    return ::getuid();
}

} // namespace platform
