#pragma once

#include <QString>

namespace platform {

// The suite's private folder for sockets and lock files: "suite" in $XDG_RUNTIME_DIR
// (else in /tmp/runtime-<uid>), created with mode 0700 and owned by this user. Empty when no
// such folder can be had safely (another owner, wider permissions that cannot be fixed).
QString runtimeDir();

// Gives the process a runtime folder when the session has none ($XDG_RUNTIME_DIR set to
// /tmp/runtime-<uid>, made private), so every program of the suite and Qt agree on it.
// Call first in main, before other threads start.
void prepareRuntimeEnvironment();

} // namespace platform
