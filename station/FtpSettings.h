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

// 1 when connected, 0 not; closes any open session first.
int FtpConnect(const QString& server, const QString& user, const QString& password, int port);
// Closes the session; safe when none is open.
void FtpClose();
