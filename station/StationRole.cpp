#include "StationRole.h"

#include "CIni.h"
#include "Settings.h"
#include "StationNetwork.h"

std::atomic<int> g_clientConnected{0};
std::atomic<int> g_serverRunning{0};

void ApplyStationRole(const char* address, int way)
{
    using namespace settings;
    CIni ini(kConfigFile);
    if (way == kWayClient) {
        const QString text = address ? QString::fromUtf8(address)
                                     : QString(ini.GetSValue(section::kConnect, key::kLastIp));
        if (ConnectServer(text.toUtf8().constData())) {
            StopServer(); // a client station runs no server
            g_serverRunning = 0;
            g_clientConnected = 1;
            ini.WriteValue(section::kConnect, key::kLastIp, text);
            ini.WriteValue(section::kConnect, key::kWay, kWayClient);
        } else {
            ini.WriteValue(section::kConnect, key::kWay, kWayStandalone);
        }
    } else if (way == kWayServer) {
        if (StartServer()) {
            g_serverRunning = 1;
            ini.WriteValue(section::kConnect, key::kWay, kWayServer);
        } else {
            g_serverRunning = 0;
            ini.WriteValue(section::kConnect, key::kWay, kWayStandalone);
        }
    } else if (way == kWayStandalone) {
        StopServer();
        g_serverRunning = 0;
    }
}
