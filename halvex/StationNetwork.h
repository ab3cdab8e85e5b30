#pragma once

// The service between stations. It is not available yet: connecting and starting the server
// report failure, so a station keeps the standalone role.

#include <atomic>

class QWidget;

// The window that receives the station's commands (remote command, show the signing window,
// next template).
void SetMainWnd(QWidget* window);
QWidget* GetMainWnd();
// The station's client-connected and server-running flags, which the service sets.
void InitGlobalParamForConnct(std::atomic<int>* clientConnected, std::atomic<int>* serverRunning);

// Nonzero when connected to the server station at `address` (dotted IPv4).
int ConnectServer(const char* address);
// Nonzero when this station's server runs.
int StartServer();
