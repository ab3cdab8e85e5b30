// The real server station: killed at chosen points while it stores a sign-in and started
// again, and sent files that are no pictures.
#include "ServerStationRun.h"
#include "StationService.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QCryptographicHash>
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

// Runs the real station program as a child process and judges it by what lies on disk afterwards.
// The fixture lays out an install folder, a storage disk and a client's folder for each test. The
// tests prepare leftovers or a crash point, start the station, send sign-ins over loopback, stop
// it and compare the day's folder with an exact list. The port and key in the written settings
// have to be the ones the sending side uses. Sign-ins are tied together by their id, so sending
// one id again stands for a client's retry.
const QByteArray kKey = "server-station-key";

QByteArray jpeg(int width, int height, QRgb colour)
{
    // The two pictures differ in size and colour, so their bytes differ and a mix-up of the two
    // shows when contents are compared.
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
    // mid(3) cuts off "56=" and trimmed() drops a carriage return left by split('\n'): "56=Name\r"
    // gives "Name".
    for (const QByteArray& line :
         readFile(QStringLiteral(SUITE_DIR "/Bin/language.ini")).split('\n'))
        if (line.startsWith("56="))
            return QString::fromUtf8(line.mid(3)).trimmed();
    // Without an entry 56 the name is null, and the storage root becomes the disk folder itself.
    return {};
}

// GoogleTest builds a new fixture object for each test, so no folder, port or process is shared
// between tests.
class ServerStation : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // Port 0 lets the system pick a free port. The block closes the probe again, since the
            // station could not listen on the port while the probe holds it.
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        // QFile::copy does not create folders, so Bin has to exist before the language file is
        // copied into it.
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        // The copy keeps the file's permissions, so it can be run from here.
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Tessaly"), suite.filePath("Tessaly")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Bin/language.ini"),
                                suite.filePath("Bin/language.ini")));
        // LastPath below names only the disk; the storage root is this folder under it, and the
        // tests look for the station's files there.
        root = disk.path() + u'/' + storageFolderName();
        ASSERT_TRUE(QDir().mkpath(root));
        // The station takes its port and key from this file, so it has to be written before
        // start(). way=2 is the server role.
        ASSERT_TRUE(writeFile(suite.filePath("Bin/config.ini"),
                              "[STORAGEPATH]\nLastPath=" + disk.path().toUtf8() +
                                  "\n[config]\nshowstart=1\n[version]\ndisplaytype=5\n"
                                  "[connect]\nway=2\nport=" +
                                  QByteArray::number(port) + "\nstationkey=" + kKey + "\n"));
        // The client's files sit in a day folder of the same form as the server's, for the day
        // that start() sets as the station's clock.
        const QString from = client.path() + QStringLiteral("/Storage/2026-3-7/");
        for (const char* kind : {"WithTemplate", "Audio", "NoTemplate"})
            QDir().mkpath(from + QLatin1String(kind));
        // Each pair is what send() takes: the kind of file and the path on the client's side.
        picture = {Kind::WithTemplate, from + QStringLiteral("WithTemplate/9-0-7.jpg")};
        voice = {Kind::Audio, from + QStringLiteral("Audio/9-0-7.wav")};
        photo = {Kind::NoTemplate, from + QStringLiteral("NoTemplate/9-0-7.jpg")};
        ASSERT_TRUE(writeFile(picture.second, jpeg(640, 480, qRgb(200, 40, 40))));
        // The length is given because the text holds zero bytes: without it the array would end
        // after "RIFF\x24", 5 bytes instead of 16.
        ASSERT_TRUE(writeFile(voice.second, QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16)));
        ASSERT_TRUE(writeFile(photo.second, jpeg(320, 240, qRgb(40, 40, 200))));
    }
    // Also ends a station left running by a failed assertion, before the temporary folders are
    // removed. After a test that has stopped it already, this does nothing.
    void TearDown() override { stop(); }

    // Starts the server station; true once it accepts the key. With `crashAt` it ends itself
    // at that point of storing a sign-in.
    bool start(const QByteArray& crashAt = {})
    {
        // Built afresh for each start, so the crash point of an earlier start is not carried over
        // to the next.
        QProcessEnvironment env =
            testsupport::serverStationEnvironment(suite.filePath("boxes.log"));
        env.insert(QStringLiteral("SUITE_CLOCK"), QStringLiteral("2026-03-07T10:00:00"));
        // The environment begins as a copy of the test run's own, which could hold this variable;
        // a plain start must not crash.
        env.remove(QStringLiteral("SUITE_STATION_CRASH_AT"));
        if (!crashAt.isEmpty())
            env.insert(QStringLiteral("SUITE_STATION_CRASH_AT"), QString::fromLatin1(crashAt));
        // Only a process started after this call gets the environment, so it comes before the
        // start.
        server.setProcessEnvironment(env);
        return testsupport::startServerStation(server, suite.filePath("Tessaly"), kKey, port);
    }
    // The station gets 30 seconds to end by itself before it is killed. It returns once the
    // process has ended, so the files can be read after it.
    void stop() { testsupport::stopServerStation(server, 30000); }
    bool send(const SignInFiles& files, const QByteArray& id)
    {
        // A new client for each try: nothing but the id links a retry to the try before it.
        return StationClient(kKey).send(QHostAddress::LocalHost, port, files, id);
    }
    QString day() const { return root + QStringLiteral("/Storage/2026-3-7"); }
    QStringList stored() const
    {
        QStringList out;
        // Hidden files are listed too, so a leftover ".receiving-….part" spoils an exact
        // comparison. Links to files are listed, links that lead nowhere are not, and a missing
        // day folder gives an empty list.
        QDirIterator it(day(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(day()).relativeFilePath(it.next());
        // The iterator promises no order; sorted, "Audio" comes before "NoTemplate" and
        // "WithTemplate", as in the expected lists.
        out.sort();
        return out;
    }

    // Members are destroyed in reverse order, so the process object goes before the folders it
    // works in.
    QTemporaryDir suite;
    QTemporaryDir disk;
    QTemporaryDir client;
    QProcess server;
    quint16 port = 0;
    QString root;
    std::pair<Kind, QString> picture, voice, photo;
};

} // namespace

// Whatever the point at which the station ends, a restart and two more tries with the same id have
// to leave one set of files and one kept id.
TEST_F(ServerStation, ASignInIsStoredOnceAndWholeWhenTheServerIsKilledWhileStoringIt)
{
    const QString ids = root + QStringLiteral("/ReceivedSignIns.ids");
    // The first try carries the pictures only; the client's next try, once the server is
    // back, the voice note too (it was written meanwhile).
    for (const char* point : {"logged", "renamed", "stored", "kept"}) {
        SCOPED_TRACE(point);
        // The ids file lies outside the day's folder, so both are removed to give each round an
        // empty start.
        QDir(day()).removeRecursively();
        QFile::remove(ids);
        ASSERT_TRUE(start(point)) << server.readAllStandardError().toStdString();
        // One id serves all three tries of the round; a new one would make the retry a second
        // sign-in.
        const QByteArray id = newSignInId();
        // The station ends before it confirms, so the client has to take the sign-in as not sent.
        EXPECT_FALSE(send({picture, photo}, id));
        // The same process object and port are used again below, so the first run has to be over.
        ASSERT_TRUE(server.waitForFinished(10000));
        // 137 is 128 + 9, the usual exit code for a process ended by signal 9. Another code would
        // mean that it ended for some other reason than the crash point.
        EXPECT_EQ(server.exitCode(), 137) << "ended at that point";

        ASSERT_TRUE(start());
        EXPECT_TRUE(send({picture, voice, photo}, id));
        // A repeat of a stored sign-in is confirmed but not stored again; a second set would show
        // up in the list below as "9-0-7_2".
        EXPECT_TRUE(send({picture, voice, photo}, id));
        stop();
        EXPECT_EQ(stored(), QStringList({"Audio/9-0-7.wav", "NoTemplate/9-0-7.jpg",
                                         "WithTemplate/9-0-7.jpg"}));
        for (const auto& [kind, path] : {picture, voice, photo}) {
            // For the voice note this gives "Audio/9-0-7.wav" below the day's folder.
            const QString kept =
                day() + u'/' + kindFolder(kind) + QStringLiteral("/9-0-7.") + kindExtension(kind);
            // Compared byte for byte, so a file cut short by the crash fails here. The voice note
            // has to be there too, although the first try did not carry it.
            EXPECT_EQ(readFile(kept), readFile(path)) << kept;
            // Readable by all, like the station's own saves.
            const auto mode =
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
            // Qt also reports the rights of the current user as bits of their own. The mask drops
            // those and leaves owner, group and others, which have to be 0644.
            EXPECT_EQ(QFile::permissions(kept) & mode,
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther)
                << kept;
        }
        // The id is kept as hex text, once in spite of three tries, and no pending record stays
        // behind.
        EXPECT_EQ(readFile(ids).count(id.toHex()), 1);
        EXPECT_FALSE(QFile::exists(ids + QStringLiteral(".pending")));
    }
}

// A file is judged by its content: the settings text goes out under a .jpg name and as a picture
// kind.
TEST_F(ServerStation, AFileThatIsNoPictureIsNotStored)
{
    ASSERT_TRUE(start()) << server.readAllStandardError().toStdString();
    // A client's outbox entry made to name the station's settings as its picture.
    ASSERT_TRUE(writeFile(picture.second, readFile(suite.filePath("Bin/config.ini"))));
    // The sign-in is confirmed although one of its files is refused, and the good photo beside it
    // is still stored.
    EXPECT_TRUE(send({picture, photo}, newSignInId()));
    stop();
    EXPECT_EQ(stored(), QStringList({"NoTemplate/9-0-7.jpg"}));
}

namespace {

// Every entry below a folder, links as links, with what the files hold.
QStringList contentsBelow(const QString& folder)
{
    // Gives one line per entry, so that two states of a folder can be compared as plain lists.
    QStringList out;
    // System brings in links that lead nowhere, which would otherwise be left out. Linked folders
    // are listed but not entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = QDir(folder).relativeFilePath(entry.filePath());
        // Asked before isFile(), which follows links and would report a link to a file as a plain
        // file.
        if (entry.isSymLink())
            out << name + QStringLiteral(" -> ") + entry.symLinkTarget();
        else if (entry.isFile())
            out << name + u' ' +
                       QString::fromLatin1(QCryptographicHash::hash(readFile(entry.filePath()),
                                                                    QCryptographicHash::Sha1)
                                               .toHex());
        else
            out << name + u'/';
    }
    // Sorted because the iterator's order may differ between two runs over the same folder.
    out.sort();
    return out;
}

} // namespace

// Each case puts a pending record in place while the station is down, starts and stops it once,
// and sends nothing. What changes on disk is then the work of the start alone.
TEST_F(ServerStation, ARecordLeftAtStartIsRebuiltInsideTheTreeAndNothingElseIsTouched)
{
    const QString record = root + QStringLiteral("/ReceivedSignIns.ids.pending");
    const QString config = suite.filePath("Bin/config.ini");
    const QByteArray settings = readFile(config);
    QTemporaryDir outside;
    const QString secret = outside.filePath("secret.jpg");
    // A real picture, so a check of the content alone would let it through; the record has to be
    // refused for its paths.
    ASSERT_TRUE(writeFile(secret, readFile(picture.second)));
    ASSERT_TRUE(QDir().mkpath(outside.filePath("album/inner")));
    ASSERT_TRUE(writeFile(outside.filePath("album/inner/a.jpg"), readFile(photo.second)));
    const QString id = QString::fromLatin1(newSignInId().toHex());
    const QString with = day() + QStringLiteral("/WithTemplate/");
    // A record holds the id in hex, the day, the name and then a line per file. "0 abcdef" stands
    // for WithTemplate/.receiving-abcdef.part, which becomes WithTemplate/4-4-4.jpg; "2 ghijkl" is
    // the same for Audio and a .wav.
    const struct {
        const char* what;
        QString record;
        QStringList parts; // as a stop would leave them: "name=file whose content" or "name->link"
        bool setAside;     // refused whole
        QStringList stored;
    } cases[] = {
        // Paths as older records wrote them.
        {"the settings file as a picture",
         id + "\n" + day() + "\n4-4-4\n0 " + config + " " + with + "4-4-4.jpg\n",
         {},
         true,
         {}},
        {"a folder from outside",
         id + "\n" + day() + "\n4-4-4\n0 " + outside.filePath("album") + " " + with + "album\n",
         {},
         true,
         {}},
        {"a file to an absolute path and out of the tree",
         id + "\n" + day() + "\n4-4-4\n0 " + secret + " " + outside.filePath("x.desktop") + "\n1 " +
             secret + " " + day() + "/../../../run.desktop\n",
         {},
         true,
         {}},
        // Names of the station's own form only.
        {"a day out of the tree", id + "\n../../x\n4-4-4\n0 abcdef\n", {}, true, {}},
        {"a temporary name out of the tree",
         id + "\n2026-3-7\n4-4-4\n0 ../../../Bin/config\n",
         {},
         true,
         {}},
        {"a name out of the tree", id + "\n2026-3-7\n../4-4-4\n0 abcdef\n", {}, true, {}},
        {"a record far larger than a record is", QString(64 * 1024, u'\n'), {}, true, {}},
        // Each file opened as it is, and checked.
        {"a link to a file outside as the part",
         id + "\n2026-3-7\n4-4-4\n0 abcdef\n",
         {"WithTemplate/.receiving-abcdef.part->" + secret},
         false,
         {"WithTemplate/.receiving-abcdef.part"}}, // the link stays as it is
        {"a file that is no picture",
         id + "\n2026-3-7\n4-4-4\n0 abcdef\n",
         {"WithTemplate/.receiving-abcdef.part=" + config},
         false,
         {}},
        {"a record of this station",
         id + "\n2026-3-7\n4-4-4\n0 abcdef\n2 ghijkl\n",
         {"WithTemplate/.receiving-abcdef.part=" + picture.second,
          "Audio/.receiving-ghijkl.part=" + voice.second},
         false,
         {"Audio/4-4-4.wav", "WithTemplate/4-4-4.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one day folder and one record path, so files and a ".refused" record of
        // the case before have to go first.
        QDir(day()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(with));
        QFile::remove(record + QStringLiteral(".refused"));
        for (const QString& part : c.parts) {
            // "->" makes a link to the right side, "=" a file with the content of the right side.
            // The left side is a path below the day's folder.
            const bool link = part.contains(QStringLiteral("->"));
            const QStringList sides = part.split(link ? QStringLiteral("->") : QStringLiteral("="));
            const QString path = day() + u'/' + sides[0];
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            ASSERT_TRUE(link ? QFile::link(sides[1], path) : writeFile(path, readFile(sides[1])));
        }
        // Taken just before the start, so a difference afterwards comes from the station.
        const QStringList before = contentsBelow(outside.path());
        ASSERT_TRUE(writeFile(record, c.record.toUtf8()));
        ASSERT_TRUE(start()) << server.readAllStandardError().toStdString();
        stop();
        EXPECT_EQ(readFile(config), settings);
        EXPECT_EQ(contentsBelow(outside.path()), before);
        // Three steps up from the day's folder lead past Storage and the storage root to the disk
        // folder, where the record's "run.desktop" would land.
        EXPECT_FALSE(QFileInfo::exists(disk.filePath("run.desktop")));
        EXPECT_EQ(stored(), c.stored);
        // The record is gone from its place in each case: refused ones are found under ".refused",
        // the others are worked off.
        EXPECT_FALSE(QFileInfo::exists(record));
        EXPECT_EQ(QFileInfo::exists(record + QStringLiteral(".refused")), c.setAside);
        if (c.stored.contains(QStringLiteral("WithTemplate/4-4-4.jpg"))) {
            EXPECT_EQ(readFile(with + QStringLiteral("4-4-4.jpg")), readFile(picture.second));
            // The id of a rebuilt sign-in is kept as well, so that a client's retry of it can be
            // recognised.
            EXPECT_TRUE(
                readFile(root + QStringLiteral("/ReceivedSignIns.ids")).contains(id.toLatin1()));
        }
    }
}

TEST_F(ServerStation, ASignInWhoseIdCannotBeKeptIsStoredOnceAcrossARestart)
{
    // The ids file cannot be appended to (a folder stands in for a full disk).
    const QString ids = root + QStringLiteral("/ReceivedSignIns.ids");
    // A folder at the file's path makes opening it for writing fail even for root, which file
    // permissions would not do.
    ASSERT_TRUE(QDir().mkpath(ids));
    ASSERT_TRUE(start()) << server.readAllStandardError().toStdString();
    const QByteArray id = newSignInId();
    const QByteArray later = newSignInId();
    // The answer is not checked: the test asks only that this sign-in ends up stored once.
    send({picture, voice, photo}, id);
    // While its id is not kept, a later sign-in is not confirmed: its client keeps it.
    EXPECT_FALSE(send({picture, photo}, later));
    stop();

    // With the folder gone, the ids file can be written again.
    ASSERT_TRUE(QDir(ids).removeRecursively());
    ASSERT_TRUE(start()) << server.readAllStandardError().toStdString();
    // Already stored before the restart, so it is confirmed without a second copy. The later one
    // is also confirmed now.
    EXPECT_TRUE(send({picture, voice, photo}, id));
    EXPECT_TRUE(send({picture, photo}, later));
    stop();
    // The later sign-in finds 9-0-7 taken and gets "_2". It carries no voice note, so there is no
    // second file in Audio.
    EXPECT_EQ(stored(),
              QStringList({"Audio/9-0-7.wav", "NoTemplate/9-0-7.jpg", "NoTemplate/9-0-7_2.jpg",
                           "WithTemplate/9-0-7.jpg", "WithTemplate/9-0-7_2.jpg"}));
    EXPECT_EQ(readFile(ids).count(id.toHex()), 1);
    EXPECT_EQ(readFile(ids).count(later.toHex()), 1);
}

TEST_F(ServerStation, FilesLeftHalfReceivedAreRemovedAtStart)
{
    // As a kill while receiving leaves them, in today's folder and an earlier day's; a kind's
    // folder that leads out of the tree is not followed.
    QTemporaryDir outside;
    // A day other than the one on the station's clock, to show that the clean-up is not limited to
    // today.
    const QString other = root + QStringLiteral("/Storage/2026-3-6");
    const QStringList parts = {day() + QStringLiteral("/WithTemplate/.receiving-AbCdEf.part"),
                               other + QStringLiteral("/Audio/.receiving-zYxWvU.part")};
    for (const QString& part : parts) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(part).path()));
        ASSERT_TRUE(writeFile(part, QByteArray(1000, 'x')));
    }
    // Its name has the form of a leftover, so only its place behind the link can save it.
    const QString kept = outside.filePath(".receiving-qwerty.part");
    ASSERT_TRUE(writeFile(kept, "x"));
    // The loop above has created the earlier day's folder, which has to exist before a link can be
    // put in it.
    ASSERT_TRUE(QFile::link(outside.path(), other + QStringLiteral("/Leaf")));
    // Begins like a leftover but does not end in ".part", so it has to stay.
    ASSERT_TRUE(writeFile(day() + QStringLiteral("/WithTemplate/.receiving-note.txt"), "x"));

    ASSERT_TRUE(start()) << server.readAllStandardError().toStdString();
    stop();
    for (const QString& part : parts)
        EXPECT_FALSE(QFileInfo::exists(part)) << part;
    EXPECT_TRUE(QFileInfo::exists(kept));
    // The list includes hidden files, so the note is seen and a part left in today's folder would
    // be too.
    EXPECT_EQ(stored(), QStringList{"WithTemplate/.receiving-note.txt"});
}

TEST_F(ServerStation, ANameTakenByALinkThatLeadsNowhereIsPassedOver)
{
    ASSERT_TRUE(QDir().mkpath(day() + QStringLiteral("/WithTemplate")));
    const QString link = day() + QStringLiteral("/WithTemplate/9-0-7.jpg");
    // An existence check follows the link and reports the name as free, and writing to it could
    // create the file at the link's far end.
    ASSERT_TRUE(QFile::link(client.filePath("gone.jpg"), link));
    ASSERT_TRUE(start()) << server.readAllStandardError().toStdString();
    EXPECT_TRUE(send({picture, photo}, newSignInId()));
    stop();
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), client.filePath("gone.jpg"));
    // Both files move to "_2" although only the picture's name was taken, so the files of a
    // sign-in keep a common name. The dead link itself is not listed.
    EXPECT_EQ(stored(), QStringList({"NoTemplate/9-0-7_2.jpg", "WithTemplate/9-0-7_2.jpg"}));
    EXPECT_EQ(readFile(day() + QStringLiteral("/WithTemplate/9-0-7_2.jpg")),
              readFile(picture.second));
}
