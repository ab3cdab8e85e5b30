#include "CMovieControl.h"

#include "Paths.h"
#include "PictureGuard.h"
#include "VideoThumbnail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryFile>

namespace vemo::wall {

namespace {

constexpr QStringView kVideoExtensions[] = {u"AVI", u"MPG",  u"MPEG", u"WMV",
                                            u"RM",  u"RMVB", u"ASF",  u"MP4"};

// Written under a name of our own beside the target and renamed onto it only when the target
// does not exist, so neither a reader nor the user's own file ever meets half a picture.
bool writeNewBmp(const QImage& picture, const QString& target)
{
    const QFileInfo info(target);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.thumbnail-XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open())
        return false;
    const QString temporary = file.fileName();
    QImageWriter writer(&file, "bmp");
    const bool written = writer.write(picture) && file.flush();
    file.close();
    // QFile::rename never replaces an existing file.
    if (written && !info.exists() && QFile::rename(temporary, target))
        return true;
    QFile::remove(temporary);
    return false;
}

} // namespace

CMovieControl::CMovieControl(QString folder, QString iconPath, const std::atomic<bool>* stop)
    : m_folder(std::move(folder)), m_iconPath(std::move(iconPath)), m_stop(stop)
{
    while (m_folder.size() > 1 && m_folder.endsWith(QLatin1Char('/')))
        m_folder.chop(1);
}

bool CMovieControl::isVideoFile(QStringView path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QStringView extension = dot < 0 ? path : path.mid(dot + 1);
    for (QStringView known : kVideoExtensions)
        if (extension.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList CMovieControl::makeVideoThumbnails()
{
    m_results.clear();
    for (const QString& name : platform::listFolder(m_folder, platform::ListWhat::Files)) {
        if (m_stop && m_stop->load())
            break;
        const QString path = m_folder + QLatin1Char('/') + name;
        if (isVideoFile(path))
            grabVideoFrame(path);
    }
    return m_results;
}

bool CMovieControl::grabVideoFrame(const QString& videoPath)
{
    if (!isVideoFile(videoPath))
        return false; // media files are outside input: only what names itself a video
    const QString thumbnail = thumbnailPath(videoPath);
    if (QFileInfo::exists(thumbnail))
        return false; // not ours to replace
    platform::video::GrabRequest request;
    request.atS = kGrabAtS;
    request.longerThanS = kGrabAtS;
    request.size = kThumbnailSize;
    request.stop = m_stop;
    platform::video::FrameGrab grab = platform::video::grabFrame(videoPath, request);
    if (grab.result != platform::video::FrameGrab::Result::Ok)
        return false;
    overlayPlayIcon(grab.frame, m_iconPath);
    if (!writeNewBmp(grab.frame, thumbnail))
        return false;
    m_results << thumbnail;
    return true;
}

void CMovieControl::overlayPlayIcon(QImage& thumbnail, const QString& iconPath)
{
    const QImage icon = platform::picture::read(iconPath);
    if (icon.isNull() || thumbnail.isNull())
        return;
    QPainter painter(&thumbnail);
    painter.drawImage(QPoint(0, thumbnail.height() - icon.height()), icon);
}

} // namespace vemo::wall
