#pragma once

#include <QString>

#include <atomic>

// FTP upload settings, loaded once at start-up. Written on the GUI thread before any upload
// thread starts; only g_ftpEnabled changes later (cleared when the start-up connection fails).
extern QString g_ftpServer;
extern int g_ftpPort;
extern QString g_ftpUser;
extern QString g_ftpPassword; // never logged or shown
extern std::atomic<bool> g_ftpEnabled;
extern QString g_ftpRemoteFolder;
extern QString g_qrPrefix;
extern QString g_qrSuffix;
extern QString g_settingsPath;

// Reads the settings from g_settingsPath; reads nothing when it is empty.
void LoadFtpSettings();

// The process-wide FTP session (passive, binary; port 0 = 21). Any thread may call these;
// calls are serialised. Credentials are never logged.

// 1 when connected and logged in, 0 not; closes any open session first.
int FtpConnect(const QString& server, const QString& user, const QString& password, int port);
// Nonzero when the local file was stored under `remote` ("\" taken as "/"). On failure
// `error` becomes kFtpResetText when the server dropped or reset the connection or no session
// is open, the server's reply (at most 256 characters) when it refused, and stays unchanged
// otherwise.
int FtpPutFile(const QString& remote, const QString& local, QString& error);
// Closes the session; safe when none is open.
void FtpClose();
// While set, a running transfer is abandoned (used when the station shuts down).
void FtpCancelTransfers(bool cancel);

inline const QString kFtpResetText = QStringLiteral("服务器响应重置");
