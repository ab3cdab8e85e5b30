// The real server station: killed at chosen points while it stores a sign-in and started
// again, and sent files that are no pictures.
#include "StationService.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace station_protocol;
using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

const QByteArray kKey = "server-station-key";

QByteArray jpeg(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// The station's storage folder name: language text 56.
QString storageFolderName()
{
    for (const QByteArray& line :
         readFile(QStringLiteral(SUITE_DIR "/Bin/language.ini")).split('\n'))
        if (line.startsWith("56="))
            return QString::fromUtf8(line.mid(3)).trimmed();
    return {};
}

class ServerStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Tessaly"), suite.filePath("Tessaly")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Bin/language.ini"),
                                suite.filePath("Bin/language.ini")));
        root = disk.path() + u'/' + storageFolderName();
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(writeFile(suite.filePath("Bin/config.ini"),
                              "[STORAGEPATH]\nLastPath=" + disk.path().toUtf8() +
                                  "\n[config]\nshowstart=1\n[version]\ndisplaytype=5\n"
                                  "[connect]\nway=2\nport=" +
                                  QByteArray::number(port) + "\nstationkey=" + kKey + "\n"));
        const QString from = client.path() + QStringLiteral("/Storage/2026-3-7/");
        for (const char* kind : {"WithTemplate", "Audio", "NoTemplate"})
            QDir().mkpath(from + QLatin1String(kind));
        picture = {Kind::WithTemplate, from + QStringLiteral("WithTemplate/9-0-7.jpg")};
        voice = {Kind::Audio, from + QStringLiteral("Audio/9-0-7.wav")};
        photo = {Kind::NoTemplate, from + QStringLiteral("NoTemplate/9-0-7.jpg")};
        ASSERT_TRUE(writeFile(picture.second, jpeg(640, 480, qRgb(200, 40, 40))));
        ASSERT_TRUE(writeFile(voice.second, QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)));
        ASSERT_TRUE(writeFile(photo.second, jpeg(320, 240, qRgb(40, 40, 200))));
    }
    void TearDown() override { stop(); }

    // Starts the server station; true once it accepts the key. With `crashAt` it ends itself
    // at that point of storing a sign-in.
    bool start(const QByteArray& crashAt = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), suite.filePath("boxes.log"));
        env.insert(QStringLiteral("SUITE_CLOCK"), QStringLiteral("2026-03-07T10:00:00"));
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
        env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("none"));
        env.remove(QStringLiteral("SUITE_STATION_CRASH_AT"));
        if (!crashAt.isEmpty())
            env.insert(QStringLiteral("SUITE_STATION_CRASH_AT"), QString::fromLatin1(crashAt));
        server.setProcessEnvironment(env);
        server.start(suite.filePath("Tessaly"), {});
        if (!server.waitForStarted())
            return false;
        const StationClient station(kKey);
        return waitFor([&] { return station.check(QHostAddress::LocalHost, port, 1000); }, 20000);
    }
    void stop()
    {
        if (server.state() == QProcess::NotRunning)
            return;
        server.terminate();
        if (!server.waitForFinished(30000))
            server.kill();
        server.waitForFinished();
    }
    bool send(const SignInFiles& files, const QByteArray& id)
    {
        return StationClient(kKey).send(QHostAddress::LocalHost, port, files, id);
    }
    QString day() const { return root + QStringLiteral("/Storage/2026-3-7"); }
    QStringList stored() const
    {
        QStringList out;
        QDirIterator it(day(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(day()).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    QTemporaryDir suite;
    QTemporaryDir disk;
    QTemporaryDir client;
    QProcess server;
    quint16 port = 0;
    QString root;
    std::pair<Kind, QString> picture, voice, photo;
};

} // namespace

TEST_F(ServerStation, ASignInIsStoredOnceAndWholeWhenTheServerIsKilledWhileStoringIt)
{
    const QString ids = root + QStringLiteral("/ReceivedSignIns.ids");
    // The first try carries the pictures only; the client's next try, once the server is
    // back, the voice note too (it was written meanwhile).
    for (const char* point : {"logged", "renamed", "stored", "kept"}) {
        SCOPED_TRACE(point);
        QDir(day()).removeRecursively();
        QFile::remove(ids);
        ASSERT_TRUE(start(point)) << server.readAllStandardError().toStdString();
        const QByteArray id = newSignInId();
        EXPECT_FALSE(send({picture, photo}, id));
        ASSERT_TRUE(server.waitForFinished(10000));
        EXPECT_EQ(server.exitCode(), 137) << "ended at that point";

        ASSERT_TRUE(start());
        EXPECT_TRUE(send({picture, voice, photo}, id));
        EXPECT_TRUE(send({picture, voice, photo}, id));
        stop();
        EXPECT_EQ(stored(), QStringList({"Audio/9-0-7.wav", "NoTemplate/9-0-7.jpg",
                                         "WithTemplate/9-0-7.jpg"}));
        for (const auto& [kind, path] : {picture, voice, photo}) {
            const QString kept =
                day() + u'/' + kindFolder(kind) + QStringLiteral("/9-0-7.") + kindExtension(kind);
            EXPECT_EQ(readFile(kept), readFile(path)) << kept;
            // Readable by all, like the station's own saves.
            const auto mode =
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
            EXPECT_EQ(QFile::permissions(kept) & mode,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther)
                << kept;
        }
        EXPECT_EQ(readFile(ids).count(id.toHex()), 1);
        EXPECT_FALSE(QFile::exists(ids + QStringLiteral(".pending")));
    }
}

TEST_F(ServerStation, AFileThatIsNoPictureIsNotStored)
{
    ASSERT_TRUE(start()) << server.readAllStandardError().toStdString();
    // A client's outbox entry made to name the station's settings as its picture.
    ASSERT_TRUE(writeFile(picture.second, readFile(suite.filePath("Bin/config.ini"))));
    EXPECT_TRUE(send({picture, photo}, newSignInId()));
    stop();
    EXPECT_EQ(stored(), QStringList({"NoTemplate/9-0-7.jpg"}));
}
