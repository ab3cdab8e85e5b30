/*
 * Keeps the upload settings in process-wide globals and runs one shared FTP session. Loading only
 * fills the globals; callers pass the connection details to FtpConnect themselves. Connecting,
 * sending and closing take the same mutex, so each waits for a running transfer, while the cancel
 * flag stays outside it.
 */
#include "FtpSettings.h"

#include "CIni.h"
#include "Settings.h"

#include "FtpClient.h"

#include <mutex>

QString g_ftpServer;
int g_ftpPort = 0;
QString g_ftpUser;
QString g_ftpPassword;
std::atomic<bool> g_ftpEnabled{false};
QString g_ftpRemoteFolder;
QString g_qrPrefix;
QString g_qrSuffix;
QString g_settingsPath;

void LoadFtpSettings()
{
    if (g_settingsPath.isEmpty())
        return;
    using namespace settings;
    const CIni ini(g_settingsPath);
    g_ftpServer = ini.GetSValue(section::kFtpSetting, key::kFtpUrl);
    g_ftpUser = ini.GetSValue(section::kCredentials, key::kUser);
    g_ftpPassword = ini.GetSValue(section::kCredentials, key::kPassword);
    // The second key is read only when the first gives an empty password.
    if (g_ftpPassword.isEmpty()) {
        g_ftpPassword = ini.File().readString(section::kCredentials, key::kFallbackPassword,
                                              defaults::kFtpFallbackPassword);
    }
    // Only the value 1 enables uploads; other numbers count as off.
    g_ftpEnabled = ini.GetIValue(section::kAdditional, key::kEnableFtp) == 1;
    g_ftpRemoteFolder = ini.GetSValue(section::kAdditional, key::kRemoteFolder);
    g_qrSuffix = ini.GetSValue(section::kAdditional, key::kUrlBackSide);
    g_qrPrefix = ini.GetSValue(section::kAdditional, key::kUrlFrontSide);
    g_ftpPort = ini.GetIValue(section::kFtpSetting, key::kPort);
}

namespace {
std::mutex g_ftpMutex;
std::atomic<bool> g_ftpCancel{false};

// Call this only with g_ftpMutex held, since it hands out the shared client without locking. The
// client is created on first use, and the flag it points to lasts as long as the process.
platform::FtpClient& session()
{
    static platform::FtpClient client;
    client.setCancelFlag(&g_ftpCancel);
    return client;
}
} // namespace

int FtpConnect(const QString& server, const QString& user, const QString& password, int port)
{
    // Returns before the lock, so an empty server name leaves an open session as it is.
    if (server.isEmpty())
        return 0;
    const std::lock_guard lock(g_ftpMutex);
    return session().open(server, user, password, port) ? 1 : 0;
}

int FtpPutFile(const QString& remote, const QString& local, QString& error)
{
    const std::lock_guard lock(g_ftpMutex);
    using Result = platform::FtpClient::PutResult;
    platform::FtpClient& ftp = session();
    switch (ftp.putFile(remote, local)) {
    case Result::Ok:
        return 1;
    case Result::ConnectionLost:
    case Result::NotConnected:
        // A session that an earlier reconnect could not open again is a dropped connection
        // too: the caller reconnects.
        error = kFtpResetText;
        break;
    case Result::ServerRefused:
        // Read under the same lock as the transfer, so another thread's call cannot replace the
        // reply first.
        error = ftp.lastResponse();
        break;
    case Result::Failed:
        break;
    }
    return 0;
}

void FtpClose()
{
    // This waits for a running transfer, so a quick shutdown sets the cancel flag before closing.
    const std::lock_guard lock(g_ftpMutex);
    session().close();
}

void FtpCancelTransfers(bool cancel)
{
    // Takes no lock on purpose: FtpPutFile holds the mutex throughout a transfer, and waiting for
    // it here would defeat the cancel. The flag stays set until a call with false.
    g_ftpCancel = cancel;
}
