#pragma once

// The service between stations. It is not available yet: connecting and starting the server
// report failure, so a station keeps the standalone role.

// Nonzero when connected to the server station at `address` (dotted IPv4).
int ConnectServer(const char* address);
// Nonzero when this station's server runs.
int StartServer();
