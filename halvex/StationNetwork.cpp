#include "StationNetwork.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> g_mainWnd;
std::atomic<int>* g_clientFlag = nullptr;
std::atomic<int>* g_serverFlag = nullptr;
} // namespace

void SetMainWnd(QWidget* window)
{
    g_mainWnd = window;
}

QWidget* GetMainWnd()
{
    return g_mainWnd;
}

void InitGlobalParamForConnct(std::atomic<int>* clientConnected, std::atomic<int>* serverRunning)
{
    g_clientFlag = clientConnected;
    g_serverFlag = serverRunning;
}


int ConnectServer(const char*)
{
    return 0;
}

int StartServer()
{
    return 0;
}
