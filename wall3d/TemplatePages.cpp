#include "TemplatePages.h"

#include "Paths.h"
#include "PictureFile.h"
#include "SafeWrite.h"
#include "Storage.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

namespace vemo::wall {

namespace {

// Copies the blank pages not yet kept in the backup folder: a backup, once taken, is the
// original and is never replaced by a resized page.
void backUpOnce(const QString& blank, const QString& backup)
{
    platform::makePathOrWarn(backup);
    for (const QString& name : platform::listFolder(blank, platform::ListWhat::Files)) {
        const QString kept = backup + QLatin1Char('/') + name;
        if (!QFileInfo::exists(kept))
            QFile::copy(blank + QLatin1Char('/') + name, kept);
    }
}

} // namespace

int findEncoderForMime(const QString& mime, QByteArray* format)
{
    const QList<QByteArray> mimes = QImageWriter::supportedMimeTypes();
    const int index = int(mimes.indexOf(mime.toLatin1()));
    if (index < 0)
        return -1;
    const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(mimes[index]);
    if (formats.isEmpty())
        return -1;
    if (format)
        *format = formats.first();
    return index;
}

bool getEncoderByExtension(const QString& fileName, QByteArray* format)
{
    static const struct {
        const char* text;
        const char* mime;
    } kinds[] = {
        {"bmp", "image/bmp"}, {"jpg", "image/jpeg"}, {"png", "image/png"}, {"gif", "image/gif"}};
    const QString name = fileName.toLower();
    for (const auto& kind : kinds)
        if (name.contains(QLatin1String(kind.text)))
            return findEncoderForMime(QLatin1String(kind.mime), format) >= 0;
    return false;
}

bool writePicture(const QImage& picture, const QString& path, QString* reason)
{
    const auto fail = [&](const char* why) {
        if (reason)
            *reason = QString::fromLatin1(why);
        return false;
    };
    QByteArray format;
    if (picture.isNull() || !getEncoderByExtension(QFileInfo(path).fileName(), &format))
        return fail("no encoder for the file's name");
    // Encoded whole before anything reaches the disk: a full disk then fails the write
    // itself, never a part of a picture the writer streamed out.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !QImageWriter(&buffer, format).write(picture))
        return fail("the encoder failed");
    buffer.close();
    return platform::writeWholeFile(path, bytes, {}, reason);
}

int normalizeTemplateBackgrounds(const QString& startFolder, QSize photo)
{
    const QString pages = platform::resolveCase(startFolder, kPageFolder);
    QDir().rmdir(pages); // only when empty
    if (QFileInfo::exists(pages))
        return 0; // the pages of the last run stay
    const QString blank = platform::resolveCase(startFolder, kBlankFolder);
    if (!QFileInfo(blank).isDir())
        return 0;
    const QString backup = platform::resolveCase(startFolder, kBlankBackupFolder);
    bool backedUp = false;
    for (const QString& name : platform::listFolder(blank, platform::ListWhat::Files)) {
        if (!getEncoderByExtension(name, nullptr))
            continue; // copied as it is
        const QString file = blank + QLatin1Char('/') + name;
        const QSize size = pictures::sizeOf(file);
        if (size.isEmpty() || size == photo)
            continue; // unreadable pages are copied unchanged
        if (!backedUp) {
            backUpOnce(blank, backup);
            backedUp = true;
        }
        // A page resized for an earlier photo size is made again from its original.
        QImage original = pictures::decode(backup + QLatin1Char('/') + name);
        if (original.isNull())
            original = pictures::decode(file);
        if (original.isNull())
            continue;
        writePicture(original.scaled(photo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), file);
    }
    _FILE::CDirectry(blank).Copy(pages);
    return 0;
}

} // namespace vemo::wall
