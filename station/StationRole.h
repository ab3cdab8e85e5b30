#pragma once

#include "StationNetwork.h"

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <optional>
#include <thread>

// The station's role flags, both 0 at start: a client of a server station (connected, or
// keeping its sign-ins until the server is back), and this station's server running.
extern std::atomic<int> g_clientConnected;
extern std::atomic<int> g_serverRunning;

enum StationWay { kWayStandalone = 0, kWayClient = 1, kWayServer = 2 };

// Applies a role: 1 connects to `address`, 2 starts the server, 0 stops a running server.
// Its effects are the two flags and [connect] way and lastip; nothing is shown. True when
// the role is in force afterwards, else `why` (when given) says why a client failed.
// With no address the start-up restores the stored role: a client of [connect] lastip keeps
// its role and address when that server cannot be reached (WaitForServer: its sign-ins wait
// until it is back), and says so in the log. With an address (the connection page) a
// failed connect writes [connect] way = 0 and leaves the flags. Blocks for a few seconds at
// most; any thread.
bool ApplyStationRole(const char* address, int way, ServerFailure* why = nullptr);

// The role the flags say is in force: server, else client, else standalone.
int StationRoleInForce();

// Applies a role on a worker thread, one at a time, so the window stays responsive while a
// server is asked or started. The result arrives as `finished`, emitted on the worker thread
// (a receiver on the GUI thread gets it queued). The destructor waits for the worker.
class StationRoleTask : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~StationRoleTask() override;

    // False while an earlier role is still being applied.
    bool start(std::optional<QByteArray> address, int way);
    bool busy() const { return m_busy; }
    // Waits until the worker is done.
    void wait();

    // Why the last client role failed.
    ServerFailure failure() const { return m_failure; }

signals:
    void finished(int way, bool applied);

private:
    std::thread m_thread;
    std::atomic<bool> m_busy{false};
    std::atomic<ServerFailure> m_failure{ServerFailure::None};
};
