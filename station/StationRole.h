#pragma once

#include <atomic>

// The station's role flags, both 0 at start: connected to a server station as its client,
// and this station's server running.
extern std::atomic<int> g_clientConnected;
extern std::atomic<int> g_serverRunning;

enum StationWay { kWayStandalone = 0, kWayClient = 1, kWayServer = 2 };

// Applies a role: 1 connects to `address` (null: [connect] lastip), 2 starts the server,
// 0 stops a running server.
// Its effects are the two flags and [connect] way and lastip; nothing is shown.
void ApplyStationRole(const char* address, int way);
