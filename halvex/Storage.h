#pragma once

#include <QString>

// The storage root the station settled (ending with "/"); Halvex's services read it.
void InitStoragePath(const QString& root);
QString GetStoragePath();

namespace _FILE {

// A folder and everything in it; relative paths are below the suite folder.
class CDirectry {
public:
    explicit CDirectry(const QString& path);
    // Copies the whole tree to `destination` (created when missing; files there are
    // replaced). False when anything could not be copied.
    bool Copy(const QString& destination) const;
    // Deletes the folder with everything in it. An empty path deletes nothing.
    bool Delete() const;

private:
    QString m_path;
};

} // namespace _FILE
