/*
 * Runs the station's role switch, ApplyStationRole, through a table of cases with real TCP ports.
 * Every case writes a fresh Bin/config.ini, presets the two global flags, makes the call and
 * compares the flags and the settings on disk with its row. The server is not reset between the
 * rows, so their order matters: a client row connects or fails according to what the rows above it
 * left running.
 */
#include "StationRole.h"
#include "CIni.h"
#include "StationNetwork.h"
#include "TestSupport.h"

#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(StationRole, FlagAndSettingsTable)
{
    QTemporaryDir dir;
    const QString oldCwd = QDir::currentPath();
    QDir().mkpath(dir.path() + QStringLiteral("/Bin"));
    QTcpServer blocker; // holds a port so that one server start fails
    ASSERT_TRUE(blocker.listen(QHostAddress::AnyIPv4, 0));
    quint16 freePort = 0;
    {
        // The probe learns a free port from the system and gives it back when this block ends, so
        // that the server cases can bind it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
        freePort = probe.serverPort();
    }
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    InitGlobalParamForConnct(&g_clientConnected, &g_serverRunning);

    const struct {
        const char* what;
        int port;
        const char* address;
        int way;
        int clientBefore, serverBefore;
        int clientAfter, serverAfter;
        int wayWritten; // -1: left as it was
        QString lastIp;
    } cases[] = {
        {"client, no server", freePort, "127.0.0.1", 1, 0, 0, 0, 0, 0, "10.0.0.9"},
        {"server, port taken", blocker.serverPort(), nullptr, 2, 1, 1, 1, 0, 0, "10.0.0.9"},
        {"server", freePort, nullptr, 2, 0, 0, 0, 1, 2, "10.0.0.9"},
        {"client of the last address", freePort, nullptr, 1, 0, 1, 1, 0, 1, "127.0.0.1"},
        {"server again", freePort, nullptr, 2, 1, 0, 1, 1, 2, "127.0.0.1"},
        {"client, bad address", freePort, "300.1.1.1", 1, 0, 1, 0, 1, 0, "127.0.0.1"},
        {"other way", freePort, nullptr, 7, 1, 1, 1, 1, 5, "127.0.0.1"},
        {"standalone stops the server", freePort, nullptr, 0, 1, 1, 1, 0, 5, "127.0.0.1"},
        // The start-up: a client whose server is away stays its client.
        {"client at start-up, no server", freePort, nullptr, 1, 0, 0, 1, 0, 5, "127.0.0.1"},
        {"client at start-up, no address", freePort, nullptr, 1, 0, 0, 0, 0, 0, "300.1.1.1"},
    };
    for (const auto& c : cases) {
        // The preset way=5 is a value that no row passes, so finding 5 afterwards shows that the
        // call left the setting alone.
        testsupport::writeFile(QStringLiteral("Bin/config.ini"),
                               QStringLiteral("[connect]\nway=5\nport=%1\nlastip=%2\n")
                                   .arg(c.port)
                                   .arg(c.lastIp)
                                   .toUtf8());
        g_clientConnected = c.clientBefore;
        g_serverRunning = c.serverBefore;
        ApplyStationRole(c.address, c.way);
        EXPECT_EQ(g_clientConnected, c.clientAfter) << c.what;
        EXPECT_EQ(g_serverRunning, c.serverAfter) << c.what;
        const CIni ini(QStringLiteral("Bin/config.ini"));
        EXPECT_EQ(ini.GetIValue(QStringLiteral("connect"), QStringLiteral("way")),
                  c.wayWritten == -1 ? 5 : c.wayWritten)
            << c.what;
        EXPECT_EQ(QString(ini.GetSValue(QStringLiteral("connect"), QStringLiteral("lastip"))),
                  c.lastIp)
            << c.what;
    }
    // The server really stopped.
    EXPECT_EQ(ConnectServer("127.0.0.1"), 0);
    // Server and link are shut before the flag pointers are withdrawn, and the old folder is
    // current again before the temporary one is deleted at the end of the scope.
    StopServer();
    CloseStationLink();
    InitGlobalParamForConnct(nullptr, nullptr);
    QDir::setCurrent(oldCwd);
}
