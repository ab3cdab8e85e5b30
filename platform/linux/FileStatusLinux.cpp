/*
 * Examines, reads, places and removes files by handle, so that a name changed meanwhile does not
 * switch the file being worked on. walkDown() is the base: it goes down one name at a time without
 * following links and returns handles to the last file and its folder. readHeldFile(),
 * placeOpenedFile() and removeFilesIn() then work from those handles, going through /proc where a
 * handle opened with O_PATH cannot do the job itself. The simpler queries by path stand beside
 * them and have no part in the walk.
 */
#include "FileStatus.h"

#include "SystemError.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// `link` can only be true when the caller examined the link itself, as walkDown() does; after a
// stat() that follows links it stays false.
FileStatus statusOf(const struct stat& st)
{
    FileStatus status;
    status.regularFile = S_ISREG(st.st_mode);
    status.folder = S_ISDIR(st.st_mode);
    status.link = S_ISLNK(st.st_mode);
    status.sticky = (st.st_mode & S_ISVTX) != 0;
    status.ownerId = st.st_uid;
    status.groupMayWrite = (st.st_mode & S_IWGRP) != 0;
    status.othersMayWrite = (st.st_mode & S_IWOTH) != 0;
    status.hardLinks = st.st_nlink;
    return status;
}

} // namespace

std::optional<FileStatus> fileStatus(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return statusOf(st);
}

// lstat() does not follow links, so a link that leads nowhere still counts as taking the name.
bool nameTaken(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Every part of the path must exist; otherwise the result is empty.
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

std::optional<FileStamp> fileStamp(int handle)
{
    struct stat st {};
    if (handle < 0 || ::fstat(handle, &st) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.regularFile = S_ISREG(st.st_mode);
    stamp.size = st.st_size;
    // Whole seconds and the rest are joined into one nanosecond count: 2 s and 5 ns give
    // 2000000005.
    stamp.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.inode = st.st_ino;
    return stamp;
}

// A negative handle means nothing is held; a move leaves -1 behind, so a handle is closed once.
HeldFile::~HeldFile()
{
    if (m_handle >= 0)
        ::close(m_handle);
}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept
{
    if (this != &other) {
        // The handle held so far is closed before the new one is taken over, or it would leak.
        if (m_handle >= 0)
            ::close(m_handle);
        m_handle = std::exchange(other.m_handle, -1);
    }
    return *this;
}

// For "/srv" and the names "a" and "b", `path` ends as "/srv/a/b", `folders` lists "/srv" and
// "/srv/a", `file` holds b and `folder` holds a. On a stop, `path` names the part where the walk
// stopped and `folders` those passed before it.
PathWalk walkDown(const QString& start, const QStringList& names)
{
    PathWalk walk;
    walk.path = start;
    // O_PATH: a handle for examining and for naming through /proc, without opening the file
    // itself (no read of a pipe, no device opened).
    HeldFile folder(::open(QFile::encodeName(start).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!folder.isOpen() || ::fstat(folder.handle(), &st) != 0) {
        walk.error = systemErrorText(errno);
        return walk;
    }
    walk.folders.emplace_back(start, statusOf(st));
    for (qsizetype i = 0; i < names.size(); ++i) {
        walk.path += u'/' + names[i];
        // With O_PATH, O_NOFOLLOW opens a link itself instead of failing, so a link is recognised
        // from its status below.
        HeldFile next(::openat(folder.handle(), QFile::encodeName(names[i]).constData(),
                               O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!next.isOpen() || ::fstat(next.handle(), &st) != 0) {
            const int error = errno;
            walk.end = error == ENOENT || error == ENOTDIR ? PathWalk::End::Missing
                                                           : PathWalk::End::Failed;
            walk.error = systemErrorText(error);
            return walk;
        }
        const FileStatus status = statusOf(st);
        if (status.link) {
            walk.end = PathWalk::End::Link;
            return walk;
        }
        if (i + 1 == names.size()) {
            walk.end = PathWalk::End::Opened;
            walk.status = status;
            // Both handles go to the caller, who can then act on the name within the very folder
            // it was found in.
            walk.file = std::move(next);
            walk.folder = std::move(folder);
            return walk;
        }
        // A file in the middle of the path cannot contain the next name, so this counts as
        // Missing, like ENOTDIR above.
        if (!status.folder) {
            walk.end = PathWalk::End::Missing;
            walk.error = systemErrorText(ENOTDIR);
            return walk;
        }
        walk.folders.emplace_back(walk.path, status);
        folder = std::move(next);
    }
    // Reached only when `names` is empty, as the last name returns from inside the loop.
    walk.error = systemErrorText(EINVAL);
    return walk;
}

// On success `bytes` holds what was read, at most maxBytes; on failure it is empty and `reason` is
// set.
bool readHeldFile(const HeldFile& file, qint64 maxBytes, QByteArray& bytes, QString& reason)
{
    bytes.clear();
    struct stat held {};
    if (!file.isOpen() || ::fstat(file.handle(), &held) != 0) {
        reason = systemErrorText(file.isOpen() ? errno : EBADF);
        return false;
    }
    if (!S_ISREG(held.st_mode)) {
        reason = QStringLiteral("not a regular file");
        return false;
    }
    // A handle opened for examination only is opened for reading through /proc: the same
    // file, whatever its name leads to now.
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(file.handle());
    const HeldFile reading(::open(proc.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!reading.isOpen() || ::fstat(reading.handle(), &st) != 0) {
        reason = systemErrorText(errno);
        return false;
    }
    // Confirms that the way through /proc led back to the file held.
    if (st.st_dev != held.st_dev || st.st_ino != held.st_ino || !S_ISREG(st.st_mode)) {
        reason = QStringLiteral("not the file examined");
        return false;
    }
    // Checked before the buffer is sized, so a huge file costs no memory.
    if (st.st_size > maxBytes) {
        reason = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return false;
    }
    bytes.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    // The buffer keeps the size seen above, so bytes added to the file meanwhile are not read.
    while (done < bytes.size()) {
        const ssize_t n =
            ::read(reading.handle(), bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = systemErrorText(errno);
            bytes.clear();
            return false;
        }
        if (n == 0)
            break; // shorter than it was: what is there
        done += n;
    }
    bytes.truncate(done);
    return true;
}

namespace {

// Inode numbers are unique only within one file system, so the device is compared too.
bool sameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes `name` from the folder while it still names the file `held`.
void unlinkIfHeld(int folder, const QByteArray& name, const struct stat& held)
{
    struct stat there {};
    if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameInode(there, held))
        ::unlinkat(folder, name.constData(), 0);
}

} // namespace

// Gives the walked file a new name in its own folder without replacing a different file there.
// Taken comes without a reason text; Refused and Failed set one.
Placement placeOpenedFile(const PathWalk& walk, const QString& name, QString& reason)
{
    struct stat held {};
    if (walk.end != PathWalk::End::Opened || !walk.folder.isOpen() || name.isEmpty() ||
        name.contains(u'/') || ::fstat(walk.file.handle(), &held) != 0) {
        reason = systemErrorText(EINVAL);
        return Placement::Failed;
    }
    if (!S_ISREG(held.st_mode)) {
        reason = QStringLiteral("not a regular file");
        return Placement::Refused;
    }
    const int folder = walk.folder.handle();
    // The last part of the walked path is the old name: "/srv/in/a.bin" gives "a.bin".
    const QByteArray from = QFile::encodeName(walk.path.section(u'/', -1));
    const QByteArray to = QFile::encodeName(name);
    struct stat there {};
    if (::fstatat(folder, to.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!sameInode(there, held))
            return Placement::Taken;
        unlinkIfHeld(folder, from, held);
        return Placement::Placed;
    }
    // A count of 0 means the file's name is already gone, and 2 or more that it is also reachable
    // elsewhere; both are refused.
    if (held.st_nlink != 1) {
        reason = QStringLiteral("a file with other names");
        return Placement::Refused;
    }
    // A new name for the very file examined, through its handle: nothing put at the old name
    // meanwhile is placed.
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(walk.file.handle());
    // AT_SYMLINK_FOLLOW makes the call link the file behind the /proc entry rather than the entry.
    // An existing name gives EEXIST instead of being replaced.
    if (::linkat(AT_FDCWD, proc.constData(), folder, to.constData(), AT_SYMLINK_FOLLOW) == 0) {
        unlinkIfHeld(folder, from, held);
        return Placement::Placed;
    }
    int error = errno;
    if (error == EEXIST)
        return Placement::Taken;
    // A file system without hard links (FAT on a drive from elsewhere): renamed while its name
    // still holds the file examined.
    if (error == EPERM || error == EOPNOTSUPP || error == EXDEV) {
        if (::fstatat(folder, from.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameInode(there, held)) {
            reason = QStringLiteral("not the file examined");
            return Placement::Refused;
        }
        // RENAME_NOREPLACE keeps the rule that linkat() gave, that an existing name is not
        // overwritten. The old name goes with the rename, so nothing is left to unlink.
        if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
            return Placement::Placed;
        error = errno;
        if (error == EEXIST)
            return Placement::Taken;
    }
    reason = systemErrorText(error);
    return Placement::Failed;
}

// Returns how many files were removed; one that cannot be removed is passed over and not counted.
// Subfolders are not entered.
int removeFilesIn(const PathWalk& walk, const std::function<bool(const QString& name)>& match)
{
    if (walk.end != PathWalk::End::Opened || !walk.status.folder)
        return 0;
    // An O_PATH handle cannot be listed, so the same folder is opened again for reading through
    // ".".
    const int listing = ::openat(walk.file.handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return 0;
    // From here the stream owns `listing` and closedir() closes it; only when this call fails is
    // it closed by hand.
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        struct stat st {};
        // match() is asked about every entry, even "." and ".."; the type test then drops whatever
        // is not a regular file, links included.
        if (!match(name) ||
            ::fstatat(walk.file.handle(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(walk.file.handle(), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

} // namespace platform
