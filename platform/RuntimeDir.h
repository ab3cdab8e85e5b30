#pragma once

#include <QString>

namespace platform {

// The suite's private folder for sockets and lock files: "suite" in $XDG_RUNTIME_DIR
// (else /tmp/suite-<uid>), created with mode 0700 and owned by this user. Empty when no
// such folder can be had safely (another owner, wider permissions that cannot be fixed).
QString runtimeDir();

} // namespace platform
