#include "StationNetwork.h"

int ConnectServer(const char*)
{
    return 0;
}

int StartServer()
{
    return 0;
}
