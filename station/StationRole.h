#pragma once

#include <QByteArray>
#include <QObject>

#include <atomic>
#include <optional>
#include <thread>

// The station's role flags, both 0 at start: connected to a server station as its client,
// and this station's server running.
extern std::atomic<int> g_clientConnected;
extern std::atomic<int> g_serverRunning;

enum StationWay { kWayStandalone = 0, kWayClient = 1, kWayServer = 2 };

// Applies a role: 1 connects to `address` (null: [connect] lastip), 2 starts the server,
// 0 stops a running server.
// Its effects are the two flags and [connect] way and lastip; nothing is shown. True when
// the role is in force afterwards. Blocks for a few seconds at most; any thread.
bool ApplyStationRole(const char* address, int way);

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

signals:
    void finished(int way, bool applied);

private:
    std::thread m_thread;
    std::atomic<bool> m_busy{false};
};
