// Two stations on loopback: a real server station (the program) and a client station whose
// settings window connects to it; the client's sign-ins reach the server's storage.
#include "CDlgConnect.h"
#include "CDlgManageSheet.h"
#include "CIPAddressCtrl.h"
#include "Ini.h"
#include "ServerStationRun.h"
#include "SigningTestFixture.h"
#include "StationNetwork.h"
#include "StationRole.h"
#include "StationService.h"
#include "Storage.h"

#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>

using testsupport::waitFor;

namespace {

struct TwoStations : SigningFixture {
    QTemporaryDir serverSuite;
    QTemporaryDir serverDisk;
    QProcess server;

    void TearDown() override
    {
        CloseStationLink();
        InitStoragePath(QString());
        StopServer();
        InitGlobalParamForConnct(nullptr, nullptr);
        g_clientConnected = 0;
        testsupport::stopServerStation(server, 5000);
        SigningFixture::TearDown();
    }
    // Starts the server station in its own suite folder; true once it accepts this key.
    bool startServer(quint16 port, const QByteArray& key)
    {
        QDir(serverSuite.path()).mkpath(QStringLiteral("Bin"));
        QDir(serverDisk.path()).mkpath(GetLanStr(56));
        QFile::copy(QStringLiteral(SUITE_DIR "/Tessaly"), serverSuite.filePath("Tessaly"));
        QFile::copy(QStringLiteral(SUITE_DIR "/Bin/language.ini"),
                    serverSuite.filePath("Bin/language.ini"));
        testsupport::writeFile(serverSuite.filePath("Bin/config.ini"),
                               "[STORAGEPATH]\nLastPath=" + serverDisk.path().toUtf8() +
                                   "\n[config]\nshowstart=1\n[version]\ndisplaytype=5\n"
                                   "[connect]\nway=2\nport=" +
                                   QByteArray::number(port) + "\nstationkey=" + key + "\n");
        QProcessEnvironment env =
            testsupport::serverStationEnvironment(serverSuite.filePath("boxes.log"));
        env.insert(QStringLiteral("SUITE_CLOCK"), QStringLiteral("2026-03-07T10:00:00"));
        server.setProcessEnvironment(env);
        return testsupport::startServerStation(server, serverSuite.filePath("Tessaly"), key, port);
    }
    void stopServer()
    {
        server.terminate();
        ASSERT_TRUE(server.waitForFinished(30000));
    }
    QString serverDay() const
    {
        return serverDisk.path() + QStringLiteral("/") + GetLanStr(56) +
               QStringLiteral("/Storage/2026-3-7");
    }
    // A guest takes a photo at `photo`, writes (and records a voice note) and saves at `save`
    // ("H-m-s").
    void signIn(CTessalyDlg& dlg, const char* photo, const char* save, bool voice = false)
    {
        const QTime p = QTime::fromString(QString::fromLatin1(photo), QStringLiteral("H-m-s"));
        const QTime s = QTime::fromString(QString::fromLatin1(save), QStringLiteral("H-m-s"));
        // The frame comes back once the saving animation of the guest before ends.
        ASSERT_TRUE(waitFor([&] { return !dlg.m_overlay->isHidden(); }, 15000));
        at(p.hour(), p.minute(), p.second());
        dlg.TakePhoto();
        ASSERT_TRUE(dlg.m_photoFrozen) << photo;
        if (voice)
            QTest::mouseClick(dlg.Button(1016), Qt::LeftButton);
        QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(400, 400));
        QTest::mouseMove(&dlg, QPoint(600, 450));
        QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(600, 450));
        at(s.hour(), s.minute(), s.second());
        ASSERT_TRUE(dlg.SaveSignedPhoto());
    }
    // True once the server holds the client's pictures of `name` ("H-m-s").
    bool serverHas(const char* name) const
    {
        for (const char* kind : {"WithTemplate", "NoTemplate"}) {
            const QString received =
                serverDay() + u'/' + QLatin1String(kind) + u'/' + QLatin1String(name) + ".jpg";
            const QString sent =
                disk.path() + "/Storage/2026-3-7/" + QLatin1String(kind) + u'/' + name + ".jpg";
            const QByteArray whole = testsupport::readFile(sent);
            if (whole.isEmpty() || testsupport::readFile(received) != whole)
                return false;
        }
        return true;
    }
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

} // namespace

TEST_F(TwoStations, TheClientConnectsFromThePageAndItsSavesReachTheServer)
{
    const QByteArray key = "two-stations-key";
    const quint16 port = freePort();
    ASSERT_TRUE(startServer(port, key)) << server.readAllStandardError().toStdString();

    config("[connect]\nway=0\ntime=5\npercent=10\nport=" + QByteArray::number(port) +
           "\nstationkey=" + key + "\n[version]\ndisplaytype=1\n");
    InitStoragePath(disk.path() + u'/'); // as the station's start-up does
    {
        CDlgManageSheet sheet(app.get());
        sheet.OnInitDialog();
        sheet.show();
        QTabBar* tabs = sheet.Tabs()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        CDlgConnect* page = sheet.ConnectPage();
        QTest::mouseClick(page->Control(1055), Qt::LeftButton);
        const char* octets[] = {"127", "0", "0", "1"};
        for (int i = 0; i < 4; ++i) {
            page->AddressControl()->Field(i)->clear();
            QTest::keyClicks(page->AddressControl()->Field(i), octets[i]);
        }
        QSignalSpy applied(page, &CDlgConnect::roleApplied);
        QTest::mouseClick(page->Control(1060), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !applied.isEmpty(); }, 15000));
        EXPECT_EQ(applied.first().value(1).toBool(), true);
        sheet.close();
    }
    EXPECT_EQ(g_clientConnected, 1);
    EXPECT_TRUE(boxes->shown.isEmpty());

    // Two guests sign in at the client.
    auto dlg = open();
    dlg->show();
    signIn(*dlg, "9-0-5", "9-0-7");
    signIn(*dlg, "9-1-5", "9-1-7");
    // The server may still be writing the file it shows.
    for (const char* name : {"9-0-7", "9-1-7"})
        EXPECT_TRUE(waitFor([&] { return serverHas(name); }, 15000)) << name;
    EXPECT_FALSE(QFile::exists(serverSuite.filePath("boxes.log")));
}

TEST_F(TwoStations, SignInsSavedWhileTheServerIsAwayReachItOnceWhenItIsBack)
{
    const QByteArray key = "two-stations-key";
    const quint16 port = freePort();
    ASSERT_TRUE(startServer(port, key)) << server.readAllStandardError().toStdString();
    config("[connect]\nway=1\nlastip=127.0.0.1\nport=" + QByteArray::number(port) +
           "\nstationkey=" + key + "\n[version]\ndisplaytype=1\n");
    InitStoragePath(disk.path() + u'/'); // as the station's start-up does
    ASSERT_TRUE(ApplyStationRole(nullptr, kWayClient));
    const QDir outbox(disk.path() + QStringLiteral("/Outbox"));
    const auto kept = [&] { return outbox.entryList(QDir::Files).size(); };

    // The server station restarts while a guest saves; the client runs on.
    stopServer();
    auto dlg = open();
    dlg->show();
    signIn(*dlg, "9-0-5", "9-0-7");
    ASSERT_TRUE(waitFor([&] { return kept() == 1; }));
    ASSERT_TRUE(startServer(port, key));
    EXPECT_TRUE(waitFor([&] { return serverHas("9-0-7"); }, 90000));
    EXPECT_TRUE(waitFor([&] { return kept() == 0; }));

    // The server is away while a guest saves, and the client closes before it is back.
    stopServer();
    signIn(*dlg, "9-1-5", "9-1-7");
    ASSERT_TRUE(waitFor([&] { return kept() == 1; }));
    dlg.reset();
    CloseStationLink();
    EXPECT_EQ(kept(), 1);
    ASSERT_TRUE(startServer(port, key));
    // The client starts again and restores its role.
    ASSERT_TRUE(ApplyStationRole(nullptr, kWayClient));
    EXPECT_TRUE(waitFor([&] { return serverHas("9-1-7"); }, 30000));
    EXPECT_TRUE(waitFor([&] { return kept() == 0; }));

    const auto names = [](const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    };
    EXPECT_EQ(names(serverDay() + QStringLiteral("/WithTemplate")),
              QStringList({"9-0-7.jpg", "9-1-7.jpg"}));
    EXPECT_EQ(names(day() + QStringLiteral("/WithTemplate")),
              QStringList({"9-0-7.jpg", "9-1-7.jpg"}));
}

TEST_F(TwoStations, AClientStartedWhileTheServerIsAwayStaysItsClientAndSendsWhenItIsBack)
{
    const QByteArray key = "two-stations-key";
    const quint16 port = freePort();
    ASSERT_TRUE(startServer(port, key)) << server.readAllStandardError().toStdString();
    config("[connect]\nway=1\nlastip=127.0.0.1\nport=" + QByteArray::number(port) +
           "\nstationkey=" + key + "\n[version]\ndisplaytype=1\n");
    InitStoragePath(disk.path() + u'/');
    ASSERT_TRUE(ApplyStationRole(nullptr, kWayClient));
    const QDir outbox(disk.path() + QStringLiteral("/Outbox"));
    const auto kept = [&] { return outbox.entryList(QDir::Files).size(); };
    const auto stored = [&] {
        const platform::IniFile ini(suite.filePath(QStringLiteral("Bin/config.ini")));
        return std::make_pair(ini.readInt(u"connect", u"way", -1),
                              ini.readString(u"connect", u"lastip"));
    };

    // A power cut: the server is gone while a guest saves, then the client stops too.
    stopServer();
    auto dlg = open();
    dlg->show();
    signIn(*dlg, "9-0-5", "9-0-7");
    ASSERT_TRUE(waitFor([&] { return kept() == 1; }));
    dlg.reset();
    CloseStationLink();
    g_clientConnected = 0;

    // The client comes back first and restores its role as its start-up does.
    testsupport::LogCapture log;
    EXPECT_TRUE(ApplyStationRole(nullptr, kWayClient));
    EXPECT_EQ(g_clientConnected, 1);
    EXPECT_EQ(stored(), std::make_pair(1, QStringLiteral("127.0.0.1")));
    EXPECT_EQ(log.text().count(QStringLiteral("keeps its sign-ins until the server is back")), 1)
        << log.text().toStdString();
    dlg = open();
    dlg->show();
    signIn(*dlg, "9-1-5", "9-1-7");
    signIn(*dlg, "9-2-5", "9-2-7", true);
    // Each hand-over is on disk when the save returns, the voice note named in it.
    EXPECT_EQ(kept(), 3);
    const QString voice = day() + QStringLiteral("/Audio/9-2-7.wav");
    ASSERT_TRUE(QFile::exists(voice));
    QByteArray entries;
    for (const QString& name : outbox.entryList(QDir::Files))
        entries += testsupport::readFile(outbox.filePath(name));
    EXPECT_TRUE(entries.contains(voice.toUtf8())) << entries.toStdString();

    // The server comes back; the next guest's save finds it at once, and the rest follow.
    ASSERT_TRUE(startServer(port, key));
    signIn(*dlg, "9-3-5", "9-3-7");
    for (const char* name : {"9-0-7", "9-1-7", "9-2-7", "9-3-7"})
        EXPECT_TRUE(waitFor([&] { return serverHas(name); }, 30000)) << name;
    EXPECT_TRUE(waitFor([&] { return kept() == 0; }));
    EXPECT_EQ(testsupport::readFile(serverDay() + QStringLiteral("/Audio/9-2-7.wav")),
              testsupport::readFile(voice));
    EXPECT_EQ(stored(), std::make_pair(1, QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(boxes->shown.isEmpty()) << "nothing for a guest to dismiss";
}
