#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <atomic>

namespace vemo::wall {

// Thumbnails of the videos of one folder: for each video longer than kGrabAtS a picture of its
// frame at kGrabAtS with the play icon bottom-left, saved beside it as "<video>.bmp" so the
// wall lists it like any other picture. Made on a folder-load thread for one load; any thread.
//
// Only new files are written (a file of that name that exists already is left alone), each
// complete or not at all, and the result lists exactly the files this object wrote: the owner
// deletes those and nothing else.
class CMovieControl {
public:
    static constexpr QSize kThumbnailSize{960, 720};
    static constexpr double kGrabAtS = 10.0;

    // `iconPath`: the play icon (none drawn when it is missing). `stop` set: the work ends
    // early.
    CMovieControl(QString folder, QString iconPath, const std::atomic<bool>* stop = nullptr);
    virtual ~CMovieControl() = default;

    // Thumbnails of the folder's videos, in name order; returns the paths written.
    QStringList makeVideoThumbnails();
    // AVI, MPG, MPEG, WMV, RM, RMVB, ASF or MP4 after the last '.', any case.
    static bool isVideoFile(QStringView path);
    // The thumbnail of one video; false when none was written (too short, not a readable video,
    // a file of that name exists, the folder cannot be written).
    bool grabVideoFrame(const QString& videoPath);
    // Draws the icon at its own size in the picture's bottom-left corner.
    static void overlayPlayIcon(QImage& thumbnail, const QString& iconPath);
    static QString thumbnailPath(const QString& videoPath)
    {
        return videoPath + QStringLiteral(".bmp");
    }
    QStringList results() const { return m_results; }

private:
    QStringList m_results;
    QString m_folder;
    QString m_iconPath;
    const std::atomic<bool>* m_stop;
};

} // namespace vemo::wall
