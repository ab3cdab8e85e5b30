/*
 * Runs the saving of one sign-in against real temporary folders and checks the files, names and
 * errors it leaves. A snapshot describes the moment of saving: the captured picture, the strokes,
 * the frozen photo and a callback that stops the voice recording. SignSaver::save() turns it into
 * files below the day folder and returns their paths, or an error with a detail for the log. A
 * successful save uses up the temporary photo, so a new snapshot writes it again. A failed save
 * must leave the temporary files in place, because a retry builds on them.
 */
#include "SignSaver.h"
#include "Clock.h"
#include "SmallDisk.h"
#include "StorageTree.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <unistd.h>

using testsupport::FileSizeLimit;
using testsupport::readFile;
using testsupport::SmallTmpfs;
using testsupport::writeFile;

namespace {

// The single-digit minute and second matter: names and stamps are built without leading zeros, so
// this time gives "14-5-7".
const QDateTime kSaveTime =
    platform::makeFixedClock(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 7)))->now();
// The literal macro takes the length from the array, so the zero bytes inside are kept. Built from
// a plain character pointer, the data would end at the first zero.
const QByteArray kWav = QByteArrayLiteral("RIFF\x24\0\0\0WAVEfmt ");

// Every file below `dir`, relative, sorted; folders end with "/".
QStringList tree(const QString& dir)
{
    QStringList out;
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would also
    // show up in the comparisons.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << QDir(dir).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : "");
    }
    // The iterator promises no order, and the expected lists are compared element by element.
    out.sort();
    return out;
}

// Random pixels hardly compress, so a JPEG of this picture is far larger than one of a flat
// colour. The full-disk test needs that size.
QImage noise(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = 0xff000000u | (rng->generate() & 0xffffffu);
    }
    return img;
}

// The limits are loose because JPEG shifts colours at the edges of the letters. The grey
// background of the snapshots, 90 in each channel, stays clearly below the red limit of 150.
bool isStampRed(QRgb c)
{
    return qRed(c) > 150 && qGreen(c) < 110 && qBlue(c) < 110;
}

// Gives the tests a private root with one day folder below it, and builds snapshots that can be
// saved as they are. The temporary photo and voice note lie directly in the root, outside the day
// folder, so they do not appear in listings of the day.
struct SaverFixture : ::testing::Test {
    QTemporaryDir root;
    QString day;
    QString recorded; // where the recorder was asked to write

    void SetUp() override { day = storage::dayFolder(root.path() + u'/', kSaveTime.date(), false); }

    // Writes a fresh temporary photo on each call, because a successful save removes it. Tests
    // that save repeatedly therefore call this once per save.
    SaveSnapshot snapshot(QSize size = {800, 600})
    {
        SaveSnapshot s;
        s.dayFolder = day;
        s.saveTime = kSaveTime;
        s.captured = QImage(size, QImage::Format_RGB32);
        s.captured.fill(QColor(90, 90, 90));
        // Strokes are given in window coordinates. With this origin the window point (100, 100) is
        // (60, 70) in the captured picture.
        s.zoneOrigin = QPoint(40, 30);
        s.tempPhotoPath = root.filePath(storage::kTempPhoto);
        s.plainPhotoExpected = true;
        s.tempVoicePath = root.filePath(storage::kTempVoiceNote);
        QImage photo(320, 240, QImage::Format_RGB32);
        photo.fill(Qt::darkGreen);
        EXPECT_TRUE(photo.save(s.tempPhotoPath, "JPEG"));
        return s;
    }
    void withVoiceNote(SaveSnapshot& s, bool succeeds = true)
    {
        // Stands in for the recorder: it notes the path it was given and writes the sample there.
        // With succeeds false the write is skipped, so no file appears. The callback holds a
        // pointer to the fixture and must not be used after it.
        s.stopRecording = [this, succeeds](const QString& path) {
            recorded = path;
            return succeeds && writeFile(path, kWav);
        };
    }
    QString file(const QString& kind, const QString& name) const
    {
        return storage::subFolder(day, kind) + u'/' + name;
    }
};

TEST_F(SaverFixture, OneSaveWritesExactlyTheFilesOfTheTree)
{
    // The expected trees include the empty folders, so a save without writing or voice still makes
    // Audio, Letter and TwoCodeImg. The Leaf folder appears just for display type 2.
    struct Case {
        const char* what;
        int displayType;
        bool strokes;
        bool voice;
        QStringList files;
    } cases[] = {
        {"plain save",
         1,
         false,
         false,
         {"Audio/", "Letter/", "NoTemplate/", "NoTemplate/14-5-7.jpg", "TwoCodeImg/",
          "WithTemplate/", "WithTemplate/14-5-7.jpg"}},
        {"writing and voice note",
         5,
         true,
         true,
         {"Audio/", "Audio/14-5-7.wav", "Letter/", "Letter/14-5-7.png", "NoTemplate/",
          "NoTemplate/14-5-7.jpg", "TwoCodeImg/", "WithTemplate/", "WithTemplate/14-5-7.jpg"}},
        {"leaf wall",
         2,
         true,
         false,
         {"Audio/", "Leaf/", "Leaf/14-5-7.png", "Letter/", "Letter/14-5-7.png", "NoTemplate/",
          "NoTemplate/14-5-7.jpg", "TwoCodeImg/", "WithTemplate/", "WithTemplate/14-5-7.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A clean day folder keeps the tree exact and frees the name 14-5-7, which would otherwise
        // get a suffix in the second case.
        QDir(day).removeRecursively();
        SaveSnapshot s = snapshot();
        s.displayType = c.displayType;
        if (c.strokes)
            s.strokes = {{QPoint(100, 100), QPoint(200, 120), Qt::blue, 3}};
        if (c.voice)
            withVoiceNote(s);
        if (c.displayType == 2) {
            s.leafBackground = QImage(50, 50, QImage::Format_ARGB32);
            s.leafBackground.fill(Qt::transparent);
        }
        // Read before the save, since the temporary photo is gone afterwards.
        const QByteArray photoBytes = readFile(s.tempPhotoPath);

        const SaveResult r = SignSaver::save(s);

        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(tree(day), c.files);
        EXPECT_EQ(r.name, QStringLiteral("14-5-7"));
        EXPECT_EQ(r.withTemplatePath, file(storage::kWithTemplate, "14-5-7.jpg"));
        EXPECT_EQ(r.noTemplatePath, file(storage::kNoTemplate, "14-5-7.jpg"));
        EXPECT_EQ(r.letterPath, c.strokes ? file(storage::kLetter, "14-5-7.png") : QString());
        EXPECT_EQ(r.audioPath, c.voice ? file(storage::kAudio, "14-5-7.wav") : QString());
        EXPECT_EQ(r.leafPath, c.displayType == 2 ? file(storage::kLeaf, "14-5-7.png") : QString());
        // The plain photo keeps its bytes; the frozen photo is gone once saved.
        EXPECT_EQ(readFile(r.noTemplatePath), photoBytes);
        EXPECT_FALSE(QFile::exists(s.tempPhotoPath));
        EXPECT_EQ(QImageReader(r.withTemplatePath).format(), QByteArray("jpeg"));
        EXPECT_EQ(QImage(r.withTemplatePath).size(), QSize(800, 600));
        if (c.voice) {
            EXPECT_EQ(readFile(r.audioPath), kWav);
        }
        // For display type 2 the leaf picture is shown whatever the flag says. For the others the
        // flag chooses between the picture with the template and the plain photo.
        EXPECT_EQ(r.shownPicture(c.displayType, false),
                  c.displayType == 2 ? r.leafPath : r.withTemplatePath);
        EXPECT_EQ(r.shownPicture(c.displayType, true),
                  c.displayType == 2 ? r.leafPath : r.noTemplatePath);
    }
}

TEST_F(SaverFixture, PlainPhotoFromTheCameraFrameOrMissing)
{
    // LastPhoto mode: the frame at save time is the plain photo.
    SaveSnapshot s = snapshot();
    // The frame has its own size and colour, so the check can tell it from the 320x240 green photo
    // that also exists. When both are there the frame wins, and the temporary photo is still
    // removed.
    s.cameraFrame = QImage(64, 48, QImage::Format_RGB32);
    s.cameraFrame.fill(Qt::yellow);
    SaveResult r = SignSaver::save(s);
    ASSERT_TRUE(r.ok()) << r.error;
    const QImage plain(r.noTemplatePath);
    EXPECT_EQ(plain.size(), QSize(64, 48));
    // Yellow has full red and the dark green photo has none. The margin below 255 allows for JPEG
    // loss.
    EXPECT_GT(qRed(plain.pixel(32, 24)), 200);
    EXPECT_FALSE(QFile::exists(s.tempPhotoPath));

    // Without a camera picture (no camera, sign-only) a "temp.jpg" left from elsewhere is no
    // part of the sign-in; a photo that was taken but is gone fails the save.
    struct Case {
        const char* what;
        bool expected;
        bool onDisk;
        bool saved;
    } cases[] = {
        {"no camera, stale temp.jpg", false, true, true},
        {"photo taken, temp.jpg gone", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(day).removeRecursively();
        s = snapshot();
        s.plainPhotoExpected = c.expected;
        if (!c.onDisk)
            QFile::remove(s.tempPhotoPath);
        r = SignSaver::save(s);
        EXPECT_EQ(r.ok(), c.saved) << r.detail;
        EXPECT_TRUE(r.noTemplatePath.isEmpty());
        EXPECT_EQ(tree(storage::subFolder(day, storage::kNoTemplate)), QStringList());
        // The picture with the template must be missing after the failed case too, so a lost photo
        // does not leave half a sign-in behind.
        EXPECT_EQ(QFileInfo::exists(file(storage::kWithTemplate, "14-5-7.jpg")), c.saved);
        if (!c.saved) {
            EXPECT_EQ(r.error, SignSaver::kFailedText);
            EXPECT_TRUE(r.detail.contains(s.tempPhotoPath)) << r.detail;
        }
    }
}

TEST_F(SaverFixture, TimeStampSitsAboveTheBottomRightCorner)
{
    struct Case {
        QSize size;
        bool stamp;
    } cases[] = {{{800, 600}, true}, {{1920, 1080}, true}, {{640, 480}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width());
        QDir(day).removeRecursively();
        SaveSnapshot s = snapshot(c.size);
        s.stampTime = c.stamp;
        const SaveResult r = SignSaver::save(s);
        ASSERT_TRUE(r.ok()) << r.error;
        const QImage saved = QImage(r.withTemplatePath).convertToFormat(QImage::Format_RGB32);
        const QRect area = SignSaver::stampArea(c.size);
        // The area is 200 by 40 pixels in the corner. For an 800x600 picture it starts at (600,
        // 560).
        EXPECT_EQ(area, QRect(c.size.width() - 200, c.size.height() - 40, 200, 40));
        int inside = 0, outside = 0;
        for (int y = 0; y < saved.height(); ++y) {
            for (int x = 0; x < saved.width(); ++x) {
                if (isStampRed(saved.pixel(x, y)))
                    ++(area.contains(x, y) ? inside : outside);
            }
        }
        // No red may fall outside the area. Inside, more than 100 pixels are asked for instead of
        // an exact number, since the count depends on the font and on the JPEG.
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(inside > 100, c.stamp) << inside;
        if (!c.stamp) {
            EXPECT_EQ(inside, 0);
        }
    }
    // Date and time are separated by two spaces, and the parts carry no leading zeros.
    EXPECT_EQ(SignSaver::stampText(kSaveTime), QStringLiteral("2026/3/7  14:5:7"));
    EXPECT_EQ(SignSaver::stampText(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 9))),
              QStringLiteral("2025/12/31  23:59:9"));
}

TEST_F(SaverFixture, LetterIsTheWritingAloneCropped)
{
    const QPoint o(40, 30); // the zone's origin in the window
    // The crop is the box around the strokes plus 10 pixels on each side, cut at the picture's
    // edges. In the first case x runs from 100 to 300, so the crop starts at 90 and is 220 wide; y
    // from 50 to 150 gives 40 and 120. In the second, 3 - 10 is raised to 0 and 795 + 10 is
    // lowered to 800.
    struct Case {
        const char* what;
        std::vector<LetterSegment> strokes;
        QRect crop; // in the picture (800 x 600)
    } cases[] = {
        {"inside", {{o + QPoint(100, 50), o + QPoint(300, 150), Qt::red, 20}}, {90, 40, 220, 120}},
        {"clamped at the edges",
         {{o + QPoint(3, 5), o + QPoint(60, 5), Qt::red, 2},
          {o + QPoint(795, 598), o + QPoint(790, 590), Qt::red, 2}},
         {0, 0, 800, 600}},
        {"no writing", {}, {}},
        {"writing outside the zone", {{QPoint(-100, -100), QPoint(-50, -80), Qt::red, 2}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(day).removeRecursively();
        SaveSnapshot s = snapshot();
        s.strokes = c.strokes;
        const SaveResult r = SignSaver::save(s);
        ASSERT_TRUE(r.ok()) << r.error;
        // Without strokes in the picture the save still succeeds, but no letter file is written
        // and its path stays empty.
        if (c.crop.isNull()) {
            EXPECT_TRUE(r.letterPath.isEmpty());
            EXPECT_TRUE(QDir(storage::subFolder(day, storage::kLetter)).isEmpty());
            continue;
        }
        const QImage letter(r.letterPath);
        ASSERT_EQ(letter.size(), c.crop.size());
        EXPECT_TRUE(letter.hasAlphaChannel());
        // The strokes stay away from the bottom left corner, so this pixel shows that the captured
        // grey is not part of the letter.
        EXPECT_EQ(qAlpha(letter.pixel(0, letter.height() - 1)), 0);
        QRect crop;
        // The saved file reveals just the size of the crop, so the drawing function is called
        // again to learn its position.
        SignSaver::letterImage(s.strokes, o, s.captured.size(), &crop);
        EXPECT_EQ(crop, c.crop);
    }

    // A 20 px brush is at most 4 px wide: count opaque pixels across a horizontal line.
    const std::vector<LetterSegment> line = {
        {o + QPoint(100, 100), o + QPoint(300, 100), Qt::blue, 20}};
    QRect crop;
    // The crop begins at (90, 90), 10 pixels before the stroke. Column 100 of the result is
    // therefore x = 190 in the picture, well between the stroke's ends, and the line lies in row
    // 100 - 90 = 10.
    const QImage img = SignSaver::letterImage(line, o, {800, 600}, &crop);
    int thick = 0;
    for (int y = 0; y < img.height(); ++y)
        thick += qAlpha(img.pixel(100, y)) > 0;
    // The range of 3 to 5 leaves room for half-covered edge pixels, which count here as soon as
    // their alpha is above zero.
    EXPECT_GE(thick, 3);
    EXPECT_LE(thick, 5);
    const QRgb mid = img.pixel(100, 100 - crop.top());
    EXPECT_EQ(qAlpha(mid), 255);
    EXPECT_EQ(qBlue(mid), 255);
}

TEST_F(SaverFixture, LeafPictureKeepsStraightAlpha)
{
    QImage bg(6, 4, QImage::Format_ARGB32);
    bg.fill(qRgba(200, 100, 50, 128));
    // One fully transparent pixel in the far corner has to come through with alpha 0.
    bg.setPixel(5, 3, qRgba(10, 20, 30, 0));
    SaveSnapshot s = snapshot();
    s.displayType = 2;
    s.leafBackground = bg;
    s.leafOrigin = QPoint(500, 400);
    // Nodes are in window coordinates and the leaf origin is subtracted: (501, 402) becomes (1,
    // 2). The picture is 6 pixels wide, so the two green nodes land at x = -1 and x = 6, one step
    // outside on either side.
    s.leafNodes = {{QPoint(501, 402), QColor(0, 0, 255)},
                   {QPoint(499, 400), Qt::green}, // outside
                   {QPoint(506, 400), Qt::green}};
    const SaveResult r = SignSaver::save(s);
    ASSERT_TRUE(r.ok()) << r.error;
    const QImage leaf = QImage(r.leafPath).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(leaf.size(), bg.size());
    // The colour must be stored unmultiplied. If it had been scaled by its alpha of 128, the red
    // of 200 would come back as about 100.
    EXPECT_EQ(leaf.pixel(0, 0), qRgba(200, 100, 50, 128)); // not darkened
    EXPECT_EQ(leaf.pixel(1, 2), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(leaf.pixel(5, 3)), 0);
    int green = 0;
    // The whole picture is searched, because a point written past the end of a row could turn up
    // in a neighbouring one.
    for (int y = 0; y < leaf.height(); ++y)
        for (int x = 0; x < leaf.width(); ++x)
            green += leaf.pixel(x, y) == qRgba(0, 255, 0, 255);
    EXPECT_EQ(green, 0);
}

TEST(SameSecondGuard, ComparesDayHourMinuteAndSecond)
{
    const QDateTime last(QDate(2026, 3, 7), QTime(14, 5, 7, 100));
    // The first row differs from the last save by 800 milliseconds within one second and is
    // refused, so fractions do not count. An invalid time on either side is never the same second;
    // the check after the loop covers the other side.
    struct Case {
        QDateTime save;
        bool refused;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 7), QTime(14, 5, 7, 900)), true},
        {QDateTime(QDate(2026, 3, 7), QTime(14, 5, 8)), false},
        {QDateTime(QDate(2026, 3, 7), QTime(14, 6, 7)), false},
        {QDateTime(QDate(2026, 3, 7), QTime(15, 5, 7)), false},
        {QDateTime(QDate(2026, 3, 8), QTime(14, 5, 7)), false},
        {QDateTime(QDate(2026, 4, 7), QTime(14, 5, 7)), true}, // month and year are not compared
        {QDateTime(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignSaver::isSameSecond(last, c.save), c.refused) << c.save.toString(Qt::ISODate);
    EXPECT_FALSE(SignSaver::isSameSecond(QDateTime(), last));
}

TEST_F(SaverFixture, OneFolderSavesNeverOverwrite)
{
    // With one folder for all days the date is not part of the path, so saves at the same clock
    // time on different days want the same name.
    day = storage::dayFolder(root.path() + u'/', kSaveTime.date(), true);
    QStringList names;
    QByteArray firstPicture;
    for (int n = 0; n < 3; ++n) {
        SaveSnapshot s = snapshot();
        s.saveTime = kSaveTime.addDays(n); // a later day, the same clock time
        // Each round has another shade, so an overwritten first picture would differ from the
        // bytes remembered below.
        s.captured.fill(QColor(40 * n, 0, 0));
        s.strokes = {{QPoint(100, 100), QPoint(200, 120), Qt::blue, 3}};
        withVoiceNote(s);
        const SaveResult r = SignSaver::save(s);
        ASSERT_TRUE(r.ok()) << r.error;
        names << r.name;
        // The suffix belongs to the sign-in and not to a single file: the voice note and the
        // letter carry the same name as the picture.
        EXPECT_EQ(r.audioPath, file(storage::kAudio, r.name + ".wav"));
        EXPECT_EQ(r.letterPath, file(storage::kLetter, r.name + ".png"));
        if (n == 0)
            firstPicture = readFile(r.withTemplatePath);
    }
    EXPECT_EQ(names, QStringList({"14-5-7", "14-5-7_2", "14-5-7_3"}));
    EXPECT_EQ(readFile(file(storage::kWithTemplate, "14-5-7.jpg")), firstPicture);

    // A leftover voice note alone is enough to take the name.
    EXPECT_EQ(storage::freeSaveName(day, "9-0-0"), "9-0-0");
    ASSERT_TRUE(writeFile(file(storage::kAudio, "9-0-0.wav"), kWav));
    EXPECT_EQ(storage::freeSaveName(day, "9-0-0"), "9-0-0_2");
}

// Every file below `dir`, folders left out.
QStringList filesIn(const QString& dir)
{
    // Relies on tree() marking folders with a closing slash. The empty folders that a failed save
    // may leave are not of interest here.
    QStringList files = tree(dir);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QString& f) { return f.endsWith(u'/'); }),
                files.end());
    return files;
}

TEST_F(SaverFixture, FullDiskSavesNothingAndTheRetrySavesTheWholeSignIn)
{
    // The shortage is produced in two ways. A small mounted disk gives the real error but needs
    // the right to mount; the file size limit works without it.
    for (const bool useTmpfs : {true, false}) {
        SCOPED_TRACE(useTmpfs ? "tmpfs" : "file size limit");
        SmallTmpfs disk(200);
        if (useTmpfs && !disk.mounted)
            continue; // not root here: the file size limit below covers it
        // The small disk holds just the day folder. The temporary photo and voice note stay in the
        // fixture's root, so they can be written while the disk is full.
        day = storage::dayFolder((useTmpfs ? disk.dir.path() : root.path()) + u'/',
                                 kSaveTime.date(), false);
        SaveSnapshot s = snapshot({1920, 1080});
        s.captured = noise({1920, 1080}); // a JPEG far above 200 kB
        s.strokes = {{QPoint(100, 100), QPoint(200, 120), Qt::blue, 3}};
        withVoiceNote(s);
        const QByteArray photo = readFile(s.tempPhotoPath);
        SaveResult r;
        {
            // The optional lets the limit exist in one of the two rounds. It ends with the block,
            // so the retry can write files of normal size.
            std::optional<FileSizeLimit> limit;
            if (!useTmpfs)
                limit.emplace(200 * 1024);
            r = SignSaver::save(s);
        }
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, SignSaver::kFailedText);
        // The disk takes part of the picture before it says why not: the log tells that reason.
        const QString reason = QString::fromLocal8Bit(std::strerror(useTmpfs ? ENOSPC : EFBIG));
        EXPECT_TRUE(r.detail.contains(file(storage::kWithTemplate, "14-5-7.jpg: ") + reason))
            << r.detail;
        EXPECT_TRUE(r.withTemplatePath.isEmpty() && r.noTemplatePath.isEmpty() &&
                    r.letterPath.isEmpty() && r.audioPath.isEmpty());
        // Nothing of the attempt is left; the photo and the voice note wait for the retry.
        EXPECT_EQ(filesIn(day), QStringList());
        EXPECT_EQ(readFile(s.tempPhotoPath), photo);
        EXPECT_EQ(readFile(s.tempVoicePath), kWav);

        // Space again (a picture that fits), a later second: the whole sign-in, one name.
        SaveSnapshot retry = snapshot({800, 600});
        ASSERT_TRUE(writeFile(retry.tempPhotoPath, photo));
        // 14:05:07 plus 13 seconds is 14:05:20, so all four files are named 14-5-20 and none keeps
        // the name of the first attempt.
        retry.saveTime = kSaveTime.addSecs(13);
        retry.strokes = s.strokes;
        r = SignSaver::save(retry);
        ASSERT_TRUE(r.ok()) << r.detail;
        EXPECT_EQ(filesIn(day),
                  QStringList({"Audio/14-5-20.wav", "Letter/14-5-20.png", "NoTemplate/14-5-20.jpg",
                               "WithTemplate/14-5-20.jpg"}));
        EXPECT_EQ(readFile(r.noTemplatePath), photo);
        EXPECT_EQ(readFile(r.audioPath), kWav);
        EXPECT_FALSE(QFile::exists(s.tempPhotoPath));
        EXPECT_FALSE(QFile::exists(s.tempVoicePath));
    }
}

TEST_F(SaverFixture, UnwritableFoldersGiveAClearErrorAndKeepThePhoto)
{
    // A file where the WithTemplate folder belongs: only that picture is lost.
    ASSERT_TRUE(QDir().mkpath(day));
    // The day folder must exist before the blocking file can be placed in it. The listing below
    // shows that file without a slash, as WithTemplate is not a folder here.
    ASSERT_TRUE(writeFile(storage::subFolder(day, storage::kWithTemplate), "x"));
    SaveSnapshot s = snapshot();
    SaveResult r = SignSaver::save(s);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, SignSaver::kFailedText);
    EXPECT_TRUE(r.detail.contains(file(storage::kWithTemplate, "14-5-7.jpg"))) << r.detail;
    EXPECT_TRUE(r.withTemplatePath.isEmpty() && r.noTemplatePath.isEmpty());
    EXPECT_EQ(filesIn(day), QStringList({"WithTemplate"}));
    EXPECT_TRUE(QFile::exists(s.tempPhotoPath));

    // A read-only storage folder: nothing is written and the frozen photo stays.
    SmallTmpfs disk(1024);
    QString readOnlyRoot = disk.dir.path();
    if (disk.mounted) {
        // The folder is made before the remount, because nothing can be created on the disk
        // afterwards.
        ASSERT_TRUE(QDir().mkpath(disk.dir.path() + "/Storage"));
        ASSERT_TRUE(disk.remountReadOnly());
    } else {
        // Permission bits do not stop root, so this way of making the folder read-only proves
        // something for other users only.
        ASSERT_NE(::geteuid(), 0u);
        QFile::setPermissions(readOnlyRoot, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    day = storage::dayFolder(readOnlyRoot + u'/', kSaveTime.date(), false);
    s = snapshot();
    withVoiceNote(s);
    r = SignSaver::save(s);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(r.withTemplatePath.isEmpty() && r.noTemplatePath.isEmpty() &&
                r.audioPath.isEmpty());
    EXPECT_TRUE(QFile::exists(s.tempPhotoPath));
    // The voice note was stopped and waits beside the photo.
    EXPECT_EQ(readFile(s.tempVoicePath), kWav);
    // Write permission is given back so that the temporary folder can be removed at the end.
    if (!disk.mounted)
        QFile::setPermissions(readOnlyRoot, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
}

TEST_F(SaverFixture, FailedVoiceNoteLeavesNoPart)
{
    SaveSnapshot s = snapshot();
    withVoiceNote(s, false);
    const SaveResult r = SignSaver::save(s);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.audioPath.isEmpty() && r.withTemplatePath.isEmpty());
    // The recorder is pointed at a name ending in ".part", so an unfinished note does not look
    // like a saved one.
    EXPECT_TRUE(recorded.endsWith(".part"));
    // The whole root is searched, not just the day folder. The photo alone may remain, ready for
    // another try.
    EXPECT_EQ(filesIn(root.path()), QStringList({storage::kTempPhoto}));
}

} // namespace
