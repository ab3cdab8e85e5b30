#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <vector>

namespace vemo::wall {

// The video thumbnails the wall has made and not yet deleted. They are also kept in a record
// file, so that the thumbnails of a wall that did not end normally (a crash, a power cut) are
// known as its own at the next load and at the end. Only files that carry the wall's mark
// (CMovieControl) are ever deleted: a user's own "<video>.bmp" stays. Of the record, only
// absolute "<video>.bmp" paths below `folders` with their video beside them are acted on. Any
// thread; replace() and deleteAll() one at a time.
class VideoThumbnails {
public:
    // `recordFile` empty: nothing is kept across runs. `folders`: where the wall's folders
    // are (empty or missing ones are skipped).
    explicit VideoThumbnails(QString recordFile = {}, QStringList folders = {});

    // The record of the wall of one suite folder, in the user's state folder.
    static QString recordFileFor(const QString& suiteFolder);

    // Deletes the thumbnails made so far and those an earlier run left, then makes the
    // folder's (on threads of the calling load; `stop` set ends it early).
    void replace(const QString& folder, const QString& iconPath, const std::atomic<bool>* stop);
    // Deletes them all, the earlier runs' too, and the record.
    void deleteAll();
    // A thumbnail deleted by other means is no longer the wall's.
    void forget(const QString& path);

    // Whether a path (cleaned) is one of the thumbnails made.
    bool contains(const QString& path) const;
    QStringList paths() const;

private:
    struct Made {
        QString path;     // as the folder was named
        QString resolved; // what is deleted: CMovieControl::resolvedPath
    };
    QStringList leftByEarlierRuns() const;
    static bool mayDelete(const QString& recorded, const QStringList& folders);
    void record(const QStringList& thumbnails);

    QString m_recordFile;
    QStringList m_folders;
    mutable std::mutex m_mutex;
    std::vector<Made> m_made;
};

} // namespace vemo::wall
