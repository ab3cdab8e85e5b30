#pragma once

#include <QString>

namespace platform {

// Starting a program with the user's session, keyed by a name: an XDG autostart entry
// "<name>.desktop" in $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).
bool enableAutoStart(const QString& executablePath, const QString& name);
void disableAutoStart(const QString& name);
bool isAutoStartEnabled(const QString& name);

} // namespace platform
