#include "SignSaver.h"

#include "ImageEncoders.h"
#include "Paths.h"
#include "PictureGuard.h"
#include "SafeWrite.h"
#include "StorageTree.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>

#include <QPainter>
#include <QPen>
#include <QTemporaryFile>

#include <algorithm>
#include <climits>
#include <future>

namespace {

const QString kLeafTemp = QStringLiteral("LeafTemp.png");
constexpr int kStampRightPx = 200;
constexpr int kStampBottomPx = 40;
constexpr int kStampFontPx = 16;

// What the log says of one file that could not be written.
QString failureText(const QString& path, const QString& reason)
{
    return QStringLiteral("%1: %2").arg(path, reason);
}

// Writes `bytes` under a temporary name in the target's folder and renames it into place when
// complete. The rename never replaces an existing file. On any failure the temporary file is
// removed and `error` says why; an empty `bytes` is the encoder's failure.
bool writeComplete(const QString& path, const QByteArray& bytes, QString& error)
{
    if (bytes.isEmpty()) {
        error = failureText(path, QStringLiteral("encoder failed"));
        return false;
    }
    const QFileInfo target(path);
    QTemporaryFile tmp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                       QStringLiteral(".XXXXXX.part"));
    QString reason;
    if (!platform::openUnbuffered(tmp, reason) || !platform::writeAll(tmp, bytes, reason)) {
        error = failureText(path, reason);
        return false;
    }
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther);
    // Renamed while open: the temporary file's own rename never replaces an existing file,
    // and a closed one would be removed again under its new name when `tmp` goes.
    if (!tmp.rename(path)) {
        error = failureText(path, tmp.errorString());
        return false;
    }
    tmp.setAutoRemove(false);
    return true;
}

bool isJpegFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(3);
    return head == QByteArray("\xFF\xD8\xFF", 3);
}

// False with what the system said in `error`.
bool ensureFolder(const QString& dir, QString& error)
{
    if (platform::makePath(dir, &error))
        return true;
    error = QStringLiteral("folder cannot be created: ") + error;
    return false;
}

// Every failure goes to the log's detail; the guest reads one short text.
void note(SaveResult& result, const QString& detail)
{
    result.error = SignSaver::kFailedText;
    if (!result.detail.isEmpty())
        result.detail += QStringLiteral("; ");
    result.detail += detail;
}

// Moves a finished file into place without replacing anything there.
bool moveInto(const QString& from, const QString& to, QString& error)
{
    QFile file(from);
    if (file.rename(to))
        return true;
    error = failureText(to, file.errorString());
    return false;
}

} // namespace

QString SaveResult::shownPicture(int displayType, bool sendNoTemplate) const
{
    if (displayType == 2)
        return leafPath;
    if (sendNoTemplate && !noTemplatePath.isEmpty())
        return noTemplatePath;
    return withTemplatePath;
}

bool SignSaver::writePicture(const QString& path, const QImage& image, QString* reason, Keep keep)
{
    QByteArray bytes;
    if (path.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive)) {
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "BMP"))
            bytes.clear();
    } else {
        bytes = imageenc::jpeg(image, kJpegQuality);
    }
    if (bytes.isEmpty()) {
        if (reason)
            *reason = QStringLiteral("the encoder failed");
        else
            qWarning("cannot encode %s", qUtf8Printable(path));
        return false;
    }
    return keep == Keep::Scratch ? platform::writeScratchFile(path, bytes, reason)
                                 : platform::writeWholeFile(path, bytes, {}, reason);
}

bool SignSaver::isSameSecond(const QDateTime& lastShot, const QDateTime& saveTime)
{
    if (!lastShot.isValid() || !saveTime.isValid())
        return false;
    const QTime a = lastShot.time();
    const QTime b = saveTime.time();
    return lastShot.date().day() == saveTime.date().day() && a.hour() == b.hour() &&
           a.minute() == b.minute() && a.second() == b.second();
}

QString SignSaver::stampText(const QDateTime& time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return QStringLiteral("%1/%2/%3  %4:%5:%6")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

QRect SignSaver::stampArea(const QSize& picture)
{
    return QRect(picture.width() - kStampRightPx, picture.height() - kStampBottomPx, kStampRightPx,
                 kStampBottomPx);
}

QImage SignSaver::timeStampLayer(const QDateTime& time)
{
    QImage layer(kStampRightPx, kStampBottomPx, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    QFont font;
    font.setPixelSize(kStampFontPx);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 0, 0));
    // The text's top sits at the area's top, as a text drawn from its top-left corner.
    p.drawText(QPoint(0, QFontMetrics(font).ascent()), stampText(time));
    return layer;
}

void SignSaver::drawTimeStamp(QImage& picture, const QDateTime& time, const QImage& layer)
{
    QPainter p(&picture);
    p.drawImage(stampArea(picture.size()).topLeft(), layer.isNull() ? timeStampLayer(time) : layer);
}

QImage SignSaver::letterImage(const std::vector<LetterSegment>& strokes, const QPoint& zoneOrigin,
                              const QSize& size, QRect* crop)
{
    if (crop)
        *crop = QRect();
    if (strokes.empty() || size.isEmpty())
        return QImage();
    // Writing wholly left of or above the zone crops to nothing (not to a blank corner).
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (const LetterSegment& s : strokes) {
        for (const QPoint& q : {s.from - zoneOrigin, s.to - zoneOrigin}) {
            minX = std::min(minX, q.x());
            minY = std::min(minY, q.y());
            maxX = std::max(maxX, q.x());
            maxY = std::max(maxY, q.y());
        }
    }
    const int left = std::max(0, minX - kLetterMarginPx);
    const int top = std::max(0, minY - kLetterMarginPx);
    const int right = std::min(size.width(), maxX + kLetterMarginPx);
    const int bottom = std::min(size.height(), maxY + kLetterMarginPx);
    if (right <= left || bottom <= top)
        return QImage();
    const QRect r(left, top, right - left, bottom - top);
    if (crop)
        *crop = r;
    // Only the crop is drawn: the same pixels as drawing the whole zone and cutting it out.
    QImage letter(r.size(), QImage::Format_ARGB32);
    letter.fill(Qt::transparent);
    QPainter p(&letter);
    p.translate(-r.topLeft());
    for (const LetterSegment& s : strokes) {
        p.setPen(QPen(s.color, std::clamp(s.widthPx, 1, kLetterMaxPenPx), Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(s.from - zoneOrigin, s.to - zoneOrigin);
    }
    return letter;
}

QImage SignSaver::leafImage(const QImage& background, const std::vector<LeafNode>& nodes,
                            const QPoint& leafOrigin)
{
    // Straight alpha throughout: PNG stores it so, and premultiplying before writing would
    // darken every half-transparent pixel.
    QImage leaf = background.convertToFormat(QImage::Format_ARGB32);
    for (const LeafNode& n : nodes) {
        const QPoint q = n.point - leafOrigin;
        if (leaf.rect().contains(q)) {
            QColor c = n.color;
            c.setAlpha(255);
            leaf.setPixel(q, c.rgba());
        }
    }
    return leaf;
}

SaveResult SignSaver::save(SaveSnapshot s)
{
    SaveResult result;
    const QString day = s.dayFolder;
    const QString withDir = storage::subFolder(day, storage::kWithTemplate);
    const QString noDir = storage::subFolder(day, storage::kNoTemplate);
    const QString audioDir = storage::subFolder(day, storage::kAudio);
    const QString letterDir = storage::subFolder(day, storage::kLetter);
    const QString leafDir = storage::subFolder(day, storage::kLeaf);
    const QString qrDir = storage::subFolder(day, storage::kTwoCodeImg);

    // The voice note stops now whatever happens to the pictures; it waits beside temp.jpg
    // until the whole sign-in is saved.
    if (s.stopRecording) {
        if (s.tempVoicePath.isEmpty()) {
            s.stopRecording(QString());
            note(result, QStringLiteral("voice note: no place to keep it"));
        } else {
            const QString part = s.tempVoicePath + QStringLiteral(".part");
            QFile::remove(part);
            QString error;
            if (!(s.stopRecording(part) && QFileInfo(part).isFile() &&
                  (!QFileInfo::exists(s.tempVoicePath) || QFile::remove(s.tempVoicePath)) &&
                  moveInto(part, s.tempVoicePath, error))) {
                QFile::remove(part);
                note(result, error.isEmpty() ? failureText(s.tempVoicePath,
                                                           QStringLiteral("voice note not written"))
                                             : error);
            }
        }
    }
    const bool withVoice = !s.tempVoicePath.isEmpty() && QFileInfo(s.tempVoicePath).isFile();

    // Each folder on its own, so the log names the one that cannot be made.
    QString error, withWhy, noWhy, audioWhy, letterWhy, leafWhy;
    const bool withOk = ensureFolder(withDir, withWhy);
    const bool noOk = ensureFolder(noDir, noWhy);
    const bool audioOk = ensureFolder(audioDir, audioWhy);
    const bool letterOk = ensureFolder(letterDir, letterWhy);
    ensureFolder(qrDir, error); // filled by the upload step
    const bool leafOk = s.displayType == 2 && ensureFolder(leafDir, leafWhy);
    error.clear();

    result.name = storage::freeSaveName(day, storage::timeName(s.saveTime.time()));
    const QString jpg = result.name + QStringLiteral(".jpg");
    const QString png = result.name + QStringLiteral(".png");

    // The plain photo, the captured picture and the handwriting are encoded side by side;
    // each task touches only its own part of the snapshot and reports its own error.
    struct Written {
        QString path;
        QString error;
    };
    const QSize capturedSize = s.captured.size();

    const QString noPath = noDir + u'/' + jpg;
    const QString withPath = withDir + u'/' + jpg;
    if (s.beforeFilesAppear) {
        SaveResult planned;
        planned.name = result.name;
        planned.withTemplatePath = withPath;
        if (!s.cameraFrame.isNull() || s.plainPhotoExpected)
            planned.noTemplatePath = noPath;
        if (withVoice)
            planned.audioPath = audioDir + u'/' + result.name + QStringLiteral(".wav");
        if (s.displayType == 2)
            planned.leafPath = leafDir + u'/' + png;
        s.beforeFilesAppear(planned);
    }
    auto plainTask = std::async(std::launch::async, [&]() -> Written {
        Written w;
        if (!s.cameraFrame.isNull()) {
            if (!noOk)
                w.error = failureText(noPath, noWhy);
            else if (writeComplete(noPath, imageenc::jpeg(s.cameraFrame, kJpegQuality), w.error))
                w.path = noPath;
        } else if (!s.plainPhotoExpected) {
            // No camera picture belongs to this sign-in.
        } else if (s.tempPhotoPath.isEmpty() || !QFileInfo(s.tempPhotoPath).isFile()) {
            w.error = failureText(noPath,
                                  QStringLiteral("the photo (%1) is missing").arg(s.tempPhotoPath));
        } else if (!noOk) {
            w.error = failureText(noPath, noWhy);
        } else if (isJpegFile(s.tempPhotoPath)) {
            // Already a JPEG: its bytes are the plain photo, without a second loss.
            QFile in(s.tempPhotoPath);
            const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
            if (bytes.isEmpty())
                w.error = failureText(noPath, in.errorString());
            else if (writeComplete(noPath, bytes, w.error))
                w.path = noPath;
        } else {
            const QImage photo = platform::picture::read(s.tempPhotoPath);
            if (photo.isNull())
                w.error = failureText(noPath, QStringLiteral("unreadable photo"));
            else if (writeComplete(noPath, imageenc::jpeg(photo, kJpegQuality), w.error))
                w.path = noPath;
        }
        return w;
    });

    auto capturedTask = std::async(std::launch::async, [&]() -> Written {
        Written w;
        if (s.captured.isNull()) {
            w.error = failureText(withPath, QStringLiteral("nothing captured"));
        } else if (!withOk) {
            w.error = failureText(withPath, withWhy);
        } else {
            // Stamped in place: the snapshot is ours, so the picture is not copied.
            QImage& picture = s.captured;
            if (s.stampTime) {
                if (picture.format() != QImage::Format_RGB32 &&
                    picture.format() != QImage::Format_ARGB32 &&
                    picture.format() != QImage::Format_ARGB32_Premultiplied)
                    picture = picture.convertToFormat(QImage::Format_RGB32);
                drawTimeStamp(picture, s.saveTime, s.timeStamp);
            }
            if (writeComplete(withPath, imageenc::jpeg(picture, kJpegQuality), w.error))
                w.path = withPath;
        }
        return w;
    });

    auto letterTask = std::async(std::launch::async, [&]() -> Written {
        Written w;
        const QImage letter = letterImage(s.strokes, s.zoneOrigin, capturedSize);
        if (letter.isNull())
            return w;
        const QString letterPath = letterDir + u'/' + png;
        if (!letterOk)
            w.error = failureText(letterPath, letterWhy);
        else if (writeComplete(letterPath, imageenc::png(letter, kPngLevel), w.error))
            w.path = letterPath;
        return w;
    });

    const Written plain = plainTask.get();
    const Written captured = capturedTask.get();
    const Written letter = letterTask.get();
    result.noTemplatePath = plain.path;
    result.withTemplatePath = captured.path;
    result.letterPath = letter.path;
    for (const Written* w : {&plain, &captured, &letter}) {
        if (!w->error.isEmpty())
            note(result, w->error);
    }

    // The leaf picture.
    if (s.displayType == 2) {
        const QString leafPath = leafDir + u'/' + png;
        const QImage background = s.leafBackground.isNull()
                                      ? platform::picture::read(platform::suitePath(kLeafTemp))
                                      : s.leafBackground;
        if (background.isNull())
            note(result, failureText(leafPath, QStringLiteral("no leaf picture")));
        else if (!leafOk)
            note(result, failureText(leafPath, leafWhy));
        else if (writeComplete(
                     leafPath,
                     imageenc::png(leafImage(background, s.leafNodes, s.leafOrigin), kPngLevel),
                     error))
            result.leafPath = leafPath;
        else
            note(result, error);
    }

    // The voice note joins last: until then it stays where a retry finds it.
    if (result.ok() && withVoice) {
        const QString audioPath = audioDir + u'/' + result.name + QStringLiteral(".wav");
        if (!audioOk)
            note(result, failureText(audioPath, audioWhy));
        else if (moveInto(s.tempVoicePath, audioPath, error))
            result.audioPath = audioPath;
        else
            note(result, error);
    }

    if (!result.ok()) {
        // Nothing of a failed attempt stays: the retry saves the whole sign-in under one name.
        for (QString* path : {&result.withTemplatePath, &result.noTemplatePath, &result.letterPath,
                              &result.leafPath, &result.audioPath}) {
            if (!path->isEmpty())
                QFile::remove(*path);
            path->clear();
        }
        return result;
    }
    if (!s.tempPhotoPath.isEmpty())
        QFile::remove(s.tempPhotoPath);
    return result;
}
