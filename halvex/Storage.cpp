/*
 * Holds one storage root for the whole program behind a mutex, and copies or deletes whole folder
 * trees. A reader of the root gets its own QString, so the lock is needed only while it is
 * fetched. The folder class settles its path in the constructor; a blank path stays empty, and
 * both operations then report false without touching the disk.
 */
#include "Storage.h"

#include "Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {
std::mutex g_mutex;
QString g_storageRoot;
} // namespace

void InitStoragePath(const QString& root)
{
    std::lock_guard lock(g_mutex);
    g_storageRoot = root;
}

QString GetStoragePath()
{
    std::lock_guard lock(g_mutex);
    return g_storageRoot;
}

namespace _FILE {

CDirectry::CDirectry(const QString& path)
    : m_path(path.trimmed().isEmpty() ? QString() : platform::suitePath(path))
{}

bool CDirectry::Copy(const QString& destination) const
{
    if (m_path.isEmpty() || destination.trimmed().isEmpty() || !QFileInfo(m_path).isDir())
        return false;
    const QString dest = platform::suitePath(destination);
    if (!platform::makePathOrWarn(dest))
        return false;
    bool ok = true;
    const QDir source(m_path);
    QDirIterator it(m_path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString target = dest + u'/' + source.relativeFilePath(info.absoluteFilePath());
        if (info.isDir()) {
            // The call stands before "&& ok", so the walk goes on after a failure and only the
            // result remembers it.
            ok = platform::makePath(target) && ok;
        } else {
            // QFile::copy refuses an existing target, so the old file has to go first.
            QFile::remove(target);
            ok = QFile::copy(info.absoluteFilePath(), target) && ok;
        }
    }
    return ok;
}

bool CDirectry::Delete() const
{
    if (m_path.isEmpty())
        return false;
    QDir dir(m_path);
    return !dir.exists() || dir.removeRecursively();
}

} // namespace _FILE
