/*
 * Removes a file only after the caller has accepted its first bytes and its name has been found to
 * lead still to the file examined. The folder is reached link by link from the root and held open,
 * and the later calls are made relative to that handle, so renaming a parent folder does not
 * redirect them. Each way of stopping has its own End value, with a system error text where there
 * is one to give.
 */
#include "CheckedRemove.h"

#include "FileStatus.h"
#include "SystemError.h"

#include <QFile>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// An error of 0 leaves the text unset, for endings that are not system failures.
CheckedRemoval ended(CheckedRemoval::End end, int error = 0)
{
    CheckedRemoval removal;
    removal.end = end;
    if (error != 0)
        removal.error = systemErrorText(error);
    return removal;
}

// Sorts errno for the later look-up and unlink as well as for opening, so a file that vanishes
// midway counts as Missing, not Failed.
CheckedRemoval failedOpen(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return ended(CheckedRemoval::End::Missing);
    // O_NOFOLLOW at a link.
    if (error == ELOOP)
        return ended(CheckedRemoval::End::Link);
    return ended(CheckedRemoval::End::Failed, error);
}

// The folder reached from "/" one name at a time, none of them a link; when it cannot be,
// `failure` says why.
HeldFile openFolder(const QString& folder, CheckedRemoval& failure)
{
    const QStringList names = folder.split(u'/', Qt::SkipEmptyParts);
    // walkDown() opens names as they come, so "." and ".." are turned away here, along with
    // relative paths.
    if (!folder.startsWith(u'/') || names.contains(QStringLiteral(".")) ||
        names.contains(QStringLiteral(".."))) {
        failure = ended(CheckedRemoval::End::Failed, EINVAL);
        return HeldFile();
    }
    // walkDown() needs at least one name and fails with EINVAL without it, so the root itself is
    // opened here.
    if (names.isEmpty()) {
        HeldFile root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!root.isOpen())
            failure = failedOpen(errno);
        return root;
    }
    PathWalk walk = walkDown(QStringLiteral("/"), names);
    switch (walk.end) {
    case PathWalk::End::Opened:
        // The walk accepts any kind of file as its last name; one that is not a folder is reported
        // as Missing.
        if (walk.status.folder)
            return std::move(walk.file);
        failure = ended(CheckedRemoval::End::Missing);
        break;
    case PathWalk::End::Link:
        failure = ended(CheckedRemoval::End::Link);
        break;
    case PathWalk::End::Missing:
        failure = ended(CheckedRemoval::End::Missing);
        break;
    case PathWalk::End::Failed:
        failure = ended(CheckedRemoval::End::Failed);
        failure.error = walk.error;
        break;
    }
    return HeldFile();
}

// Loops because a read may return less than asked. A file shorter than `bytes`, or a read error,
// gives a shorter head, which the caller's check must expect.
QByteArray readHead(int handle, int bytes)
{
    QByteArray head(bytes, '\0');
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::pread(handle, head.data() + got, size_t(head.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    head.truncate(got);
    return head;
}

} // namespace

CheckedRemoval removeCheckedFile(const QString& folder, const QString& name, int headBytes,
                                 const std::function<bool(const QByteArray& head)>& accept)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..") ||
        name.contains(u'/'))
        return ended(CheckedRemoval::End::Failed, EINVAL);
    CheckedRemoval failure;
    const HeldFile dir = openFolder(folder, failure);
    if (!dir.isOpen())
        return failure;
    const QByteArray entry = QFile::encodeName(name);
    // O_NONBLOCK: a pipe put at the name does not hold the caller up; it is refused below.
    HeldFile file(::openat(dir.handle(), entry.constData(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.isOpen())
        return failedOpen(errno);
    struct stat examined {};
    if (::fstat(file.handle(), &examined) != 0)
        return ended(CheckedRemoval::End::Failed, errno);
    // The type is tested first, so accept() is not called for a pipe or a device.
    if (!S_ISREG(examined.st_mode) || !accept(readHead(file.handle(), headBytes)))
        return ended(CheckedRemoval::End::Refused);
    struct stat there {};
    if (::fstatat(dir.handle(), entry.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return failedOpen(errno);
    // unlinkat() takes a name, not a handle, so the name is compared with the examined file just
    // before. The open handle keeps that inode number from being reused meanwhile, so an equal
    // device and inode mean the same file.
    if (there.st_dev != examined.st_dev || there.st_ino != examined.st_ino)
        return ended(CheckedRemoval::End::Changed);
    if (::unlinkat(dir.handle(), entry.constData(), 0) != 0)
        return failedOpen(errno);
    return ended(CheckedRemoval::End::Removed);
}

} // namespace platform
