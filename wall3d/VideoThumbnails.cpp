#include "VideoThumbnails.h"

#include "CMovieControl.h"
#include "FileStatus.h"
#include "Log.h"
#include "Paths.h"
#include "SafeWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vemo::wall {

VideoThumbnails::VideoThumbnails(QString recordFile, QStringList folders)
    : m_recordFile(std::move(recordFile)), m_folders(std::move(folders))
{}

QString VideoThumbnails::recordFileFor(const QString& suiteFolder)
{
    // One record per suite folder: walls of two installations never take each other's files.
    const QByteArray folder = QFileInfo(suiteFolder).absoluteFilePath().toUtf8();
    const QByteArray id =
        QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(16);
    return platform::log::folder() + QStringLiteral("/Sorvane-") + QString::fromLatin1(id) +
           QStringLiteral(".thumbnails");
}

QStringList VideoThumbnails::leftByEarlierRuns() const
{
    QStringList paths;
    QFile file(m_recordFile);
    if (m_recordFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return paths;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.isEmpty())
            paths << QString::fromUtf8(line);
    return paths;
}

// The record is the wall's own, but a line is still only a path: it is acted on only where the
// wall writes thumbnails, as it wrote them (every link resolved, no "." or ".."), and only
// beside the video it was made of: a thumbnail kept after its video went is a picture now.
bool VideoThumbnails::mayDelete(const QString& recorded, const QStringList& folders)
{
    if (!platform::isAbsolutePath(recorded) || QDir::cleanPath(recorded) != recorded ||
        !CMovieControl::isThumbnailPath(recorded) ||
        !QFileInfo(CMovieControl::videoPath(recorded)).isFile())
        return false;
    return std::any_of(folders.begin(), folders.end(), [&](const QString& folder) {
        return recorded.startsWith(folder.endsWith(QLatin1Char('/')) ? folder
                                                                     : folder + QLatin1Char('/'));
    });
}

void VideoThumbnails::record(const QStringList& thumbnails)
{
    if (m_recordFile.isEmpty())
        return;
    if (thumbnails.isEmpty()) {
        QFile::remove(m_recordFile);
        return;
    }
    QDir().mkpath(QFileInfo(m_recordFile).path());
    platform::writeWholeFile(m_recordFile, thumbnails.join(QLatin1Char('\n')).toUtf8() + '\n');
}

void VideoThumbnails::replace(const QString& folder, const QString& iconPath,
                              const std::atomic<bool>* stop)
{
    // The list is held only to swap it: a press asks for it while thumbnails are made.
    deleteAll();
    CMovieControl movies(folder, iconPath, stop);
    const auto resolved = [&](const QStringList& thumbnails) {
        QStringList paths;
        for (const QString& thumbnail : thumbnails)
            paths << movies.resolvedPath(thumbnail);
        return paths;
    };
    // Recorded before any is written: a run that ends while they are made leaves no file
    // that the next one does not know of.
    record(resolved(movies.plannedThumbnails()));
    const QStringList made = movies.makeVideoThumbnails();
    record(resolved(made));
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_made.clear();
    for (const QString& thumbnail : made)
        m_made.push_back({thumbnail, movies.resolvedPath(thumbnail)});
}

void VideoThumbnails::deleteAll()
{
    std::vector<Made> made;
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        made.swap(m_made);
    }
    for (const Made& thumbnail : made)
        CMovieControl::removeOwnThumbnail(thumbnail.resolved);
    // Resolved now: a folder may have been made since the wall started.
    QStringList folders;
    for (const QString& folder : m_folders) {
        const QString resolved = platform::canonicalPath(folder);
        if (!resolved.isEmpty())
            folders << resolved;
    }
    for (const QString& thumbnail : leftByEarlierRuns()) {
        if (mayDelete(thumbnail, folders))
            CMovieControl::removeOwnThumbnail(thumbnail);
        else
            qWarning(
                "video thumbnail record: %s left: not a video's thumbnail in the wall's folders",
                qUtf8Printable(thumbnail));
    }
    record({});
}

void VideoThumbnails::forget(const QString& path)
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    const QString cleaned = QDir::cleanPath(path);
    m_made.erase(
        std::remove_if(m_made.begin(), m_made.end(),
                       [&](const Made& made) { return QDir::cleanPath(made.path) == cleaned; }),
        m_made.end());
}

bool VideoThumbnails::contains(const QString& path) const
{
    const QString cleaned = QDir::cleanPath(path);
    const std::lock_guard<std::mutex> guard(m_mutex);
    return std::any_of(m_made.begin(), m_made.end(),
                       [&](const Made& made) { return QDir::cleanPath(made.path) == cleaned; });
}

QStringList VideoThumbnails::paths() const
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    QStringList paths;
    for (const Made& made : m_made)
        paths << made.path;
    return paths;
}

} // namespace vemo::wall
