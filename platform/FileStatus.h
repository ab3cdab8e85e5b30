#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// What the file system says about a file.
struct FileStatus {
    bool regularFile = false;
    bool folder = false;
    bool link = false;   // only where links are not followed
    bool sticky = false; // a folder whose entries only their owners may rename or remove
    uint32_t ownerId = 0;
    bool groupMayWrite = false;
    bool othersMayWrite = false;
    uint64_t hardLinks = 1; // names the file has
};

// Empty when the path does not exist or cannot be examined. Links are followed.
std::optional<FileStatus> fileStatus(const QString& path);
// True when anything is at the path's last name, a link that leads nowhere included.
bool nameTaken(const QString& path);
// The absolute path with every link, "." and ".." resolved; empty when it does not exist.
QString canonicalPath(const QString& path);
// The user id the process runs as; 0 is the administrator (root).
uint32_t currentUserId();
constexpr uint32_t kAdministratorId = 0;

// A file held by the system's handle rather than by name: what was examined through it is
// what is used, whatever happens to its name meanwhile. Closed when the object dies.
class HeldFile {
public:
    HeldFile() = default;
    explicit HeldFile(int handle) : m_handle(handle) {}
    ~HeldFile();
    HeldFile(HeldFile&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}
    HeldFile& operator=(HeldFile&& other) noexcept;
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool isOpen() const { return m_handle >= 0; }
    int handle() const { return m_handle; }

private:
    int m_handle = -1;
};

// What changes when an open file is written, shortened or replaced in place: its size, the
// times of its last change, and its inode. Equal stamps taken before and after reading an
// open file mean it was read as it stood. Empty when the handle cannot be examined.
struct FileStamp {
    bool regularFile = false;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0; // status change: set by every write or truncation, not by a user
    uint64_t inode = 0;
    bool operator==(const FileStamp& other) const
    {
        return regularFile == other.regularFile && size == other.size &&
               modifiedNs == other.modifiedNs && changedNs == other.changedNs &&
               inode == other.inode;
    }
};
std::optional<FileStamp> fileStamp(int handle);

// A path taken one name at a time from a start folder, following no link below it.
struct PathWalk {
    enum class End { Opened, Missing, Link, Failed };
    End end = End::Failed;
    // Every folder passed, the start folder first: its path and status.
    std::vector<std::pair<QString, FileStatus>> folders;
    QString path;      // where the walk ended: the file opened, the link, the missing name
    QString error;     // why, for Missing and Failed
    FileStatus status; // of the file opened
    HeldFile file;     // Opened: the file itself (of any type), held for examination only
    HeldFile folder;   // Opened: the folder that holds it
};
// Walks `names` (no "." or ".." among them, at least one) down from the folder `start`,
// which may itself be reached through links. Opens nothing for reading or writing, so a
// device or pipe at the end does nothing.
PathWalk walkDown(const QString& start, const QStringList& names);

// The whole content of a regular file that walkDown opened, read through its handle, never
// by name. False, with the reason, when it is no regular file, is larger than `maxBytes` or
// cannot be read.
bool readHeldFile(const HeldFile& file, qint64 maxBytes, QByteArray& bytes, QString& reason);

// What placeOpenedFile came to.
enum class Placement { Placed, Taken, Refused, Failed };
// Gives the regular file that `walk` opened the name `name` in its folder, never replacing
// what is there (a link that leads nowhere included: Taken), then removes the name it was
// opened by while that name still holds it. What is placed is the file examined, whatever
// its old name holds by then. A file with other names is Refused, unless `name` is one of
// them: a placement a crash cut short is finished. Failed carries the system's reason.
Placement placeOpenedFile(const PathWalk& walk, const QString& name, QString& reason);

// Removes the regular files of the folder `walk` opened whose names `match` takes; links and
// other entries stay. Returns how many were removed.
int removeFilesIn(const PathWalk& walk, const std::function<bool(const QString& name)>& match);

} // namespace platform
