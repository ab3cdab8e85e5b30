// A client station's outbox against a server of this process on loopback: what an entry may
// make it send, which links it follows, and an entry kept before its sign-in's files are in
// place.
#include "StationOutbox.h"
#include "StationService.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace station_protocol;
using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

const QByteArray kKey = "outbox-test-key";

QByteArray jpeg(Qt::GlobalColor colour)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return buffer.data();
}

// A voice note of 16 silent samples, 8 kHz mono 16-bit.
QByteArray wav()
{
    QByteArray data(32, '\0');
    QByteArray w = "RIFF";
    const auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        w.append(b, 4);
    };
    const auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        w.append(b, 2);
    };
    u32(36 + quint32(data.size()));
    w += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    w += "data";
    u32(quint32(data.size()));
    return w + data;
}

struct StationOutboxTest : ::testing::Test {
    void SetUp() override
    {
        root = dir.path() + QStringLiteral("/client/");
        day = root + QStringLiteral("Storage/2026-3-9");
        for (const char* kind : {"WithTemplate", "NoTemplate", "Audio", "Leaf"})
            QDir().mkpath(day + u'/' + QLatin1String(kind));
        server = std::make_unique<StationServer>(
            kKey, [this] { return dir.path() + QStringLiteral("/server/Storage/2026-3-9"); },
            [this](const ReceivedSignIn& s) {
                const std::lock_guard lock(mutex);
                received.push_back(s);
            });
        ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0));
    }

    StationOutbox::TargetFn target() const
    {
        return [this] {
            return std::optional<StationOutbox::Target>(
                {QHostAddress::LocalHost, server->port(), kKey});
        };
    }
    QString outbox() const { return root + QStringLiteral("Outbox"); }
    QStringList entries() const
    {
        return QDir(outbox()).entryList({QStringLiteral("*.signin")}, QDir::Files);
    }
    // An entry as anyone who can write the storage root can write it.
    void craftEntry(const QString& name, const SignInFiles& files) const
    {
        QJsonArray list;
        for (const auto& [kind, path] : files)
            list.append(QJsonObject{{"kind", kindFolder(kind)}, {"path", path}});
        QDir().mkpath(outbox());
        ASSERT_TRUE(
            writeFile(outbox() + u'/' + name + QStringLiteral(".signin"),
                      QJsonDocument(QJsonObject{{"id", QString::fromLatin1(newSignInId().toHex())},
                                                {"files", list}})
                          .toJson()));
    }
    // The contents of every file the server stored.
    QList<QByteArray> stored() const
    {
        QList<QByteArray> out;
        QDirIterator it(dir.path() + QStringLiteral("/server"), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << readFile(it.next());
        std::sort(out.begin(), out.end());
        return out;
    }
    size_t receivedCount()
    {
        const std::lock_guard lock(mutex);
        return received.size();
    }

    QTemporaryDir dir;
    QString root; // the client's storage root, ending with "/"
    QString day;
    std::unique_ptr<StationServer> server;
    std::mutex mutex;
    std::vector<ReceivedSignIn> received;
};

} // namespace

TEST_F(StationOutboxTest, OnlyTheStationsOwnFilesOfItsStorageTreeAreSent)
{
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere + QStringLiteral("/WithTemplate"));
    QDir().mkpath(dir.path() + QStringLiteral("/Bin"));
    const QString settings = dir.path() + QStringLiteral("/Bin/config.ini");
    writeFile(settings, "[connect]\nstationkey=" + kKey + "\n");
    // Pictures in every place an entry must not reach: what is refused is refused for where
    // it is, not for what it holds.
    const QByteArray foreign = jpeg(Qt::red);
    writeFile(elsewhere + QStringLiteral("/1-2-3.jpg"), foreign);
    writeFile(elsewhere + QStringLiteral("/WithTemplate/1-2-3.jpg"), foreign);
    writeFile(day + QStringLiteral("/WithTemplate/config.jpg"), foreign);
    writeFile(day + QStringLiteral("/Leaf/1-2-3.jpg"), foreign);
    QFile::link(elsewhere + QStringLiteral("/1-2-3.jpg"),
                day + QStringLiteral("/WithTemplate/1-2-4.jpg"));
    QFile::link(QStringLiteral("/etc/shadow"), day + QStringLiteral("/NoTemplate/1-2-5.jpg"));

    // The station's own sign-ins: one of a day folder, one of [config] saveonefolder under a
    // taken name.
    const QByteArray picture = jpeg(Qt::blue), photo = jpeg(Qt::green), voice = wav();
    const QByteArray second = jpeg(Qt::yellow);
    writeFile(day + QStringLiteral("/WithTemplate/14-5-7.jpg"), picture);
    writeFile(day + QStringLiteral("/NoTemplate/14-5-7.jpg"), photo);
    writeFile(day + QStringLiteral("/Audio/14-5-7.wav"), voice);
    QDir().mkpath(root + QStringLiteral("Storage/WithTemplate"));
    writeFile(root + QStringLiteral("Storage/WithTemplate/9-1-2_2.jpg"), second);

    const struct {
        const char* what;
        Kind kind;
        QString path;
    } refused[] = {
        {"a system file", Kind::NoTemplate, QStringLiteral("/etc/passwd")},
        {"the station's settings", Kind::WithTemplate, settings},
        {"a picture outside the tree", Kind::WithTemplate,
         elsewhere + QStringLiteral("/1-2-3.jpg")},
        {"a link in the tree", Kind::WithTemplate, day + QStringLiteral("/WithTemplate/1-2-4.jpg")},
        {"a link to /etc/shadow", Kind::NoTemplate, day + QStringLiteral("/NoTemplate/1-2-5.jpg")},
        {"climbing out", Kind::WithTemplate,
         day + QStringLiteral("/WithTemplate/../../../../Bin/config.ini")},
        {"a name the station never gives", Kind::WithTemplate,
         day + QStringLiteral("/WithTemplate/config.jpg")},
        {"another kind's folder", Kind::Audio, day + QStringLiteral("/WithTemplate/14-5-7.jpg")},
        {"the kind's folder with another extension", Kind::Leaf,
         day + QStringLiteral("/Leaf/1-2-3.jpg")},
    };
    int n = 0;
    for (const auto& r : refused)
        craftEntry(QStringLiteral("%1-bad").arg(++n, 2, 10, QLatin1Char('0')), {{r.kind, r.path}});
    craftEntry(QStringLiteral("20-own"),
               {{Kind::WithTemplate, day + QStringLiteral("/WithTemplate/14-5-7.jpg")},
                {Kind::Audio, day + QStringLiteral("/Audio/14-5-7.wav")},
                {Kind::NoTemplate, day + QStringLiteral("/NoTemplate/14-5-7.jpg")}});
    // A refused file does not keep the rest of its sign-in back.
    craftEntry(QStringLiteral("21-mixed"),
               {{Kind::WithTemplate, root + QStringLiteral("Storage/WithTemplate/9-1-2_2.jpg")},
                {Kind::NoTemplate, QStringLiteral("/etc/passwd")}});
    // Only an entry whose files are all gone is given up.
    craftEntry(QStringLiteral("22-gone"),
               {{Kind::WithTemplate, day + QStringLiteral("/WithTemplate/23-59-59.jpg")},
                {Kind::NoTemplate, day + QStringLiteral("/NoTemplate/23-59-59.jpg")}});

    testsupport::LogCapture log;
    {
        StationOutbox client(outbox(), target());
        // Entries with a refused file that is there stay, whatever else of them went.
        ASSERT_TRUE(waitFor(
            [&] {
                return receivedCount() == 2 && client.refused() == int(std::size(refused)) + 1 &&
                       entries().size() == qsizetype(std::size(refused)) + 1;
            },
            30000))
            << log.text().toStdString();
        EXPECT_EQ(client.waiting(), client.refused());
    }
    QStringList kept;
    for (size_t i = 1; i <= std::size(refused); ++i)
        kept << QStringLiteral("%1-bad.signin").arg(i, 2, 10, QLatin1Char('0'));
    kept << QStringLiteral("21-mixed.signin");
    EXPECT_EQ(entries(), kept);
    QList<QByteArray> expected{picture, photo, voice, second};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(receivedCount(), 2u);
    const QString text = log.text();
    for (const auto& r : refused) {
        EXPECT_TRUE(text.contains(r.path + QStringLiteral(" (")) &&
                    text.contains(QStringLiteral("refused")))
            << r.what << "\n"
            << text.toStdString();
    }
}

TEST_F(StationOutboxTest, AnEntryKeptBeforeItsFilesIsSentOnlyWhenReleasedOrAfterACrash)
{
    const QByteArray picture = jpeg(Qt::blue);
    const SignInFiles files{{Kind::WithTemplate, day + QStringLiteral("/WithTemplate/10-0-1.jpg")},
                            {Kind::NoTemplate, day + QStringLiteral("/NoTemplate/10-0-1.jpg")}};
    {
        StationOutbox client(outbox(), target());
        // Kept on disk before the files exist; nothing goes until the save is whole.
        bool onDisk = false;
        const QByteArray dropped = client.keep(files, &onDisk);
        EXPECT_TRUE(onDisk);
        EXPECT_EQ(entries().size(), 1);
        EXPECT_EQ(client.waiting(), 1);
        client.discard(dropped); // the save failed
        EXPECT_TRUE(entries().isEmpty());

        const QByteArray id = client.keep(files);
        writeFile(files[0].second, picture);
        QThread::msleep(300);
        EXPECT_EQ(receivedCount(), 0u);
        EXPECT_EQ(entries().size(), 1);
        // The station dies here: the entry stays.
        Q_UNUSED(id);
    }
    EXPECT_EQ(entries().size(), 1);
    {
        StationOutbox client(outbox(), target());
        ASSERT_TRUE(waitFor([&] { return entries().isEmpty(); }));
    }
    EXPECT_EQ(stored(), QList<QByteArray>{picture});

    // An outbox that cannot keep anything on disk counts what it holds in memory only.
    QDir(outbox()).removeRecursively();
    writeFile(outbox(), "not a folder");
    StationOutbox client(outbox(), target());
    bool onDisk = true;
    const QByteArray id = client.keep(files, &onDisk);
    EXPECT_FALSE(onDisk);
    EXPECT_EQ(client.inMemoryOnly(), 1);
    client.send(id);
    EXPECT_TRUE(waitFor([&] { return client.waiting() == 0; }));
    EXPECT_EQ(client.inMemoryOnly(), 0);
    EXPECT_EQ(receivedCount(), 2u);
}

TEST_F(StationOutboxTest, LinksAreFollowedOnlyToTheFoldersTheStationIsToldOf)
{
    // R/Storage/2026-3-9/WithTemplate/10-0-1.jpg with one link on the way, to another disk:
    // the storage root, Storage and the day folder come from the settings and may be moved;
    // the kind's folder and the file are the station's own.
    const QStringList names{"root", "Storage", "2026-3-9", "WithTemplate", "10-0-1.jpg"};
    const struct {
        const char* what;
        int link; // index in names
        bool followed;
    } cases[] = {
        {"the storage root", 0, true},   {"Storage", 1, true},   {"the day folder", 2, true},
        {"the kind's folder", 3, false}, {"the file", 4, false},
    };
    const QByteArray picture = jpeg(Qt::magenta);
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString base = dir.path() + QStringLiteral("/links/") + QString::number(c.link);
        const QString disk = base + QStringLiteral("/disk/");
        ASSERT_TRUE(QDir().mkpath(disk));
        QString named = base; // as the station names it
        for (int i = 0; i < names.size(); ++i) {
            named += u'/' + names[i];
            const QString real = i == c.link ? disk + names[i] : named;
            ASSERT_TRUE(i + 1 == names.size() ? writeFile(real, picture) : QDir().mkpath(real));
            if (i == c.link) {
                ASSERT_TRUE(QFile::link(real, named));
            }
        }
        const QString box = base + QStringLiteral("/root/Outbox");
        const auto boxEntries = [&] { return QDir(box).entryList(QDir::Files).size(); };

        testsupport::LogCapture log;
        StationOutbox client(box, target());
        client.add({{Kind::WithTemplate, named}});
        if (c.followed) {
            ASSERT_TRUE(waitFor([&] { return receivedCount() == sent + 1 && boxEntries() == 0; }))
                << log.text().toStdString();
            ++sent;
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return client.refused() == 1; })) << log.text().toStdString();
        EXPECT_EQ(boxEntries(), 1) << "kept, not dropped";
        EXPECT_EQ(receivedCount(), sent);
        EXPECT_TRUE(log.text().contains(QStringLiteral("reached through a link at ")) &&
                    log.text().contains(QStringLiteral("stays in the outbox")))
            << log.text().toStdString();

        // The operator puts the real folder or file in place of the link: it goes.
        const QString linked = base + u'/' + names.mid(0, c.link + 1).join(u'/');
        ASSERT_TRUE(QFile::remove(linked));
        ASSERT_TRUE(QFile::rename(disk + names[c.link], linked));
        client.wake();
        ASSERT_TRUE(waitFor([&] { return receivedCount() == sent + 1 && boxEntries() == 0; }))
            << log.text().toStdString();
        EXPECT_EQ(client.refused(), 0);
        ++sent;
    }
    EXPECT_EQ(stored(), QList<QByteArray>(int(sent), picture));
}
