#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// What the file system says about a file, links followed.
struct FileStatus {
    bool regularFile = false;
    uint32_t ownerId = 0;
    bool groupMayWrite = false;
    bool othersMayWrite = false;
};

// Empty when the path does not exist or cannot be examined.
std::optional<FileStatus> fileStatus(const QString& path);
// The absolute path with every link, "." and ".." resolved; empty when it does not exist.
QString canonicalPath(const QString& path);
// The user id the process runs as; 0 is the administrator (root).
uint32_t currentUserId();
constexpr uint32_t kAdministratorId = 0;

} // namespace platform
