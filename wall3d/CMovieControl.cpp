#include "CMovieControl.h"

#include "CheckedRemove.h"
#include "FileStatus.h"
#include "Paths.h"
#include "PictureGuard.h"
#include "SafeWrite.h"
#include "SideBySide.h"
#include "VideoThumbnail.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <thread>

namespace vemo::wall {

namespace {

constexpr QStringView kVideoExtensions[] = {u"AVI", u"MPG",  u"MPEG", u"WMV",
                                            u"RM",  u"RMVB", u"ASF",  u"MP4"};

// The BMP file header's two reserved words (bytes 6 to 9), which readers ignore, hold the mark.
constexpr int kMarkOffset = 6;
constexpr char kMark[] = {'S', 'v', 'T', 'h'};

// As the suite's other pictures: the owner writes, everyone reads.
constexpr QFileDevice::Permissions kPictureMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The finished file waits under this name until it is renamed onto the thumbnail.
QString partPath(const QString& thumbnail)
{
    const QFileInfo info(thumbnail);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

bool hasMark(const QByteArray& head)
{
    return head.startsWith("BM") && head.size() == kMarkOffset + int(sizeof kMark) &&
           head.endsWith(QByteArray(kMark, sizeof kMark));
}

// Only a marked file goes, and only the very file examined: the folder may be shared with
// others, who could otherwise swap a folder on the way for a link into the user's own.
void removeMarked(const QString& folder, const QString& name)
{
    using End = platform::CheckedRemoval::End;
    const platform::CheckedRemoval removal =
        platform::removeCheckedFile(folder, name, kMarkOffset + int(sizeof kMark), hasMark);
    const char* why = nullptr;
    switch (removal.end) {
    case End::Removed:
    case End::Missing:
    case End::Refused: // a user's picture of that name
        return;
    case End::Link:
        why = "a link on its way";
        break;
    case End::Changed:
        why = "another file took its name while it was examined";
        break;
    case End::Failed:
        why = "it could not be removed";
        break;
    }
    qWarning("video thumbnail %s/%s left: %s %s", qUtf8Printable(folder), qUtf8Printable(name), why,
             qUtf8Printable(removal.error));
}

QByteArray markedBmp(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !QImageWriter(&buffer, "bmp").write(picture) ||
        bytes.size() < kMarkOffset + int(sizeof kMark))
        return {};
    bytes.replace(kMarkOffset, sizeof kMark, kMark, sizeof kMark);
    return bytes;
}

// Written whole under a name of our own beside the target and renamed onto it only when the
// target does not exist (the rename never replaces a file), so neither a reader nor the
// user's own file ever meets half a picture.
bool writeNewBmp(const QImage& picture, const QString& target)
{
    const QByteArray bytes = markedBmp(picture);
    const QString part = partPath(target);
    if (bytes.isEmpty() || !platform::writeWholeFile(part, bytes, kPictureMode))
        return false;
    if (QFile::rename(part, target))
        return true;
    QFile::remove(part);
    return false;
}

} // namespace

CMovieControl::CMovieControl(QString folder, QString iconPath, const std::atomic<bool>* stop)
    : m_folder(std::move(folder)), m_iconPath(std::move(iconPath)), m_stop(stop)
{
    while (m_folder.size() > 1 && m_folder.endsWith(QLatin1Char('/')))
        m_folder.chop(1);
    m_resolvedFolder = platform::canonicalPath(m_folder);
    if (m_resolvedFolder.isEmpty())
        m_resolvedFolder = QDir::cleanPath(QDir(m_folder).absolutePath());
}

bool CMovieControl::isThumbnailPath(QStringView path)
{
    const QStringView suffix = u".bmp";
    return path.endsWith(suffix) && isVideoFile(path.chopped(suffix.size()));
}

QString CMovieControl::resolvedPath(const QString& thumbnail) const
{
    return QDir(m_resolvedFolder).filePath(QFileInfo(thumbnail).fileName());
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

QStringList CMovieControl::videos() const
{
    QStringList paths;
    for (const QString& name : platform::listFolder(m_folder, platform::ListWhat::Files)) {
        const QString path = m_folder + QLatin1Char('/') + name;
        if (isVideoFile(path))
            paths << path;
    }
    return paths;
}

QStringList CMovieControl::plannedThumbnails() const
{
    QStringList planned;
    for (const QString& video : videos())
        planned << thumbnailPath(video);
    return planned;
}

QStringList CMovieControl::makeVideoThumbnails()
{
    {
        const std::lock_guard<std::mutex> guard(m_resultsMutex);
        m_results.clear();
    }
    const QStringList paths = videos();
    // Each grab opens and decodes a file of its own: side by side they take what one clip
    // after another left idle.
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++) {
            if (m_stop && m_stop->load())
                return;
            grabVideoFrame(paths[i]);
        }
    };
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = int(std::min<qsizetype>(cores, std::max<qsizetype>(1, paths.size())));
    // The machine's cores shared out: a decoder of its own threads for each grab would
    // only make them wait for each other.
    m_decoderThreads = std::max(1, cores / threads);
    runSideBySide(threads, work);
    const std::lock_guard<std::mutex> guard(m_resultsMutex);
    m_results.sort();
    return m_results;
}

QStringList CMovieControl::results() const
{
    const std::lock_guard<std::mutex> guard(m_resultsMutex);
    return m_results;
}

bool CMovieControl::grabVideoFrame(const QString& videoPath)
{
    if (!isVideoFile(videoPath))
        return false; // media files are outside input: only what names itself a video
    const QString thumbnail = thumbnailPath(videoPath);
    // A thumbnail of the wall's own from a run that did not end normally is made anew.
    removeOwnThumbnail(resolvedPath(thumbnail));
    if (QFileInfo::exists(thumbnail))
        return false; // not ours to replace
    platform::video::GrabRequest request;
    request.atS = kGrabAtS;
    request.longerThanS = kGrabAtS;
    request.size = kThumbnailSize;
    request.stop = m_stop;
    request.decoderThreads = m_decoderThreads;
    platform::video::FrameGrab grab = platform::video::grabFrame(videoPath, request);
    if (grab.result != platform::video::FrameGrab::Result::Ok)
        return false;
    overlayPlayIcon(grab.frame, m_iconPath);
    if (!writeNewBmp(grab.frame, thumbnail))
        return false;
    const std::lock_guard<std::mutex> guard(m_resultsMutex);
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

bool CMovieControl::isOwnThumbnail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return hasMark(file.read(kMarkOffset + int(sizeof kMark)));
}

void CMovieControl::removeOwnThumbnail(const QString& thumbnail)
{
    const QFileInfo info(thumbnail);
    for (const QString& name : {info.fileName(), QFileInfo(partPath(thumbnail)).fileName()})
        removeMarked(info.path(), name);
}

} // namespace vemo::wall
