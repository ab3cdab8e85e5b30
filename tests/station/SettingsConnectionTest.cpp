// The settings window's connection page offscreen: opening on the stored settings, typing,
// the display program, starting with the session, and the roles against a second station on
// loopback.
#include "CIPAddressCtrl.h"
#include "Display.h"
#include "PhotoSettings.h"
#include "SettingsPageRules.h"
#include "SettingsTestFixture.h"
#include "StationService.h"
#include "Storage.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

using testsupport::readFile;
using testsupport::waitFor;

namespace {

// Drives the connection page of the settings window with clicks and keys and checks three results:
// the controls, the settings file and the message boxes the fixture collects. A test writes its
// settings first and then opens the window, since the page fills itself at opening. Applying a
// role goes on after the click returns, so the tests wait for roleApplied or the task's end before
// they read the outcome. The client and server flags are handed over with InitGlobalParamForConnct
// and taken back with null pointers at the end of the tests that do so.
QString addressText(CDlgConnect* page)
{
    // Four empty fields give "...", which the tests use as the text of an empty address box.
    QStringList fields;
    for (int i = 0; i < 4; ++i)
        fields << page->AddressControl()->Field(i)->text();
    return fields.join(u'.');
}

QString localAddress()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Fills the four numbers through references. The address depends on the machine, so the
    // expected text has to be worked out at run time.
    GetLocalIPAddress(a, b, c, d);
    return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

QString photoSizeText(int percent)
{
    // Text 101 holds "%d×%d" as a placeholder; it is replaced as a whole by the width and height
    // worked out for a 1920 by 1080 screen.
    const QSize s = AdjustPhotoSizeFor(QSize(1920, 1080), percent);
    return GetLanStr(101).replace(QStringLiteral("%d×%d"),
                                  QStringLiteral("%1×%2").arg(s.width()).arg(s.height()));
}

// Compared with the whole text of the box, so a change of wording in the program has to be made
// here too.
const QString kUnreachable = QStringLiteral("连接失败：无法连接到服务器，请检查服务器IP和网络");

quint16 freePort()
{
    // The probe closes on return, which leaves a port that a server can take or, for other tests,
    // one where nobody answers. It is free on all IPv4 addresses, not just loopback.
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

// Replaces a line edit's text as typed: clear it, then one key per character.
void retype(QLineEdit* edit, const QString& typed)
{
    // The page sees each step as a change: "15" arrives as "", "1" and "15". Selecting all first
    // makes the clearing one change instead of one per character.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, typed);
}

} // namespace

// The cases cover the three roles, a stored address that is no address, a display type without a
// radio, and missing numbers.
TEST_F(SettingsFixture, ConnectionPageOpensOnTheStoredSettings)
{
    // Radios 1054, 1055 and 1056 are standalone, client and server. The hint is the number of a
    // language text, and a display radio of 0 means that none is checked. An address with 300 in
    // it opens as an empty box, and a missing way opens as standalone.
    const struct {
        const char* config;
        int roleRadio;
        QString address;
        bool addressEnabled;
        int hint;
        int displayRadio;
        QStringList boxes;
    } cases[] = {
        {"[connect]\ntime=5\npercent=10\n", 1054, "...", false, 61, 1078, {}},
        {"[connect]\nway=1\nlastip=10.0.0.9\ntime=5\npercent=10\n[version]\ndisplaytype=0\n",
         1055,
         "10.0.0.9",
         true,
         62,
         1078,
         {}},
        {"[connect]\nway=1\nlastip=300.1.1.1\ntime=30\npercent=30\n[version]\ndisplaytype=3\n",
         1055,
         "...",
         true,
         62,
         1081,
         {}},
        {"[connect]\nway=2\ntime=4\npercent=5\n[version]\ndisplaytype=6\n",
         1056,
         localAddress(),
         false,
         63,
         0,
         {}},
        {"[version]\ndisplaytype=2\n",
         1054,
         "...",
         false,
         61,
         1079,
         {QStringLiteral("请输入4到30之间的整数"), GetLanStr(99)}},
    };
    for (const auto& c : cases) {
        config(c.config);
        // Set to 1 before each opening, so that a role which ends the client connection can be
        // told from one which leaves it alone.
        g_clientConnected = 1;
        // Boxes of the case before would otherwise count for this one.
        boxes->shown.clear();
        auto sheet = open();
        CDlgConnect* page = sheet->ConnectPage();
        EXPECT_EQ(checkedOf(page, {1054, 1055, 1056}), c.roleRadio) << c.config;
        EXPECT_EQ(addressText(page), c.address) << c.config;
        EXPECT_EQ(page->AddressControl()->isEnabled(), c.addressEnabled) << c.config;
        EXPECT_EQ(text(page, 1057), lan(c.hint));
        EXPECT_EQ(checkedOf(page, {1078, 1079, 1081, 1085, 1096}), c.displayRadio) << c.config;
        // Opening checks the stored numbers: without time and percent there is one box for each,
        // the dwell time first.
        EXPECT_EQ(boxTexts(), c.boxes) << c.config;
        EXPECT_EQ(text(page, 1076), lan(113));
        EXPECT_EQ(text(page, 1060), lan(68));
        const platform::IniFile settings = ini();
        EXPECT_EQ(text(page, 1072), photoSizeText(settings.readInt(u"connect", u"percent")));
        // Only the standalone role writes at opening, and it ends a client connection.
        if (c.roleRadio == 1054) {
            // The default of -1 tells a missing key from a stored 0, so this shows that the role
            // was really written.
            EXPECT_EQ(settings.readInt(u"connect", u"way", -1), 0);
            EXPECT_EQ(g_clientConnected, 0);
        } else {
            // The client role leaves the 1 set above, while the server role ends with 0 like the
            // standalone one.
            EXPECT_EQ(g_clientConnected, c.roleRadio == 1055 ? 1 : 0);
        }
        // The display type is only read.
        EXPECT_EQ(settings.hasKey(u"version", u"displaytype"),
                  QByteArray(c.config).contains("displaytype"));
    }
}

// Both fields are checked at each keystroke, so values passed through while typing raise boxes of
// their own, and only one in range is written.
TEST_F(SettingsFixture, TypingTheZoomAndTheDwellTime)
{
    config("[connect]\ntime=5\npercent=10\n");
    auto sheet = open();
    CDlgConnect* page = sheet->ConnectPage();
    // The page is on the second tab, which has to be in front before its fields can take the focus
    // and keys.
    clickTab(*sheet, 1);
    auto* zoom = qobject_cast<QLineEdit*>(page->Control(1002));
    auto* dwell = qobject_cast<QLineEdit*>(page->Control(1062));
    // The stored 5 and 10 are in range, so opening is silent and the counts below start from zero.
    ASSERT_TRUE(boxes->shown.isEmpty());

    // Cleared, "1", "15": out of range twice, then written.
    retype(zoom, QStringLiteral("15"));
    EXPECT_EQ(boxTexts(), QStringList(2, lan(99)));
    EXPECT_EQ(ini().readInt(u"connect", u"percent"), 15);
    // The size shown beside the field follows the new zoom without the window being opened again.
    EXPECT_EQ(text(page, 1072), photoSizeText(15));
    QTest::keyClicks(zoom, QStringLiteral("x")); // digits only
    EXPECT_EQ(zoom->text(), QStringLiteral("15"));
    boxes->shown.clear();

    const QString range = QStringLiteral("请输入4到30之间的整数");
    // Typed in steps instead of with retype(), to look at the settings while the field is empty.
    dwell->setFocus();
    dwell->selectAll();
    QTest::keyClick(dwell, Qt::Key_Backspace);
    EXPECT_EQ(boxTexts(), QStringList{range});
    EXPECT_EQ(ini().readInt(u"connect", u"time"), 5) << "nothing written";
    // "2" is below 4 and brings the second box; "20" lies between 4 and 30 and is written.
    QTest::keyClicks(dwell, QStringLiteral("20"));
    EXPECT_EQ(boxTexts(), QStringList(2, range)) << "2 seconds is too short";
    EXPECT_EQ(ini().readInt(u"connect", u"time"), 20);
    EXPECT_EQ(page->m_dwellTime, 20);
    // The old entry has to be replaced, not left in the file beside the new one.
    EXPECT_FALSE(readFile(configPath()).contains("time=5"));
}

TEST_F(SettingsFixture, DisplayRadiosChooseTheDisplayProgram)
{
    auto sheet = open();
    CDlgConnect* page = sheet->ConnectPage();
    clickTab(*sheet, 1);
    // 1078 is pressed twice: a press on the radio already chosen must leave the type as it is.
    for (int id : {1096, 1079, 1081, 1085, 1078, 1078}) {
        QTest::mouseClick(button(page, id), Qt::LeftButton);
        EXPECT_EQ(ini().readInt(u"version", u"displaytype"), settings_page::DisplayTypeOfRadio(id));
        // The file and the type the rest of the program asks for have to agree right after the
        // click.
        EXPECT_EQ(GetDisPlayType(), settings_page::DisplayTypeOfRadio(id));
    }
}

// The button names what a press will do: text 113 while the start with the session is off, 114
// while it is on.
TEST_F(SettingsFixture, StartingWithTheSessionTwiceAndReadBack)
{
    const QString entry = xdgConfig.filePath(QStringLiteral("autostart/Tessaly.desktop"));
    auto sheet = open();
    QAbstractButton* autostart = button(sheet->ConnectPage(), 1076);
    EXPECT_EQ(autostart->text(), lan(113));
    autostart->click();
    ASSERT_TRUE(QFile::exists(entry));
    // The path stands in quotes, so a program folder with spaces in its name still counts as one
    // argument.
    EXPECT_TRUE(readFile(entry).contains(
        "Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n"));
    EXPECT_EQ(autostart->text(), lan(114));
    // Destroys the window, and the button pointer with it, so the button is looked up again after
    // the next opening.
    sheet.reset();

    // The next opening shows the state in force: a press turns it off.
    sheet = open();
    autostart = button(sheet->ConnectPage(), 1076);
    EXPECT_EQ(autostart->text(), lan(114));
    autostart->click();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(autostart->text(), lan(113));
    // Each press that worked showed one box with the button's text from before the press.
    EXPECT_EQ(boxTexts(), QStringList({lan(113), lan(114)}));

    // A registration that cannot be written leaves the state off and says nothing.
    QFile::remove(xdgConfig.filePath(QStringLiteral("autostart")));
    QDir(xdgConfig.path()).rmdir(QStringLiteral("autostart"));
    testsupport::writeFile(xdgConfig.filePath(QStringLiteral("autostart")), "not a folder");
    autostart->click();
    EXPECT_EQ(autostart->text(), lan(113));
    // Still the two boxes from before: the failed press added none.
    EXPECT_EQ(boxes->shown.size(), 2);
}

// Goes through the roles in one window, each step starting from the role the last one left in
// force.
TEST_F(SettingsFixture, RolesAgainstASecondStation)
{
    const QByteArray key = "station-key-of-this-test";
    // The second station lives in this process, with the same key and a storage folder of its own,
    // and does nothing with what it receives.
    StationServer second(
        key, [this] { return disk.filePath(QStringLiteral("second")); },
        [](const ReceivedSignIn&) {});
    ASSERT_TRUE(second.start(QHostAddress::LocalHost, 0));
    const quint16 secondPort = second.port();
    // The port serves both roles: the one to connect to as a client and the one to listen on as a
    // server. The two texts go into a single arg() call, so a "%4" inside the first would not be
    // replaced by the second.
    const auto useSettings = [&](quint16 port, int way, const char* lastIp = "") {
        config(QStringLiteral("[connect]\nway=%1\ntime=5\npercent=10\nport=%2\nstationkey=%3\n"
                              "lastip=%4\n")
                   .arg(way)
                   .arg(port)
                   .arg(QString::fromUtf8(key), QLatin1String(lastIp))
                   .toUtf8());
    };
    useSettings(secondPort, 0);
    // From here the role code reports through these two flags, which the checks below read.
    InitGlobalParamForConnct(&g_clientConnected, &g_serverRunning);
    auto sheet = open();
    CDlgConnect* page = sheet->ConnectPage();
    clickTab(*sheet, 1);
    QSignalSpy applied(page, &CDlgConnect::roleApplied);
    const auto choose = [&](int radio) { QTest::mouseClick(button(page, radio), Qt::LeftButton); };
    const auto apply = [&] {
        // Counted before the click, so that a signal of an earlier step is not taken for this one.
        const int before = int(applied.size());
        QTest::mouseClick(button(page, 1060), Qt::LeftButton);
        // Looked at right after the click, before events are handled again: the button stays off
        // until the role is settled, which prevents a second start meanwhile.
        EXPECT_FALSE(button(page, 1060)->isEnabled()) << "waits for the role";
        EXPECT_TRUE(waitFor([&] { return applied.size() > before; }, 15000));
        EXPECT_TRUE(button(page, 1060)->isEnabled());
    };
    // Reads the file anew at each call; -1 would mean that the key is missing.
    const auto way = [&] { return ini().readInt(u"connect", u"way", -1); };

    // Client of the second station, its address typed into the box.
    choose(1055);
    EXPECT_EQ(addressText(page), QStringLiteral("..."));
    // Types 127, 0, 0 and 1 into the four fields, the loopback address on which the second station
    // listens.
    for (int i = 0; i < 4; ++i)
        QTest::keyClicks(page->AddressControl()->Field(i), i == 0 ? "127" : i == 3 ? "1" : "0");
    apply();
    EXPECT_EQ(g_clientConnected, 1);
    EXPECT_EQ(way(), 1);
    // The address is stored once the connection has been made.
    EXPECT_EQ(ini().readString(u"connect", u"lastip"), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(boxes->shown.isEmpty());

    // This station's server cannot take the port the second station holds.
    choose(1056);
    // The settings still name the second station's port, which it holds, so listening fails. The
    // station falls back to standalone, not to the client role it had.
    apply();
    EXPECT_EQ(boxTexts(), QStringList{lan(72)});
    EXPECT_EQ(g_serverRunning, 0);
    EXPECT_EQ(way(), 0);
    EXPECT_EQ(checkedOf(page, {1054, 1055, 1056}), 1054) << "the radios show the role in force";

    // On a free port it runs.
    const quint16 own = freePort();
    // Rewritten while the window stays open. The server could not start on the old port, so this
    // also shows that the port is read when the role is applied.
    useSettings(own, 0);
    choose(1056);
    apply();
    EXPECT_EQ(g_serverRunning, 1);
    EXPECT_EQ(way(), 2);
    // As a server the box shows this station's own address and cannot be edited.
    EXPECT_EQ(addressText(page), localAddress());
    EXPECT_FALSE(page->AddressControl()->isEnabled());

    // A server that does not answer: told, and the server stays the role in force.
    second.stop();
    // Points the client role at the port just given up, while this station's server goes on
    // listening on its own.
    useSettings(secondPort, 2, "127.0.0.1");
    choose(1055);
    EXPECT_EQ(addressText(page), QStringLiteral("127.0.0.1")) << "the last server's address";
    boxes->shown.clear();
    apply();
    EXPECT_EQ(boxTexts(), QStringList{kUnreachable});
    // The failed try stores way 0, while the radios, the address box and the flag go on showing
    // the server that is still running.
    EXPECT_EQ(way(), 0);
    EXPECT_EQ(checkedOf(page, {1054, 1055, 1056}), 1056);
    EXPECT_EQ(addressText(page), localAddress());
    EXPECT_FALSE(page->AddressControl()->isEnabled());
    EXPECT_EQ(g_serverRunning, 1);

    // Standalone stops the server.
    useSettings(own, 2);
    choose(1054);
    // Standalone takes effect with the click on the radio, without the apply button, so the wait
    // is for the task and not for the signal.
    EXPECT_TRUE(waitFor([&] { return !page->RoleTask().busy() && g_serverRunning == 0; }));
    EXPECT_EQ(way(), 0);
    EXPECT_EQ(ConnectServer("127.0.0.1"), 0) << "nothing listens on this station's port";
    // Takes the flags back, so the role code no longer writes to them after this test.
    InitGlobalParamForConnct(nullptr, nullptr);
}

// Four servers fail in four ways, and each has to bring its own text instead of a common one.
TEST_F(SettingsFixture, AClientRoleThatFailsSaysWhy)
{
    // The settings below give no key, so this server's key is not the one this station uses.
    StationServer otherKey(
        "not-this-station's-key", [this] { return disk.filePath(QStringLiteral("second")); },
        [](const ReceivedSignIn&) {});
    ASSERT_TRUE(otherKey.start(QHostAddress::LocalHost, 0));
    // A server of another version greets with its own magic.
    QTcpServer older;
    ASSERT_TRUE(older.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&older, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = older.nextPendingConnection();
        QByteArray hello(4, '\0');
        // The greeting is a 4-byte big-endian length and then the frame: 1 type byte, 4 bytes of
        // magic and 20 more, so the length is 25 and 29 bytes are sent.
        qToBigEndian<quint32>(1 + 4 + 20, hello.data());
        peer->write(hello + char(1) + "HXS1" + QByteArray(20, 'n'));
    });
    // A server that drops this station before it answers the key, as one does to a station
    // whose answer comes too late.
    QTcpServer dropping;
    ASSERT_TRUE(dropping.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&dropping, &QTcpServer::newConnection, [&] {
        QTcpSocket* peer = dropping.nextPendingConnection();
        QByteArray hello(4, '\0');
        qToBigEndian<quint32>(1 + 4 + 20, hello.data());
        // With the magic "HXS2" the station goes on to send its answer instead of reporting
        // another version.
        peer->write(hello + char(1) + "HXS2" + QByteArray(20, 'n'));
        // The first bytes to arrive are this station's answer; abort() then closes the connection
        // at once, without a reply.
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer] { peer->abort(); });
    });
    const struct {
        const char* what;
        quint16 port;
        QString box;
    } cases[] = {
        {"no server", freePort(), kUnreachable},
        {"another key", otherKey.port(), QStringLiteral("连接失败：本机的站点密钥与服务器不一致")},
        {"another version", older.serverPort(),
         QStringLiteral("连接失败：服务器的软件版本与本机不同")},
        {"dropped before the answer", dropping.serverPort(),
         QStringLiteral("连接失败：服务器连不上或响应太慢，请检查网络")},
    };
    InitGlobalParamForConnct(&g_clientConnected, &g_serverRunning);
    for (const auto& c : cases) {
        // lastip is an address that is never tried here, so the check below shows whether a failed
        // try overwrites it.
        config(QStringLiteral("[connect]\nway=1\ntime=5\npercent=10\nport=%1\nlastip=10.0.0.9\n")
                   .arg(c.port)
                   .toUtf8());
        g_clientConnected = 0;
        boxes->shown.clear();
        auto sheet = open();
        CDlgConnect* page = sheet->ConnectPage();
        clickTab(*sheet, 1);
        QSignalSpy applied(page, &CDlgConnect::roleApplied);
        for (int i = 0; i < 4; ++i) {
            page->AddressControl()->Field(i)->clear();
            QTest::keyClicks(page->AddressControl()->Field(i), i == 0 ? "127" : i == 3 ? "1" : "0");
        }
        // No radio is pressed first: with way=1 the page already opens on the client role.
        QTest::mouseClick(button(page, 1060), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !applied.isEmpty(); }, 15000)) << c.what;
        EXPECT_EQ(boxTexts(), QStringList{c.box}) << c.what;
        // From the page the failed role is not kept.
        EXPECT_EQ(ini().readInt(u"connect", u"way", -1), 0) << c.what;
        EXPECT_EQ(ini().readString(u"connect", u"lastip"), QStringLiteral("10.0.0.9")) << c.what;
        EXPECT_EQ(g_clientConnected, 0) << c.what;
    }
    InitGlobalParamForConnct(nullptr, nullptr);
}

// Three states of the page's hint are shown in turn: server away, a sign-in that cannot be sent,
// and one that cannot be kept. None of them may open a box.
TEST_F(SettingsFixture, TheConnectionPageTellsOfSignInsWaitingForTheServer)
{
    // Nobody listens on this port, so the server counts as away for the whole test.
    config(QStringLiteral("[connect]\nway=1\ntime=5\npercent=10\nport=%1\nlastip=127.0.0.1\n")
               .arg(freePort())
               .toUtf8());
    InitStoragePath(root());
    // Runs even when an assertion ends the test early. The link is closed before the storage path
    // it works with is cleared.
    const auto cleanUp = qScopeGuard([] {
        CloseStationLink();
        InitStoragePath(QString());
    });
    // The station starts while its server is away: it stays its client.
    ASSERT_TRUE(ApplyStationRole(nullptr, kWayClient));
    EXPECT_EQ(g_clientConnected, 1);
    EXPECT_EQ(ini().readInt(u"connect", u"way", -1), 1);
    // Opens a new window at each call, because the page takes its hint when it opens.
    const auto hint = [&] {
        auto sheet = open();
        return text(sheet->ConnectPage(), 1057);
    };
    EXPECT_EQ(hint(),
              QStringLiteral("服务器暂时连不上：签到照片已保存在本机，服务器恢复后自动发送"));
    EXPECT_TRUE(boxes->shown.isEmpty());

    // A sign-in whose picture in the storage tree is a link, which the station never makes.
    const QString day = root() + QStringLiteral("Storage/2026-3-7");
    QDir().mkpath(day + QStringLiteral("/WithTemplate"));
    testsupport::writeFile(root() + QStringLiteral("elsewhere.jpg"), "picture");
    ASSERT_TRUE(QFile::link(root() + QStringLiteral("elsewhere.jpg"),
                            day + QStringLiteral("/WithTemplate/9-0-6.jpg")));
    // There is no voice note, and the call returns 1 although the picture will never go out; the
    // failure shows only in the hint.
    EXPECT_EQ(OnSendFile(day + QStringLiteral("/WithTemplate/9-0-6.jpg"), QString(),
                         day + QStringLiteral("/NoTemplate/9-0-6.jpg")),
              1);
    // The hint changes some time after the call, so the page is opened again and again until it
    // tells of the one sign-in.
    EXPECT_TRUE(waitFor([&] {
        return hint() == QStringLiteral("1份签到的文件无法发送（存储文件夹内的链接或无法读取），"
                                        "已留在待发送文件夹，请检查存储盘");
    })) << hint().toStdString();
    EXPECT_TRUE(boxes->shown.isEmpty());

    // A sign-in that cannot be kept on disk: the outbox's place is taken by a file.
    QDir(root() + QStringLiteral("Outbox")).removeRecursively();
    ASSERT_TRUE(testsupport::writeFile(root() + QStringLiteral("Outbox"), "in the way"));
    // Plain files this time, so the blocked outbox is the only thing in the way of this sign-in.
    for (const char* kind : {"WithTemplate", "NoTemplate"}) {
        QDir().mkpath(day + u'/' + QLatin1String(kind));
        testsupport::writeFile(day + u'/' + QLatin1String(kind) + QStringLiteral("/9-0-7.jpg"),
                               "picture");
    }
    // The call again returns 1, though the sign-in could not be put on disk.
    EXPECT_EQ(OnSendFile(day + QStringLiteral("/WithTemplate/9-0-7.jpg"), QString(),
                         day + QStringLiteral("/NoTemplate/9-0-7.jpg")),
              1);
    // This warning takes the place of the one about the link, and its count of 1 covers only the
    // sign-in that could not be saved.
    EXPECT_EQ(hint(), QStringLiteral("1份签到未能存入待发送文件夹，请检查存储盘，关闭软件会丢失"));
    EXPECT_TRUE(boxes->shown.isEmpty());
}
