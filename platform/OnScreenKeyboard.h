#pragma once

namespace platform {

// The system's on-screen keyboard for touch screens without a keyboard (Debian's "onboard").
// GUI thread.
class OnScreenKeyboard {
public:
    // Starts the keyboard when it is installed and the one started here does not run any
    // more; true when a keyboard started here runs afterwards.
    static bool Show();
    // Ends the keyboard started here, if any.
    static void Hide();
    static bool IsInstalled();
};

} // namespace platform
