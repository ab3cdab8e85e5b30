#pragma once

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

// One straight piece of the guest's writing, in window coordinates.
struct LetterSegment {
    QPoint from;
    QPoint to;
    QColor color;
    int widthPx = 1;
};

// One node of the leaf-wall brush, in window coordinates.
struct LeafNode {
    QPoint point;
    QColor color;
};

struct SaveResult;

// A copy of everything one save needs, taken from the signing window on the GUI thread.
// The save reads nothing else of the window, so it may run on any thread.
struct SaveSnapshot {
    QString dayFolder;     // D of the storage tree, without a trailing "/"
    QDateTime saveTime;    // names the files
    QImage captured;       // the save zone as the guest sees it (frame, photo, writing)
    QPoint zoneOrigin;     // the save zone's top-left in window coordinates
    QString tempPhotoPath; // the frozen photo (R + "temp.jpg"); removed once all is saved
    QImage cameraFrame;    // LastPhoto mode: the frame at save time, saved as the plain photo
    // The sign-in has a plain photo (cameraFrame, else tempPhotoPath); when it is missing
    // the save fails. Without it a "temp.jpg" is never taken for this sign-in's photo.
    bool plainPhotoExpected = false;
    bool stampTime = true; // draw the date and time into the captured picture
    // The stamp's text as timeStampLayer makes it (made in the save when null). Text is best
    // drawn by the GUI thread, whose font cache is warm; a worker would build its own.
    QImage timeStamp;
    std::vector<LetterSegment> strokes;
    int displayType = 1;
    QImage
        leafBackground; // display type 2: "LeafTemp.png" (loaded from the suite folder when null)
    QPoint leafOrigin;  // the leaf rectangle's top-left in window coordinates
    std::vector<LeafNode> leafNodes;
    // Where a stopped voice note waits until the sign-in is saved (R + "temp.wav"); a file
    // there, left by a failed attempt, belongs to this sign-in.
    QString tempVoicePath;
    // Set while a voice note is recorded: stops the recording and writes the complete WAV file
    // to the path given before returning (an empty path discards it); true when written.
    std::function<bool(const QString& wavPath)> stopRecording;
    // Called once the files' names are chosen and before any of them is in place, with the
    // paths the save will write (picture, photo, voice note, leaf; empty: none). A crash from
    // then on cannot leave files that this call did not name.
    std::function<void(const SaveResult& planned)> beforeFilesAppear;
};

// The files one save wrote. A sign-in is saved whole or not at all: after a failure no file
// of the attempt is left, and "temp.jpg" and "temp.wav" stay for the next attempt.
struct SaveResult {
    QString name; // the files' common name, "14-5-7" (or "14-5-7_2" when taken)
    QString withTemplatePath;
    QString noTemplatePath;
    QString audioPath;
    QString letterPath;
    QString leafPath;
    QString error;  // empty on success; else a short text for the guest
    QString detail; // on failure: each path and the system's reason, for the log

    bool ok() const { return error.isEmpty(); }
    // The picture the display program shows: the leaf picture in display type 2, else the
    // plain photo when `sendNoTemplate`, else the captured picture. Empty when not written.
    QString shownPicture(int displayType, bool sendNoTemplate) const;
};

// Writes the files of one sign-in into the day folder's sub-folders. Every file is written
// under a temporary name in its folder and renamed when complete; no existing file is ever
// replaced. Plain functions of their arguments, callable from any thread.
class SignSaver {
public:
    // What the guest reads when a sign-in could not be saved.
    static inline const QString kFailedText =
        QStringLiteral("签到未能保存，请稍后再试或联系工作人员。");

    static constexpr int kJpegQuality = 90;
    // PNG pictures are written with fast compression: lossless all the same.
    static constexpr int kPngLevel = 1;
    static constexpr int kLetterMaxPenPx = 4;
    static constexpr int kLetterMarginPx = 10;

    // Takes the snapshot by value: pass it with std::move so the pictures are not copied.
    static SaveResult save(SaveSnapshot snapshot);

    // Writes `image` as the whole file `path`, BMP when the path ends in ".bmp", else JPEG at
    // kJpegQuality (the frozen photo, the copy with the QR code). False, with the file left as
    // it was and the reason in `reason` when given (else logged), when it cannot be written.
    // A scratch file (the frozen photo) is whole under its name when this returns but not
    // waited for on the disk (platform::writeScratchFile).
    enum class Keep { OnDisk, Scratch };
    static bool writePicture(const QString& path, const QImage& image, QString* reason = nullptr,
                             Keep keep = Keep::OnDisk);

    // The same-second guard: a save is refused when day of month, hour, minute and second
    // all equal those of the last photo or save.
    static bool isSameSecond(const QDateTime& lastShot, const QDateTime& saveTime);

    // "2026/3/7  14:5:7", drawn red 200 px left of the right edge and 40 px above the bottom.
    static QString stampText(const QDateTime& time);
    // The text on transparency, as large as stampArea.
    static QImage timeStampLayer(const QDateTime& time);
    // Draws `layer` (timeStampLayer of `time` when null) into the stamp's area.
    static void drawTimeStamp(QImage& picture, const QDateTime& time,
                              const QImage& layer = QImage());
    static QRect stampArea(const QSize& picture);

    // The handwriting alone on transparency (pens at most 4 px), cropped to the writing with
    // a 10 px margin inside `size`. Null when there is no writing inside.
    static QImage letterImage(const std::vector<LetterSegment>& strokes, const QPoint& zoneOrigin,
                              const QSize& size, QRect* crop = nullptr);

    // The leaf picture with straight (not premultiplied) alpha: the background with each node
    // inside it set to its colour, opaque.
    static QImage leafImage(const QImage& background, const std::vector<LeafNode>& nodes,
                            const QPoint& leafOrigin);
};
