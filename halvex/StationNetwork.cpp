/*
 * Links this station to others: as a server it receives sign-ins and shows them, as a client it
 * keeps its own in an outbox that sends them to one server address. ConnectServer() or
 * WaitForServer() sets that address, without which KeepForServer() keeps nothing; a kept sign-in
 * is then released with SendKept() or discarded with DropKept(). The server and outbox threads
 * call back into this code and take g_mutex, so StopServer() and CloseStationLink() end them with
 * the mutex released. Separately, the main window's endpoint turns messages from other programs
 * into Qt events.
 */
#include "StationNetwork.h"

#include "CIni.h"
#include "Display.h"
#include "Ipc.h"
#include "Log.h"
#include "Notify.h"
#include "PhotoSettings.h"
#include "StationOutbox.h"
#include "StationService.h"
#include "Storage.h"
#include "WindowMessage.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <mutex>
#include <optional>

namespace {
QPointer<QWidget> g_mainWnd;
std::unique_ptr<platform::ipc::Endpoint> g_mainWndEndpoint;
std::atomic<int>* g_clientFlag = nullptr;
std::atomic<int>* g_serverFlag = nullptr;

// Guards the server, the address to send to, both callbacks and the outbox; g_serverUnreachable is
// atomic because the outbox reports to it without this lock.
std::mutex g_mutex;
std::unique_ptr<StationServer> g_server;
QHostAddress g_serverAddress;                 // the server this client station sends to
std::atomic<bool> g_serverUnreachable{false}; // the last contact with it failed
std::function<QString()> g_dayFolder;
std::function<void(const QString&)> g_notify;
std::unique_ptr<StationOutbox> g_outbox; // after what its thread uses

const QString kConfigFile = QStringLiteral("Bin/config.ini");
const QString kConnect = QStringLiteral("connect");

quint16 stationPort()
{
    const CIni ini(kConfigFile);
    const int port = ini.File().readInt(kConnect, kStationPortKey, kDefaultStationPort);
    // 0, negative values and anything above 65535, such as 70000, fall back to the default port.
    return port > 0 && port <= 65535 ? static_cast<quint16>(port) : kDefaultStationPort;
}

QByteArray stationKey()
{
    const CIni ini(kConfigFile);
    QString key = ini.File().readString(kConnect, kStationKeyKey, kDefaultStationKey);
    if (key.isEmpty())
        key = kDefaultStationKey;
    platform::log::addSecret(key);
    return key.toUtf8();
}

// Where the connected server is now, for the outbox's thread.
std::optional<StationOutbox::Target> sendTarget()
{
    QHostAddress host;
    {
        const std::lock_guard lock(g_mutex);
        host = g_serverAddress;
    }
    if (host.isNull())
        return std::nullopt;
    return StationOutbox::Target{host, stationPort(), stationKey()};
}

// The outbox of the storage root in use, made when first needed; one of another root goes to
// `replaced`, to be ended outside the lock (its thread takes it). Under g_mutex.
StationOutbox& outboxLocked(std::unique_ptr<StationOutbox>& replaced)
{
    const QString root = GetStoragePath();
    const QString folder = root.isEmpty() ? QString() : root + QStringLiteral("Outbox");
    if (!g_outbox || g_outbox->folder() != folder) {
        // Ending the old outbox here would join a thread that may be waiting for g_mutex in
        // sendTarget(), a deadlock.
        replaced = std::move(g_outbox);
        g_outbox = std::make_unique<StationOutbox>(
            folder, &sendTarget, [](bool handedOver) { g_serverUnreachable = !handedOver; });
    }
    return *g_outbox;
}

QString defaultDayFolder()
{
    const QString root = GetStoragePath();
    if (root.isEmpty())
        return {};
    const CIni ini(kConfigFile);
    if (ini.GetIValue(QStringLiteral("config"), QStringLiteral("saveonefolder")) == 1)
        return root + QStringLiteral("Storage");
    const QDate d = QDate::currentDate();
    // Month and day are not padded: 5 March ends in -3-5.
    return root + QStringLiteral("Storage/%1-%2-%3").arg(d.year()).arg(d.month()).arg(d.day());
}

QString receiveDayFolder()
{
    std::function<QString()> rule;
    {
        const std::lock_guard lock(g_mutex);
        // Copied so that the rule runs without the lock and may itself call functions that take
        // g_mutex.
        rule = g_dayFolder;
    }
    return rule ? rule() : defaultDayFolder();
}

// The received sign-in goes to the display program like a save of this station.
void showReceived(const ReceivedSignIn& signIn)
{
    QString path;
    // Type 2 prefers the leaf, and only for other types does the plain-photo switch choose the
    // photo. When the preferred file is missing, the picture is used, then the photo.
    if (GetDisPlayType() == 2)
        path = signIn.leaf;
    else if (IsSendNoTemplate())
        path = signIn.photo;
    if (path.isEmpty())
        path = signIn.picture.isEmpty() ? signIn.photo : signIn.picture;
    if (path.isEmpty())
        return;
    std::function<void(const QString&)> notify;
    {
        const std::lock_guard lock(g_mutex);
        notify = g_notify;
    }
    if (notify)
        notify(path);
    else
        NotifyFileReceive(path);
}
} // namespace

void SetMainWnd(QWidget* window)
{
    // The old endpoint ends first, so it no longer holds its name when the new window has the same
    // title.
    g_mainWndEndpoint.reset();
    g_mainWnd = window;
    if (!window)
        return;
    auto endpoint = std::make_unique<platform::ipc::Endpoint>();
    // Only these three; copy data and activation requests find no handler.
    endpoint->setMessageHandler([](quint32 message, qint64 wParam, qint64 lParam) {
        if (message != WM_SHOW_SIGN_WINDOW && message != WM_NEXT_TEMPLATE &&
            message != WM_REMOTE_COMMAND)
            return;
        // Posted rather than handled here: the window gets the event from its event loop, and Qt
        // deletes it. The QPointer is null once the window is gone.
        if (g_mainWnd)
            QCoreApplication::postEvent(g_mainWnd, new WindowMessageEvent(message, wParam, lParam));
    });
    if (!endpoint->listen(window->windowTitle())) {
        qWarning("station: the window \"%s\" cannot be reached by other programs (its name is "
                 "taken or the runtime folder is missing)",
                 qUtf8Printable(window->windowTitle()));
        return;
    }
    // The endpoint is the connection's context, so replacing it in SetMainWnd() drops the
    // connection, and the end of the old window cannot close the new endpoint.
    QObject::connect(window, &QObject::destroyed, endpoint.get(), [] {
        if (!g_mainWndEndpoint)
            return;
        g_mainWndEndpoint->close();
        // Not deleted inside its own connection.
        g_mainWndEndpoint.release()->deleteLater();
    });
    g_mainWndEndpoint = std::move(endpoint);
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

int ConnectServer(const char* address, ServerFailure* why)
{
    // Set up front, so a null, malformed or non-IPv4 address is reported as Unreachable as well.
    if (why)
        *why = ServerFailure::Unreachable;
    QHostAddress host;
    if (!address || !host.setAddress(QString::fromUtf8(address)) ||
        host.protocol() != QAbstractSocket::IPv4Protocol)
        return 0;
    const StationClient client(stationKey());
    const quint16 port = stationPort();
    QString error;
    StationClient::Failure failure = StationClient::Failure::Unreachable;
    // Checked before the lock is taken, so other calls do not wait for the network. A failure
    // returns with the former server address still in use.
    if (!client.check(host, port, StationClient::kConnectMs, &error, &failure)) {
        qWarning("station service: the server station %s:%d cannot be reached: %s", address,
                 int(port), qUtf8Printable(error));
        if (why && failure == StationClient::Failure::KeyRefused)
            *why = ServerFailure::KeyRefused;
        else if (why && failure == StationClient::Failure::OtherVersion)
            *why = ServerFailure::OtherVersion;
        else if (why && failure == StationClient::Failure::TooSlow)
            *why = ServerFailure::TooSlow;
        return 0;
    }
    if (why)
        *why = ServerFailure::None;
    // Declared before the lock guard so that it is destroyed after it: a replaced outbox joins its
    // thread with g_mutex already released.
    std::unique_ptr<StationOutbox> replaced;
    const std::lock_guard lock(g_mutex);
    g_serverAddress = host;
    g_serverUnreachable = false;
    outboxLocked(replaced).wake();
    return 1;
}

// Takes the address without contacting it, so 1 means only that it is a valid IPv4 address. The
// link counts as unreachable until the outbox reports a handover or ConnectServer() succeeds.
int WaitForServer(const char* address)
{
    QHostAddress host;
    if (!address || !host.setAddress(QString::fromUtf8(address)) ||
        host.protocol() != QAbstractSocket::IPv4Protocol)
        return 0;
    std::unique_ptr<StationOutbox> replaced;
    const std::lock_guard lock(g_mutex);
    g_serverAddress = host;
    g_serverUnreachable = true;
    outboxLocked(replaced).wake();
    return 1;
}

ServerLinkState GetServerLinkState()
{
    ServerLinkState state;
    const std::lock_guard lock(g_mutex);
    state.client = !g_serverAddress.isNull();
    state.unreachable = state.client && g_serverUnreachable;
    if (g_outbox) {
        state.waiting = g_outbox->waiting();
        state.inMemoryOnly = g_outbox->inMemoryOnly();
        state.refused = g_outbox->refused();
    }
    return state;
}

int StartServer()
{
    const std::lock_guard lock(g_mutex);
    // A repeated call keeps the running server; port and key are read only when a new one is made,
    // so changed settings need a StopServer() first.
    if (g_server && g_server->isRunning())
        return 1;
    const QString root = GetStoragePath();
    auto server = std::make_unique<StationServer>(
        stationKey(), &receiveDayFolder, &showReceived,
        root.isEmpty() ? QString() : root + QStringLiteral("ReceivedSignIns.ids"));
    if (!server->start(QHostAddress::AnyIPv4, stationPort()))
        return 0;
    g_server = std::move(server);
    return 1;
}

void StopServer()
{
    std::unique_ptr<StationServer> server;
    {
        const std::lock_guard lock(g_mutex);
        server = std::move(g_server);
    }
    server.reset(); // stops and joins outside the lock: its threads may take it
    if (g_serverFlag)
        *g_serverFlag = 0;
}

namespace {

SignInFiles signInFiles(const QString& picture, const QString& voice, const QString& photo)
{
    using station_protocol::Kind;
    // The parent folder decides the kind, ignoring case: a picture in "leaf" goes as Kind::Leaf,
    // one in "Day" as Kind::WithTemplate.
    const bool leaf = QFileInfo(picture).dir().dirName().compare(QStringLiteral("Leaf"),
                                                                 Qt::CaseInsensitive) == 0;
    SignInFiles files{{leaf ? Kind::Leaf : Kind::WithTemplate, picture}};
    if (!voice.isEmpty())
        files.emplace_back(Kind::Audio, voice);
    files.emplace_back(Kind::NoTemplate, photo);
    return files;
}

} // namespace

int OnSendFile(const QString& picture, const QString& voice, const QString& photo)
{
    // An empty ticket, as without a server address, makes SendKept() do nothing and the result 0;
    // 1 means the sign-in was kept, not that the server has it.
    const QByteArray ticket = KeepForServer(picture, voice, photo);
    SendKept(ticket);
    return ticket.isEmpty() ? 0 : 1;
}

QByteArray KeepForServer(const QString& picture, const QString& voice, const QString& photo)
{
    std::unique_ptr<StationOutbox> replaced;
    const std::lock_guard lock(g_mutex);
    if (g_serverAddress.isNull())
        return {};
    return outboxLocked(replaced).keep(signInFiles(picture, voice, photo));
}

void SendKept(const QByteArray& ticket)
{
    const std::lock_guard lock(g_mutex);
    if (g_outbox && !ticket.isEmpty())
        g_outbox->send(ticket);
}

void DropKept(const QByteArray& ticket)
{
    const std::lock_guard lock(g_mutex);
    if (g_outbox && !ticket.isEmpty())
        g_outbox->discard(ticket);
}

// The server address stays set, so a later KeepForServer() makes a new outbox.
void CloseStationLink()
{
    std::unique_ptr<StationOutbox> outbox;
    {
        const std::lock_guard lock(g_mutex);
        outbox = std::move(g_outbox);
    }
    outbox.reset(); // joins outside the lock: its thread takes it
}

void GetLocalIPAddress(unsigned& first, unsigned& second, unsigned& third, unsigned& fourth)
{
    // Loopback is the answer when no other IPv4 address is found: 0x7F000001 splits into 127, 0, 0
    // and 1. With several candidates the first in Qt's list wins.
    quint32 ip = QHostAddress(QHostAddress::LocalHost).toIPv4Address();
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
            ip = a.toIPv4Address();
            break;
        }
    }
    first = (ip >> 24) & 0xFF;
    second = (ip >> 16) & 0xFF;
    third = (ip >> 8) & 0xFF;
    fourth = ip & 0xFF;
}

// An empty function brings back defaultDayFolder().
void SetReceiveDayFolder(std::function<QString()> dayFolder)
{
    const std::lock_guard lock(g_mutex);
    g_dayFolder = std::move(dayFolder);
}

// Replaces NotifyFileReceive() for received sign-ins. The function can be called on a server
// thread and runs without g_mutex; an empty one restores the default.
void SetFileReceiveNotifier(std::function<void(const QString& path)> notify)
{
    const std::lock_guard lock(g_mutex);
    g_notify = std::move(notify);
}
