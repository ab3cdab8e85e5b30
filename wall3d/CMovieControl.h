#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>
#include <mutex>

namespace vemo::wall {

// Thumbnails of the videos of one folder: for each video longer than kGrabAtS a picture of its
// frame at kGrabAtS with the play icon bottom-left, saved beside it as "<video>.bmp" so the
// wall lists it like any other picture. Made on a folder-load thread for one load; any thread.
//
// Each thumbnail carries the wall's mark in its BMP header, so the wall knows its own files
// even after it did not end normally. A file of that name that is not the wall's own is left
// alone; one of its own is made anew. Each is written complete or not at all, readable by all
// like the suite's other pictures, and the result lists exactly the files this object wrote.
class CMovieControl {
public:
    static constexpr QSize kThumbnailSize{960, 720};
    static constexpr double kGrabAtS = 10.0;

    // `iconPath`: the play icon (none drawn when it is missing). `stop` set: the work ends
    // early.
    CMovieControl(QString folder, QString iconPath, const std::atomic<bool>* stop = nullptr);
    virtual ~CMovieControl() = default;

    // Thumbnails of the folder's videos, several side by side on threads of the caller's own
    // that end before it returns; returns the paths written, in name order.
    QStringList makeVideoThumbnails();
    // The thumbnail paths of the folder's videos: what makeVideoThumbnails may write.
    QStringList plannedThumbnails() const;
    // AVI, MPG, MPEG, WMV, RM, RMVB, ASF or MP4 after the last '.', any case.
    static bool isVideoFile(QStringView path);
    // The thumbnail of one video; false when none was written (too short, not a readable video,
    // a user's file of that name exists, the folder cannot be written).
    bool grabVideoFrame(const QString& videoPath);
    // Draws the icon at its own size in the picture's bottom-left corner.
    static void overlayPlayIcon(QImage& thumbnail, const QString& iconPath);
    static QString thumbnailPath(const QString& videoPath)
    {
        return videoPath + QStringLiteral(".bmp");
    }
    // The video a thumbnail path (isThumbnailPath) was made of.
    static QString videoPath(const QString& thumbnailPath) { return thumbnailPath.chopped(4); }
    // Whether the path names "<video>.bmp", the video named as the folder's videos are.
    static bool isThumbnailPath(QStringView path);
    // The path of a thumbnail of this folder, the folder's links resolved as they were when
    // this object was made: the path removeOwnThumbnail takes.
    QString resolvedPath(const QString& thumbnail) const;
    // Whether the file carries the mark of the wall's thumbnails.
    static bool isOwnThumbnail(const QString& path);
    // Deletes the thumbnail (an absolute path through no link), and what an unfinished write
    // of it left, when they are the wall's own; a user's file of that name stays, and so does
    // anything reached through a link or put at the name while it was examined.
    static void removeOwnThumbnail(const QString& thumbnail);
    QStringList results() const;

private:
    QStringList videos() const;

    mutable std::mutex m_resultsMutex;
    QStringList m_results;
    QString m_folder;
    QString m_resolvedFolder;
    QString m_iconPath;
    const std::atomic<bool>* m_stop;
    int m_decoderThreads = 0; // each grab's, while several run side by side
};

} // namespace vemo::wall
