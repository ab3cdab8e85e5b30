/*
 * Switches the station between client, server and standalone, and runs that switch on a worker
 * thread. ApplyStationRole does the network work first and then updates the two flags and the
 * stored [connect] values; StationRoleInForce derives the role from the flags alone.
 * StationRoleTask calls it from its thread, which is why the flags are atomic.
 */
#include "StationRole.h"

#include "CIni.h"
#include "Settings.h"
#include "StationNetwork.h"

std::atomic<int> g_clientConnected{0};
std::atomic<int> g_serverRunning{0};

bool ApplyStationRole(const char* address, int way, ServerFailure* why)
{
    using namespace settings;
    CIni ini(kConfigFile);
    if (way == kWayClient) {
        const bool restoring = !address;
        const QString text = address ? QString::fromUtf8(address)
                                     : QString(ini.GetSValue(section::kConnect, key::kLastIp));
        // Named so that the bytes outlive both calls that take a pointer into them.
        const QByteArray dotted = text.toUtf8();
        // Connecting comes before StopServer, so a failed attempt leaves a running server alone.
        // The address is stored only after success, which keeps the last working one.
        if (ConnectServer(dotted.constData(), why)) {
            StopServer(); // a client station runs no server
            g_serverRunning = 0;
            g_clientConnected = 1;
            ini.WriteValue(section::kConnect, key::kLastIp, text);
            ini.WriteValue(section::kConnect, key::kWay, kWayClient);
            return true;
        }
        // A client that starts while its server is away (a power cut brings the client up
        // first) stays a client: standalone, no later sign-in would reach the server.
        if (restoring && WaitForServer(dotted.constData())) {
            StopServer();
            g_serverRunning = 0;
            g_clientConnected = 1;
            qWarning("station: the server station %s cannot be reached now; this station stays "
                     "its client and keeps its sign-ins until the server is back",
                     dotted.constData());
            return true;
        }
        ini.WriteValue(section::kConnect, key::kWay, kWayStandalone);
        return false;
    }
    if (way == kWayServer) {
        if (StartServer()) {
            g_serverRunning = 1;
            ini.WriteValue(section::kConnect, key::kWay, kWayServer);
            return true;
        }
        g_serverRunning = 0;
        ini.WriteValue(section::kConnect, key::kWay, kWayStandalone);
        return false;
    }
    if (way == kWayStandalone) {
        StopServer();
        g_serverRunning = 0;
        return true;
    }
    // An unknown way changes neither the flags nor the stored role.
    return false;
}

int StationRoleInForce()
{
    // Asked first, so the server role wins when both flags are set.
    if (g_serverRunning)
        return kWayServer;
    return g_clientConnected ? kWayClient : kWayStandalone;
}

StationRoleTask::~StationRoleTask()
{
    // The worker uses this object, and destroying a joinable std::thread would end the program.
    wait();
}

bool StationRoleTask::start(std::optional<QByteArray> address, int way)
{
    if (m_busy)
        return false;
    // The earlier worker clears m_busy before it emits, so its thread may still need joining
    // before m_thread is assigned again.
    wait();
    m_busy = true;
    // The address is moved into the lambda, so the worker does not depend on the caller's buffer.
    // No address becomes a null pointer, which asks for the stored role.
    m_thread = std::thread([this, address = std::move(address), way] {
        ServerFailure why = ServerFailure::None;
        const bool applied = ApplyStationRole(address ? address->constData() : nullptr, way, &why);
        // Stored before m_busy is cleared and the signal goes out, so a receiver of finished reads
        // this run's reason.
        m_failure = why;
        m_busy = false;
        emit finished(way, applied);
    });
    return true;
}

void StationRoleTask::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
