#pragma once

#include <memory>

namespace platform {

// The on-screen keyboard a guest types with on a touch screen. GUI thread.
class ScreenKeyboard {
public:
    virtual ~ScreenKeyboard() = default;
    // A keyboard of this user is running.
    virtual bool isRunning() = 0;
    // Starts the keyboard; false when it is not installed or did not start.
    virtual bool start() = 0;
};

// The keyboard program "onboard", found on PATH.
std::unique_ptr<ScreenKeyboard> makeOnboardKeyboard();

} // namespace platform
