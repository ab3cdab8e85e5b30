/*
 * Tests the way of a saved picture out of the station: its upload by FTP to a local test server,
 * the QR code that carries its address, and the choice of picture for ServerSender. The FTP
 * functions share one session, which FtpConnect opens, FtpPutFile and the uploader use and
 * FtpClose ends, so tests connect first and close last. The FTP settings and the message box
 * service are global too; one helper sets the former, and BoxRecorder swaps the latter and puts it
 * back. Uploads are judged by reading the server's home folder.
 */
#include "FtpSettings.h"
#include "FtpUploader.h"
#include "LocalFtpServer.h"
#include "QrDecode.h"
#include "QrPicture.h"
#include "RecordingMessageBoxes.h"
#include "Seams.h"
#include "ServerSender.h"
#include "SigningTestFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <mutex>

using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

using FtpServer = testsupport::LocalFtpServer;

// The seed is fixed, so each run sends the same bytes, and a shorter result is the beginning of a
// longer one; files of different sizes can be told apart by length. The values run from 0 to 255
// and so include line ends, which an FTP text transfer could change.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator gen(7);
    for (char& c : bytes)
        c = static_cast<char>(gen.bounded(256));
    return bytes;
}

void useGlobals(const FtpServer& server)
{
    g_ftpServer = QStringLiteral("127.0.0.1");
    g_ftpUser = server.user;
    g_ftpPassword = server.password;
    g_ftpPort = server.port;
}

// Message boxes go to a recorder for the test's life.
class BoxRecorder {
public:
    BoxRecorder()
    {
        auto boxes = std::make_unique<platform::fake::RecordingMessageBoxes>();
        // The raw pointer is taken before the move, because boxes is empty afterwards and the seam
        // owns the recorder.
        recorder = boxes.get();
        m_saved = std::move(platform::seams().messageBoxes);
        platform::seams().messageBoxes = std::move(boxes);
    }
    // Putting the old service back destroys the recorder, so its list must be read before this
    // object goes. Recorders alive together must end in reverse order, as block scope gives.
    ~BoxRecorder() { platform::seams().messageBoxes = std::move(m_saved); }
    platform::fake::RecordingMessageBoxes* recorder;

private:
    std::unique_ptr<platform::MessageBoxService> m_saved;
};

struct UploadRun {
    int discarded = 0;
    QStringList messages;
};

// Runs one upload to its end and returns what it led to: the discard calls and the box texts in
// the order shown. Connecting is left to the caller.
UploadRun runUpload(const FtpUploadJob& job)
{
    BoxRecorder boxes;
    UploadRun run;
    {
        // The callback holds a reference to run, so run is declared outside the block and outlives
        // the uploader.
        FtpUploader uploader({nullptr, [&run] { ++run.discarded; }, QStringLiteral("Tessaly")});
        uploader.start(job);
        // waitIdle(0) gets no waiting time of its own; waitFor repeats the question for up to 40
        // seconds.
        EXPECT_TRUE(waitFor([&] { return uploader.waitIdle(0); }, 40000));
    }
    // Handles events still queued after the uploader is gone, so that a late box is counted before
    // the list is read.
    QCoreApplication::processEvents();
    for (const auto& box : boxes.recorder->shown) {
        EXPECT_EQ(box.caption, QStringLiteral("Tessaly"));
        run.messages << box.text;
    }
    return run;
}

using testsupport::decodeQr;

} // namespace

TEST(FtpSession, UploadsArriveByteIdenticalUnderTheRemotePath)
{
    FtpServer server;
    ASSERT_GT(server.port, 0);
    // Made beforehand, because a store into a missing folder is refused, as the end of this test
    // shows.
    QDir(server.home).mkpath(QStringLiteral("photos/day"));
    QTemporaryDir local;
    const QByteArray bytes = randomBytes(300000);
    const QString localPath = local.path() + QStringLiteral("/14-5-7.jpg");
    ASSERT_TRUE(writeFile(localPath, bytes));

    ASSERT_EQ(FtpConnect(QStringLiteral("127.0.0.1"), server.user, server.password, server.port),
              1);
    // An empty folder gives the bare name, and a backslash becomes a slash in the remote path.
    const struct {
        QString folder;
        QString stored;
    } cases[] = {
        {QString(), QStringLiteral("3-9-14-5-7.jpg")},
        {QStringLiteral("photos"), QStringLiteral("photos/3-9-14-5-7.jpg")},
        {QStringLiteral("photos\\day"), QStringLiteral("photos/day/3-9-14-5-7.jpg")},
    };
    for (const auto& c : cases) {
        QString error = QStringLiteral("untouched");
        EXPECT_NE(
            FtpPutFile(FtpRemotePath(c.folder, QStringLiteral("3-9-14-5-7.jpg")), localPath, error),
            0)
            << c.folder;
        EXPECT_EQ(error, QStringLiteral("untouched"));
        EXPECT_EQ(readFile(server.home + QLatin1Char('/') + c.stored), bytes) << c.stored;
    }

    // A refused store reports the server's reply.
    QString error;
    EXPECT_EQ(FtpPutFile(QStringLiteral("missing/x.jpg"), localPath, error), 0);
    EXPECT_TRUE(error.startsWith(QStringLiteral("550"))) << error;
    FtpClose();
    FtpClose(); // safe twice
    // With the session closed FtpPutFile() fails and does not open a new one itself, although the
    // server is still running.
    error.clear();
    EXPECT_EQ(FtpPutFile(QStringLiteral("x.jpg"), localPath, error), 0);
}

// FtpConnect() returns 1 for a login that the server accepts and 0 otherwise. The last three cases
// use the right password: an empty host, or one that holds a path or a user name, must be refused
// for its form.
TEST(FtpSession, ConnectChecksTheLogin)
{
    FtpServer server;
    ASSERT_GT(server.port, 0);
    const struct {
        QString host;
        QString password;
        int port;
        int expected;
    } cases[] = {
        {QStringLiteral("127.0.0.1"), QStringLiteral("s3cret-pw"), server.port, 1},
        {QStringLiteral("127.0.0.1"), QStringLiteral("wrong"), server.port, 0},
        {QString(), QStringLiteral("s3cret-pw"), server.port, 0},
        {QStringLiteral("127.0.0.1/evil"), QStringLiteral("s3cret-pw"), server.port, 0},
        {QStringLiteral("user@127.0.0.1"), QStringLiteral("s3cret-pw"), server.port, 0},
    };
    for (const auto& c : cases) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(FtpConnect(c.host, server.user, c.password, c.port), c.expected)
            << c.host << c.password;
        EXPECT_LT(timer.elapsed(), 8000);
    }
    FtpClose();
}

// A folder missing on the server makes it refuse with a 550 reply. The box must begin with the
// uploader's own text followed by that reply, and the discard callback must run once, since the
// code would lead to a file that is not there.
TEST(FtpUpload, ServerRefusalShowsItsReplyAndDiscardsTheCode)
{
    FtpServer server;
    ASSERT_GT(server.port, 0);
    useGlobals(server);
    QTemporaryDir local;
    const QString localPath = local.path() + QStringLiteral("/1-2-3.jpg");
    writeFile(localPath, randomBytes(1000));
    ASSERT_EQ(FtpConnect(g_ftpServer, g_ftpUser, g_ftpPassword, g_ftpPort), 1);

    const UploadRun run = runUpload({localPath, QStringLiteral("nofolder/1-1-1-2-3.jpg")});
    EXPECT_EQ(run.discarded, 1);
    ASSERT_EQ(run.messages.size(), 1);
    EXPECT_TRUE(run.messages[0].startsWith(FtpUploader::kFailedText + QStringLiteral("550")))
        << run.messages[0];
    FtpClose();
}

// The connection breaks during the upload, and the uploader must recover without a box or a
// discarded code. The marker proves that the drop took place; otherwise an undisturbed upload
// would pass. The content is compared whole, since a cut-off store could leave a file of the same
// name.
TEST(FtpUpload, DroppedConnectionIsReopenedAndTheUploadRetried)
{
    FtpServer server(QStringLiteral("drop"));
    ASSERT_GT(server.port, 0);
    useGlobals(server);
    QTemporaryDir local;
    const QByteArray bytes = randomBytes(2 * 1024 * 1024);
    const QString localPath = local.path() + QStringLiteral("/14-5-7.jpg");
    writeFile(localPath, bytes);
    ASSERT_EQ(FtpConnect(g_ftpServer, g_ftpUser, g_ftpPassword, g_ftpPort), 1);

    const UploadRun run = runUpload({localPath, QStringLiteral("3-9-14-5-7.jpg")});
    EXPECT_TRUE(QFileInfo::exists(server.marker)) << "the server never dropped the upload";
    EXPECT_EQ(run.messages, QStringList());
    EXPECT_EQ(run.discarded, 0);
    EXPECT_EQ(readFile(server.home + QStringLiteral("/3-9-14-5-7.jpg")), bytes);
    FtpClose();
}

// Here the reconnect fails as well. The box holds the retry text with no server reply after it,
// and the code is discarded once.
TEST(FtpUpload, FailedReconnectDiscardsTheCodeLikeAFailedRetry)
{
    FtpServer server(QStringLiteral("dropdead"));
    ASSERT_GT(server.port, 0);
    useGlobals(server);
    QTemporaryDir local;
    const QString localPath = local.path() + QStringLiteral("/14-5-7.jpg");
    writeFile(localPath, randomBytes(2 * 1024 * 1024));
    ASSERT_EQ(FtpConnect(g_ftpServer, g_ftpUser, g_ftpPassword, g_ftpPort), 1);

    const UploadRun run = runUpload({localPath, QStringLiteral("3-9-14-5-7.jpg")});
    EXPECT_TRUE(QFileInfo::exists(server.marker));
    EXPECT_EQ(run.messages, QStringList{FtpUploader::kRetryFailedText});
    EXPECT_EQ(run.discarded, 1);
    FtpClose();
}

// Queues four uploads, the second bound to be refused. One box, and files of 50000, 50002 and
// 50003 bytes on the server, show that the failure touched its own file alone.
TEST(FtpUpload, UploadsRunOneAtATimeAndAFailureNeverBlocksTheNext)
{
    FtpServer server;
    ASSERT_GT(server.port, 0);
    useGlobals(server);
    QTemporaryDir local;
    ASSERT_EQ(FtpConnect(g_ftpServer, g_ftpUser, g_ftpPassword, g_ftpPort), 1);
    BoxRecorder boxes;
    {
        FtpUploader uploader({nullptr, {}, QStringLiteral("Tessaly")});
        for (int i = 0; i < 4; ++i) {
            const QString path = local.path() + QStringLiteral("/%1.jpg").arg(i);
            writeFile(path, randomBytes(50000 + i));
            // The second one goes to a folder that does not exist.
            uploader.start({path, i == 1 ? QStringLiteral("nofolder/%1.jpg").arg(i)
                                         : QStringLiteral("%1.jpg").arg(i)});
        }
        EXPECT_TRUE(waitFor([&] { return uploader.waitIdle(0); }, 30000));
    }
    EXPECT_EQ(boxes.recorder->shown.size(), 1);
    for (int i : {0, 2, 3})
        EXPECT_EQ(readFile(server.home + QStringLiteral("/%1.jpg").arg(i)).size(), 50000 + i);
    FtpClose();
}

TEST(FtpUpload, AfterAnOutageTheNextUploadsArriveAgain)
{
    // The home folder belongs to the test, so uploaded files and the path outlast the server's
    // restart.
    QTemporaryDir home;
    auto server = std::make_unique<FtpServer>(QStringLiteral("normal"), 0, home.path());
    ASSERT_GT(server->port, 0);
    // Kept for the restart: the globals hold this port, and a server on another one would not be
    // found.
    const int port = server->port;
    useGlobals(*server);
    ASSERT_EQ(FtpConnect(g_ftpServer, g_ftpUser, g_ftpPassword, g_ftpPort), 1);
    QTemporaryDir local;
    const auto upload = [&](int n) {
        const QString path = local.path() + QStringLiteral("/%1.jpg").arg(n);
        writeFile(path, randomBytes(40000 + n));
        return runUpload({path, QStringLiteral("3-9-14-5-%1.jpg").arg(n)});
    };
    const auto arrived = [&](int n) {
        return readFile(home.path() + QStringLiteral("/3-9-14-5-%1.jpg").arg(n)).size() ==
               40000 + n;
    };

    UploadRun run = upload(1);
    EXPECT_EQ(run.messages, QStringList());
    EXPECT_TRUE(arrived(1));

    // The server goes away: this guest's code points at nothing, and says so.
    server.reset();
    run = upload(2);
    EXPECT_EQ(run.messages, QStringList{FtpUploader::kRetryFailedText});
    EXPECT_EQ(run.discarded, 1);

    // Back on the same address: every later upload arrives, each by its own reconnect.
    server = std::make_unique<FtpServer>(QStringLiteral("normal"), port, home.path());
    ASSERT_EQ(server->port, port);
    // The test does not call FtpConnect() again, so the uploader itself has to open the new
    // session.
    for (int n : {3, 4}) {
        run = upload(n);
        EXPECT_EQ(run.messages, QStringList()) << n;
        EXPECT_EQ(run.discarded, 0) << n;
        EXPECT_TRUE(arrived(n)) << n;
    }
    FtpClose();
}

TEST(FtpUpload, ClosingWaitsForTheUploadsAndNamesTheOnesCutOff)
{
    FtpServer server(QStringLiteral("slow"));
    ASSERT_GT(server.port, 0);
    useGlobals(server);
    ASSERT_EQ(FtpConnect(g_ftpServer, g_ftpUser, g_ftpPassword, g_ftpPort), 1);
    QTemporaryDir local;
    const QString small = local.path() + QStringLiteral("/9-0-1.jpg");
    const QString large = local.path() + QStringLiteral("/9-0-2.jpg");
    writeFile(small, randomBytes(30000));
    writeFile(large, randomBytes(3000000));
    // Declared before the uploader and so destroyed after it, which keeps the recorder in place
    // until the uploader has ended.
    BoxRecorder boxes;
    testsupport::LogCapture log;
    FtpUploader uploader({nullptr, {}, QStringLiteral("Tessaly")});

    // Within the limit: the running upload ends whole before the station goes.
    uploader.start({small, QStringLiteral("3-7-9-0-1.jpg")});
    // finish() returns true when the work is done within the limit. The file is read straight
    // after, with no wait, because it must be whole by then. The uploader has to accept another
    // start() afterwards.
    EXPECT_TRUE(uploader.finish(std::chrono::seconds(30)));
    EXPECT_EQ(readFile(server.home + QStringLiteral("/3-7-9-0-1.jpg")), readFile(small));

    // Beyond it: abandoned, and the log names it.
    uploader.start({large, QStringLiteral("3-7-9-0-2.jpg")});
    QElapsedTimer timer;
    timer.start();
    // The large file does not get through the slow server in 500 ms, so finish() must give up and
    // return false. The 10 second check makes sure that giving up does not itself wait for the
    // transfer.
    EXPECT_FALSE(uploader.finish(std::chrono::milliseconds(500)));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(log.text().contains(large) && log.text().contains(QStringLiteral("3-7-9-0-2.jpg")))
        << log.text();
    EXPECT_FALSE(log.text().contains(server.password));
    EXPECT_TRUE(boxes.recorder->shown.isEmpty()) << "no box for a closing station";
    FtpClose();
}

// Saves through the signing window twice, with a code and with a prefix too long for one: the
// largest QR symbol holds 2953 bytes, so 3000 letters can't fit. A missing code must cost nothing
// else, so the pictures are still written and the upload still goes out.
TEST_F(SigningFixture, ACodeThatCannotBeMadeLeavesTheCopyAndTheUpload)
{
    FtpServer server;
    ASSERT_GT(server.port, 0);
    useGlobals(server);
    ASSERT_EQ(FtpConnect(g_ftpServer, g_ftpUser, g_ftpPassword, g_ftpPort), 1);
    app->m_ftpConnected = 1;
    const struct {
        const char* what;
        QString prefix;
        bool code;
    } cases[] = {
        {"a code", QStringLiteral("http://x.cn/p/"), true},
        {"an address too long for any code", QString(3000, QLatin1Char('a')), false},
    };
    // Each round takes its photo at this second and saves two later: 10 and 12, then 20 and 22.
    // The names carry the save time, 9-0-12 and 9-0-22, so the rounds don't overwrite each other.
    int second = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_ftpEnabled = true;
        g_qrPrefix = c.prefix;
        // Removed so that the bitmap of an earlier round can't pass for this one's.
        QFile::remove(suite.filePath(QStringLiteral("TempSaveImg.bmp")));
        auto dlg = open();
        at(9, 0, second);
        dlg->TakePhoto();
        ASSERT_TRUE(dlg->m_photoFrozen);
        at(9, 0, second + 2);
        ASSERT_TRUE(dlg->SaveSignedPhoto());
        const QString name = QStringLiteral("9-0-%1").arg(second + 2);
        const QString day = disk.path() + QStringLiteral("/Storage/2026-3-7/");
        const QImage copy(day + QStringLiteral("TwoCodeImg/") + name + QStringLiteral(".jpg"));
        ASSERT_FALSE(copy.isNull()) << "the copy is written with or without a code";
        const QImage bmp(suite.filePath(QStringLiteral("TempSaveImg.bmp")));
        ASSERT_EQ(bmp.size(), copy.size());
        const std::optional<QByteArray> text = decodeQr(copy);
        EXPECT_EQ(text.has_value(), c.code);
        EXPECT_EQ(decodeQr(bmp).has_value(), c.code);
        if (c.code) {
            EXPECT_EQ(*text, QByteArray("http://x.cn/p/3-7-9-0-") + QByteArray::number(second + 2) +
                                 ".jpg");
        }
        EXPECT_EQ(dlg->m_qrBitmap.isNull(), !c.code);
        // The picture reaches the server either way, under the name the code would carry.
        const QByteArray picture =
            readFile(day + QStringLiteral("WithTemplate/") + name + QStringLiteral(".jpg"));
        EXPECT_TRUE(waitFor(
            [&] {
                return readFile(server.home + QStringLiteral("/3-7-") + name +
                                QStringLiteral(".jpg")) == picture;
            },
            20000));
        EXPECT_TRUE(boxes->shown.isEmpty());
        second += 10;
    }
    // These are globals, so they are reset for the tests that follow.
    g_ftpEnabled = false;
    g_qrPrefix.clear();
    FtpClose();
}

// The upload name is month, day, hour, minute and second, with no year and no leading zeros: 9
// March, 14:05:07 gives 3-9-14-5-7.jpg. The text is prefix, name and suffix, with other than ASCII
// letters as percent-coded UTF-8, so 照 becomes %E7%85%A7.
TEST(QrPicture, UploadNameTextAndSymbol)
{
    const QDateTime save(QDate(2026, 3, 9), QTime(14, 5, 7));
    const struct {
        QString prefix;
        QString suffix;
        QByteArray text;
    } cases[] = {
        {QStringLiteral("http://x.cn/p/"), QString(), "http://x.cn/p/3-9-14-5-7.jpg"},
        {QStringLiteral("http://x.cn/?f="), QStringLiteral("&s=1"),
         "http://x.cn/?f=3-9-14-5-7.jpg&s=1"},
        {QStringLiteral("http://x.cn/照片/"), QString(),
         "http://x.cn/%E7%85%A7%E7%89%87/3-9-14-5-7.jpg"},
    };
    for (const auto& c : cases) {
        const QrPicture qr = MakeQrPicture(save, c.prefix, c.suffix);
        EXPECT_EQ(qr.uploadName, QStringLiteral("3-9-14-5-7.jpg"));
        EXPECT_EQ(qr.text, c.text);
        ASSERT_TRUE(qr.ok());
        // One pixel per module and a 4-module white border: 41 modules + 8 for version 6.
        EXPECT_EQ(qr.image.width(), qr.image.height());
        // A QR symbol of version v has 17 + 4v modules a side, so the rest must divide by 4. For
        // version 6 that is 49 - 8 - 17 = 24.
        EXPECT_EQ((qr.image.width() - 8 - 17) % 4, 0);
        EXPECT_GE(qr.image.width(), 49);
        // Checks the outermost and innermost lines of the border on all four sides. ASSERT leaves
        // the test at the first wrong pixel, where EXPECT would report each one.
        for (int i = 0; i < qr.image.width(); ++i) {
            for (int border : {0, 3, qr.image.width() - 4, qr.image.width() - 1}) {
                ASSERT_EQ(qr.image.pixelColor(i, border), QColor(Qt::white));
                ASSERT_EQ(qr.image.pixelColor(border, i), QColor(Qt::white));
            }
        }
        EXPECT_EQ(qr.image.pixelColor(4, 4), QColor(Qt::black)); // finder pattern corner
    }
    EXPECT_EQ(MakeQrPicture(QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)), {}, {}).uploadName,
              QStringLiteral("1-1-0-0-0.jpg"));
    // Beyond the largest symbol: no picture at all, so no stale code is drawn.
    EXPECT_FALSE(MakeQrPicture(save, QString(3000, QLatin1Char('a')), {}).ok());
}

TEST(QrPicture, StampedPictureDecodesToTheAddress)
{
    const QrPicture qr = MakeQrPicture(QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7)),
                                       QStringLiteral("http://例子.cn/p/"), QStringLiteral("?v=1"));
    ASSERT_TRUE(qr.ok());
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 60));
    StampQrPicture(picture, qr.image);

    // The stamp sits in the bottom left corner: 480 - 128 = 352. Of the pixels below, the first
    // two lie just above and just right of it and keep the picture's colour; the other two are
    // corners of its white border.
    EXPECT_EQ(QrStampRect(picture.size()), QRect(0, 352, 128, 128));
    EXPECT_EQ(picture.pixelColor(0, 351), QColor(200, 120, 60));
    EXPECT_EQ(picture.pixelColor(128, 479), QColor(200, 120, 60));
    EXPECT_EQ(picture.pixelColor(0, 352), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(127, 479), QColor(Qt::white));

    // Written as the TwoCodeImg JPEG and read back as a phone would.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/14-5-7.jpg");
    ASSERT_TRUE(picture.save(path, "JPG"));
    // JPEG is lossy, so this shows that the code can still be read after compression.
    EXPECT_EQ(decodeQr(QImage(path)), std::optional<QByteArray>(qr.text));
    EXPECT_EQ(qr.text, QByteArray("http://%E4%BE%8B%E5%AD%90.cn/p/3-9-14-5-7.jpg?v=1"));

    // A null code image must leave the picture as it is; (0, 63) is the bottom left pixel, where a
    // stamp would go.
    QImage untouched(64, 64, QImage::Format_RGB32);
    untouched.fill(Qt::red);
    StampQrPicture(untouched, QImage());
    EXPECT_EQ(untouched.pixelColor(0, 63), QColor(Qt::red));
}

// Keep() picks a picture by display type and hands it to the keep callback, which returns a
// ticket. Finish() passes that ticket to send after a good save and to drop after a failed one.
// Type 2 with a good save gives "keep L A P", then "send t".
TEST(ServerSender, KeepsThePictureOfTheDisplayTypeAndSendsOnlyAWholeSave)
{
    const struct {
        int displayType;
        QString picture; // kept; empty: nothing kept
    } cases[] = {
        {1, QStringLiteral("W")}, {2, QStringLiteral("L")}, {5, QStringLiteral("W")},
        {0, QString()},           {6, QString()},
    };
    for (const auto& c : cases) {
        for (const bool saved : {true, false}) {
            QStringList calls;
            const ServerSender sender(
                [&](const QString& p, const QString& v, const QString& ph) {
                    calls << QStringLiteral("keep %1 %2 %3").arg(p, v, ph);
                    return QByteArray("t");
                },
                [&](const QByteArray& t) { calls << "send " + QString::fromLatin1(t); },
                [&](const QByteArray& t) { calls << "drop " + QString::fromLatin1(t); },
                [&] { return c.displayType; });
            const QByteArray ticket = sender.Keep({QStringLiteral("W"), QStringLiteral("L"),
                                                   QStringLiteral("A"), QStringLiteral("P")});
            // For types 0 and 6 nothing was kept, so Finish() must call neither callback, whatever
            // saved says.
            sender.Finish(ticket, saved);
            const QStringList expected =
                c.picture.isEmpty()
                    ? QStringList()
                    : QStringList{QStringLiteral("keep %1 A P").arg(c.picture),
                                  saved ? QStringLiteral("send t") : QStringLiteral("drop t")};
            EXPECT_EQ(calls, expected) << c.displayType << " saved " << saved;
        }
    }
}
