// Two stations on loopback: a real server station (the program) and a client station whose
// settings window connects to it; the client's sign-ins reach the server's storage.
#include "CDlgConnect.h"
#include "CDlgManageSheet.h"
#include "CIPAddressCtrl.h"
#include "SigningTestFixture.h"
#include "StationNetwork.h"
#include "StationRole.h"
#include "StationService.h"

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
        StopServer();
        InitGlobalParamForConnct(nullptr, nullptr);
        g_clientConnected = 0;
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000))
                server.kill();
            server.waitForFinished();
        }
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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), serverSuite.filePath("boxes.log"));
        env.insert(QStringLiteral("SUITE_CLOCK"), QStringLiteral("2026-03-07T10:00:00"));
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
        env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("none"));
        server.setProcessEnvironment(env);
        server.start(serverSuite.filePath("Tessaly"), {});
        if (!server.waitForStarted())
            return false;
        const StationClient client(key);
        return waitFor([&] { return client.check(QHostAddress::LocalHost, port, 1000); }, 20000);
    }
    QString serverDay() const
    {
        return serverDisk.path() + QStringLiteral("/") + GetLanStr(56) +
               QStringLiteral("/Storage/2026-3-7");
    }
};

} // namespace

TEST_F(TwoStations, TheClientConnectsFromThePageAndItsSavesReachTheServer)
{
    const QByteArray key = "two-stations-key";
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
        port = probe.serverPort();
    }
    ASSERT_TRUE(startServer(port, key)) << server.readAllStandardError().toStdString();

    config("[connect]\nway=0\ntime=5\npercent=10\nport=" + QByteArray::number(port) +
           "\nstationkey=" + key + "\n[version]\ndisplaytype=1\n");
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
    const char* times[][2] = {{"9-0-5", "9-0-7"}, {"9-1-5", "9-1-7"}};
    for (const auto& t : times) {
        const QTime photo = QTime::fromString(QString::fromLatin1(t[0]), QStringLiteral("H-m-s"));
        const QTime save = QTime::fromString(QString::fromLatin1(t[1]), QStringLiteral("H-m-s"));
        // The frame comes back once the saving animation of the guest before ends.
        ASSERT_TRUE(waitFor([&] { return !dlg->m_overlay->isHidden(); }, 15000));
        at(photo.hour(), photo.minute(), photo.second());
        dlg->TakePhoto();
        ASSERT_TRUE(dlg->m_photoFrozen) << t[0];
        QTest::mousePress(dlg.get(), Qt::LeftButton, {}, QPoint(400, 400));
        QTest::mouseMove(dlg.get(), QPoint(600, 450));
        QTest::mouseRelease(dlg.get(), Qt::LeftButton, {}, QPoint(600, 450));
        at(save.hour(), save.minute(), save.second());
        ASSERT_TRUE(dlg->SaveSignedPhoto());
    }
    for (const char* name : {"9-0-7", "9-1-7"}) {
        for (const char* kind : {"WithTemplate", "NoTemplate"}) {
            const QString received =
                serverDay() + u'/' + QLatin1String(kind) + u'/' + QLatin1String(name) + ".jpg";
            const QString sent =
                disk.path() + "/Storage/2026-3-7/" + QLatin1String(kind) + u'/' + name + ".jpg";
            // The server may still be writing the file it shows.
            const QByteArray whole = testsupport::readFile(sent);
            EXPECT_FALSE(whole.isEmpty()) << sent;
            EXPECT_TRUE(waitFor([&] { return testsupport::readFile(received) == whole; }, 15000))
                << received;
        }
    }
    EXPECT_FALSE(QFile::exists(serverSuite.filePath("boxes.log")));
}
