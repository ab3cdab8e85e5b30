#include "FtpSettings.h"

#include "CIni.h"
#include "Settings.h"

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
    if (g_ftpPassword.isEmpty()) {
        g_ftpPassword = ini.File().readString(section::kCredentials, key::kFallbackPassword,
                                              defaults::kFtpFallbackPassword);
    }
    g_ftpEnabled = ini.GetIValue(section::kAdditional, key::kEnableFtp) == 1;
    g_ftpRemoteFolder = ini.GetSValue(section::kAdditional, key::kRemoteFolder);
    g_qrSuffix = ini.GetSValue(section::kAdditional, key::kUrlBackSide);
    g_qrPrefix = ini.GetSValue(section::kAdditional, key::kUrlFrontSide);
    g_ftpPort = ini.GetIValue(section::kFtpSetting, key::kPort);
}

// The FTP session itself comes with the upload; until then no connection can be made.
int FtpConnect(const QString& server, const QString&, const QString&, int)
{
    if (server.isEmpty())
        return 0;
    FtpClose();
    return 0;
}

void FtpClose() {}
