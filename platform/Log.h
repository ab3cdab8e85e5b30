#pragma once

#include <QString>

namespace platform::log {

// Each program keeps one log file of its own in the user's state folder, so an autostarted
// kiosk that discards standard error still leaves a trace an operator can read.

// Largest size of a log file; a full one becomes "<file>.1" (replacing the older one).
constexpr qint64 kMaxBytes = 1024 * 1024;

// $XDG_STATE_HOME (else ~/.local/state) + "/Tavrin".
QString folder();
// folder() + "/<program>.log".
QString filePath(const QString& program);

// Installs a Qt message handler that appends info messages, warnings and failures to the
// program's log file (created with mode 0600) and still hands every message on to the
// handler before it. Call first in main. Any thread may log afterwards.
void install(const QString& program);

// Appends an info line to the log file only (not to standard error): what a window told
// the user, for example.
void record(const QString& text);

// A text (a password, a key) that never reaches the log: it is written as "***". Texts
// shorter than kMinSecretChars are too common (a number, a word) to be masked everywhere.
constexpr int kMinSecretChars = 4;
void addSecret(const QString& secret);

} // namespace platform::log
