// Video thumbnails: one frame grabbed with FFmpeg from clips made by the ffmpeg command, and the
// thumbnail files a folder's videos get.
#include "VideoThumbnail.h"
#include "CMovieControl.h"
#include "TestSupport.h"
#include "VideoClips.h"
#include "VideoThumbnails.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using platform::video::FrameGrab;
using vemo::wall::CMovieControl;
using vemo::wall::VideoThumbnails;

namespace {

bool isBlue(QRgb c)
{
    return qBlue(c) > 170 && qRed(c) < 80 && qGreen(c) < 80;
}
bool isRed(QRgb c)
{
    return qRed(c) > 170 && qBlue(c) < 80 && qGreen(c) < 80;
}

bool copyClip(const QString& name, const QString& to)
{
    return QFile::copy(videoclips::sharedClips() + QLatin1Char('/') + name, to);
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Bits per pixel in a BMP file's info header.
int bmpBitsPerPixel(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(30);
    if (head.size() < 30 || !head.startsWith("BM"))
        return 0;
    return uchar(head[28]) | (uchar(head[29]) << 8);
}

} // namespace

TEST(VideoThumbnail, IsVideoFileByTheTextAfterTheLastDot)
{
    const struct {
        const char* path;
        bool video;
    } rows[] = {
        {"clip.AVI", true},     {"a.mp4", true},         {"b.rmvb", true},     {"/d/x.Mpeg", true},
        {"y.mpg", true},        {"z.wmv", true},         {"r.rm", true},       {"s.asf", true},
        {"m.mov", false},       {"k.mkv", false},        {"x.avi.txt", false}, {"avi", true},
        {"/a.avi/clip", false}, {"clip.avi.bmp", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CMovieControl::isVideoFile(QString::fromUtf8(r.path)), r.video) << r.path;
}

TEST(VideoThumbnail, GrabsTheFrameAtATimeOrSaysWhyNot)
{
    const QString clips = videoclips::sharedClips();
    ASSERT_FALSE(clips.isEmpty());
    QTemporaryDir dir;
    const QString d = dir.path();
    ASSERT_TRUE(writeText(d + "/x.avi", "not a video\n"));
    // Through the concatenation demuxer this would read another file.
    ASSERT_TRUE(copyClip("clip.AVI", d + "/clip.AVI"));
    ASSERT_TRUE(writeText(d + "/list.avi", "ffconcat version 1.0\nfile clip.AVI\n"));
    {
        QProcess wide; // a side over the limit, as one raw frame
        wide.start("ffmpeg",
                   {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=8200x8:r=1:d=1",
                    "-c:v", "rawvideo", "-pix_fmt", "bgr24", d + "/wide.avi"});
        ASSERT_TRUE(wide.waitForFinished(120000) && wide.exitCode() == 0);
    }
    const struct {
        QString file;
        double atS;
        int timeoutMs;
        FrameGrab::Result result;
        double lengthS; // 0: not checked
        bool (*centre)(QRgb);
    } rows[] = {
        {clips + "/clip.AVI", 10, 5000, FrameGrab::Result::Ok, 30, isBlue},
        {clips + "/a.mp4", 10, 5000, FrameGrab::Result::Ok, 30, isBlue},
        {clips + "/b.wmv", 10, 5000, FrameGrab::Result::Ok, 30, isBlue},
        {clips + "/a.mp4", 5, 5000, FrameGrab::Result::Ok, 30, isRed},
        {clips + "/clip.AVI", 29.9, 5000, FrameGrab::Result::Ok, 30, isBlue},
        {clips + "/short.avi", 10, 5000, FrameGrab::Result::TooShort, 5, nullptr},
        {d + "/x.avi", 10, 5000, FrameGrab::Result::CannotOpen, 0, nullptr},
        {d + "/list.avi", 10, 5000, FrameGrab::Result::CannotOpen, 0, nullptr},
        {d + "/wide.avi", 10, 5000, FrameGrab::Result::BadSize, 0, nullptr},
        {d + "/missing.avi", 10, 5000, FrameGrab::Result::CannotOpen, 0, nullptr},
        {clips + "/clip.AVI", 10, 0, FrameGrab::Result::GaveUp, 0, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file.toStdString() + " at " + std::to_string(r.atS));
        platform::video::GrabRequest request;
        request.atS = r.atS;
        request.longerThanS = 10;
        request.size = QSize(96, 72);
        request.timeout = std::chrono::milliseconds(r.timeoutMs);
        const FrameGrab grab = platform::video::grabFrame(r.file, request);
        EXPECT_EQ(int(grab.result), int(r.result));
        if (r.lengthS > 0) {
            EXPECT_NEAR(grab.lengthS, r.lengthS, 0.5);
        }
        if (r.centre) {
            ASSERT_EQ(grab.frame.size(), QSize(96, 72));
            EXPECT_TRUE(r.centre(grab.frame.pixel(48, 36))) << std::hex << grab.frame.pixel(48, 36);
        } else {
            EXPECT_TRUE(grab.frame.isNull());
        }
    }
}

TEST(VideoThumbnail, FolderGetsNewThumbnailsOnlyAndLeavesTheUsersFiles)
{
    ASSERT_FALSE(videoclips::sharedClips().isEmpty());
    QTemporaryDir dir;
    const QString d = dir.path();
    for (const char* name : {"a.mp4", "b.wmv", "short.avi"})
        ASSERT_TRUE(copyClip(name, d + '/' + name));
    ASSERT_TRUE(copyClip("clip.AVI", d + "/Clip.AVI")); // the case stays as it is
    ASSERT_TRUE(copyClip("clip.AVI", d + "/user.avi"));
    ASSERT_TRUE(writeText(d + "/user.avi.bmp", "the user's own picture"));
    ASSERT_TRUE(writeText(d + "/x.avi", "not a video\n"));
    QImage icon(40, 30, QImage::Format_ARGB32);
    icon.fill(QColor(0, 255, 0));
    const QString iconPath = dir.filePath("ico.png");
    ASSERT_TRUE(icon.save(iconPath));

    CMovieControl movies(d, iconPath);
    QStringList made = movies.makeVideoThumbnails();
    made.sort();
    EXPECT_EQ(made, QStringList({d + "/Clip.AVI.bmp", d + "/a.mp4.bmp", d + "/b.wmv.bmp"}));
    for (const QString& thumbnail : made) {
        SCOPED_TRACE(thumbnail.toStdString());
        const QImage picture(thumbnail);
        ASSERT_EQ(picture.size(), QSize(960, 720));
        EXPECT_EQ(bmpBitsPerPixel(thumbnail), 24);
        EXPECT_TRUE(isBlue(picture.pixel(480, 360))) << std::hex << picture.pixel(480, 360);
        EXPECT_EQ(picture.pixel(0, 719), qRgb(0, 255, 0));
        EXPECT_EQ(picture.pixel(39, 690), qRgb(0, 255, 0));
        EXPECT_TRUE(isBlue(picture.pixel(41, 690)));
        EXPECT_TRUE(isBlue(picture.pixel(20, 680)));
        // Readable by everyone, as the suite's other pictures, in a folder shared with others.
        EXPECT_EQ(QFile::permissions(thumbnail) & QFile::Permissions(0x7077),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        EXPECT_TRUE(CMovieControl::isOwnThumbnail(thumbnail));
    }
    QFile user(d + "/user.avi.bmp");
    ASSERT_TRUE(user.open(QIODevice::ReadOnly));
    EXPECT_EQ(user.readAll(), QByteArray("the user's own picture"));
    EXPECT_FALSE(QFile::exists(d + "/short.avi.bmp"));
    EXPECT_FALSE(QFile::exists(d + "/x.avi.bmp"));
    EXPECT_FALSE(CMovieControl::isOwnThumbnail(d + "/user.avi.bmp"));
    EXPECT_EQ(QDir(d).entryList({".*"}, QDir::Files | QDir::Hidden), QStringList());

    // The wall's own thumbnails, left by a wall that did not end normally, are made anew (a
    // missing icon leaves the frame alone); a user's picture is never written.
    ASSERT_TRUE(QFile::remove(d + "/a.mp4.bmp"));
    QImage userPicture(32, 24, QImage::Format_RGB32);
    userPicture.fill(Qt::yellow);
    ASSERT_TRUE(userPicture.save(d + "/a.mp4.bmp"));
    const QByteArray userBytes = testsupport::readFile(d + "/a.mp4.bmp");
    EXPECT_EQ(CMovieControl(d, d + "/none.png").makeVideoThumbnails(),
              QStringList({d + "/Clip.AVI.bmp", d + "/b.wmv.bmp"}));
    EXPECT_TRUE(isBlue(QImage(d + "/b.wmv.bmp").pixel(0, 719)));
    EXPECT_EQ(testsupport::readFile(d + "/a.mp4.bmp"), userBytes);
}

// Another user keeps exchanging the parent of a shown folder with a link to a folder of the
// same layout among the wall user's files, while the wall deletes its thumbnail there again and
// again, as its record names it: the user's unmarked picture of the same name never goes.
TEST(VideoThumbnail, CleanUpRacedByAFolderSwappedForALinkLeavesTheUsersFile)
{
    ASSERT_FALSE(videoclips::sharedClips().isEmpty());
    QTemporaryDir suite, home, state;
    const QString s = suite.path();
    const QString films = s + "/shared/films";
    ASSERT_TRUE(QDir().mkpath(films));
    ASSERT_TRUE(QDir().mkpath(home.path() + "/films"));
    ASSERT_TRUE(QFile::link(home.path(), s + "/decoy"));
    ASSERT_TRUE(copyClip("clip.AVI", films + "/clip.avi"));
    ASSERT_TRUE(CMovieControl(films, {}).grabVideoFrame(films + "/clip.avi"));
    const QString thumbnail = films + "/clip.avi.bmp";
    const QByteArray marked = testsupport::readFile(thumbnail);
    const QString users = home.path() + "/films/clip.avi.bmp";
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    ASSERT_TRUE(picture.save(users));
    const QString record = state.filePath("record");

    // The real folder, whichever name it has at the moment.
    const int held = ::open(QFile::encodeName(films).constData(), O_PATH | O_DIRECTORY);
    ASSERT_GE(held, 0);
    const QString heldThumbnail = QStringLiteral("/proc/self/fd/%1/clip.avi.bmp").arg(held);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(s + "/shared"), b = QFile::encodeName(s + "/decoy");
        while (!stop.load())
            ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE);
    });
    static std::atomic<int> logged{0};
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString&) { ++logged; });
    int deleted = 0, rounds = 0;
    bool usersLeft = true;
    // A second and a half of clean-ups, and on a slow machine as many as it takes to see both
    // outcomes often; the bound only ends a run that never gets there.
    QElapsedTimer clock;
    clock.start();
    const auto enough = [&] {
        return clock.elapsed() >= 1500 && deleted > 10 && logged.load() > 10;
    };
    while (!enough() && clock.elapsed() < 90000 && usersLeft) {
        if (!QFile::exists(heldThumbnail) && !testsupport::writeFile(heldThumbnail, marked))
            break;
        testsupport::writeFile(record, thumbnail.toUtf8() + '\n');
        VideoThumbnails(record, {s}).deleteAll();
        deleted += QFile::exists(heldThumbnail) ? 0 : 1;
        usersLeft = QFile::exists(users);
        ++rounds;
    }
    stop = true;
    swapper.join();
    qInstallMessageHandler(before);
    ::close(held);
    EXPECT_TRUE(usersLeft) << "after " << rounds << " clean-ups";
    EXPECT_EQ(testsupport::readFile(users).left(2), QByteArray("BM"));
    // The wall's own still goes, and the link is refused with a log line.
    EXPECT_GT(deleted, 10) << "of " << rounds;
    EXPECT_GT(logged.load(), 10) << "of " << rounds;
}
