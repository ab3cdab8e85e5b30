#pragma once

// The service between stations (StationService.h): a server station stores the sign-ins its
// client stations send. Its settings are in Bin/config.ini: [connect] port (the TCP port,
// default kDefaultStationPort) and [connect] stationkey (the key every station of an
// installation shares, default kDefaultStationKey; change it on every station).

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

inline const QString kStationPortKey = QStringLiteral("port");      // [connect]
inline const QString kStationKeyKey = QStringLiteral("stationkey"); // [connect]
constexpr int kDefaultStationPort = 27030;
inline const QString kDefaultStationKey = QStringLiteral("Halvex-Station");

// The window that receives the station's commands. Programs of this user reach it over IPC
// under the window's title (platform::ipc::postMessage); WM_SHOW_SIGN_WINDOW, WM_NEXT_TEMPLATE
// and WM_REMOTE_COMMAND arrive at the window as a WindowMessageEvent (WindowMessage.h), every
// other message is dropped. Null, or the window's end, closes the route. GUI thread.
void SetMainWnd(QWidget* window);
QWidget* GetMainWnd();
// The station's client-connected and server-running flags, which the service sets.
void InitGlobalParamForConnct(std::atomic<int>* clientConnected, std::atomic<int>* serverRunning);

// Why the server station could not be connected. TooSlow: connected, but the greeting did not
// end in time (a link too slow, a server that went away or dropped this station).
enum class ServerFailure { None, Unreachable, KeyRefused, OtherVersion, TooSlow };

// Nonzero when the server station at `address` (dotted IPv4) answered and knows the key;
// later OnSendFile calls go there, and so do the sign-ins an earlier run left unconfirmed.
// On failure `why` (when given) says why. Blocks for StationClient::kConnectMs plus
// station_protocol::kClientHandshakeMs at most.
int ConnectServer(const char* address, ServerFailure* why = nullptr);
// A client station whose server station cannot be reached now: later sign-ins go to the
// outbox at once, with those an earlier run left, and its thread hands them to `address`
// (dotted IPv4) once that server answers. Zero for an address that is no IPv4 address.
int WaitForServer(const char* address);
// What the operator is told of the hand-over to the server station: whether sign-ins go to a
// server (`client`), whether the last contact with it failed, how many sign-ins wait for it,
// how many of those could not be kept on disk (a crash loses them for the server) and how
// many are kept back because files of theirs in the storage tree cannot be sent.
struct ServerLinkState {
    bool client = false;
    bool unreachable = false;
    int waiting = 0;
    int inMemoryOnly = 0;
    int refused = 0;
};
ServerLinkState GetServerLinkState();
// Nonzero when this station's server runs (already running counts). It remembers the ids
// of the sign-ins it stored in the storage root's "ReceivedSignIns.ids", so a sign-in a
// client sends again is stored once.
int StartServer();
// Stops this station's server, if it runs, and clears the server-running flag.
void StopServer();
// A server shows each received sign-in on its display program like its own saves
// (NotifyFileReceive with the Leaf picture for display type 2, else the photo when
// IsSendNoTemplate, else the picture).
// Hands one sign-in (picture: WithTemplate or Leaf, voice note or "", photo: NoTemplate) to
// the connected or awaited server. It is kept in the storage root's "Outbox" folder until the
// server confirms it, and sent on a thread of the service at once and, after a failure, again
// and again with a growing pause; those of its files that exist in the storage tree when it is
// sent go (StationOutbox). Nonzero when it was taken (0: no server). Returns at once.
int OnSendFile(const QString& picture, const QString& voice, const QString& photo);
// A save's hand-over in two steps, so that no crash loses it for the server: KeepForServer
// before any file of the sign-in is in place (its entry is on disk when it returns), then
// SendKept once the sign-in is saved whole, or DropKept when the save failed. Empty: no
// server to send to.
QByteArray KeepForServer(const QString& picture, const QString& voice, const QString& photo);
void SendKept(const QByteArray& ticket);
void DropKept(const QByteArray& ticket);
// Stops handing sign-ins over (within a connect timeout at most); those not confirmed stay
// in the Outbox folder for the next run. The station calls it when it ends.
void CloseStationLink();
// This station's IPv4 address (the first one that is not loopback; 127.0.0.1 when none).
void GetLocalIPAddress(unsigned& first, unsigned& second, unsigned& third, unsigned& fourth);

// Where a server stores a sign-in received now: the day folder (no trailing "/"). The
// station registers its own rule; without one the storage root's "Storage/Y-M-D" is used
// ("Storage" with [config] saveonefolder = 1).
void SetReceiveDayFolder(std::function<QString()> dayFolder);
// Replaces NotifyFileReceive for received sign-ins (null restores it); called on a service
// thread.
void SetFileReceiveNotifier(std::function<void(const QString& path)> notify);
