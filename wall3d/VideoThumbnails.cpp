#include "VideoThumbnails.h"

#include "CMovieControl.h"
#include "Log.h"
#include "SafeWrite.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vemo::wall {

VideoThumbnails::VideoThumbnails(QString recordFile) : m_recordFile(std::move(recordFile)) {}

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
    // Recorded before any is written: a run that ends while they are made leaves no file
    // that the next one does not know of.
    record(movies.plannedThumbnails());
    const QStringList made = movies.makeVideoThumbnails();
    record(made);
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_made = made;
}

void VideoThumbnails::deleteAll()
{
    QStringList made;
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        made.swap(m_made);
    }
    for (const QString& thumbnail : made + leftByEarlierRuns())
        CMovieControl::removeOwnThumbnail(thumbnail);
    record({});
}

void VideoThumbnails::forget(const QString& path)
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    const QString cleaned = QDir::cleanPath(path);
    m_made.removeIf([&](const QString& made) { return QDir::cleanPath(made) == cleaned; });
}

bool VideoThumbnails::contains(const QString& path) const
{
    const QString cleaned = QDir::cleanPath(path);
    const std::lock_guard<std::mutex> guard(m_mutex);
    return std::any_of(m_made.begin(), m_made.end(),
                       [&](const QString& made) { return QDir::cleanPath(made) == cleaned; });
}

QStringList VideoThumbnails::paths() const
{
    const std::lock_guard<std::mutex> guard(m_mutex);
    return m_made;
}

} // namespace vemo::wall
