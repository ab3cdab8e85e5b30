#pragma once

#include "ScreenKeyboard.h"

namespace platform::fake {

// Counts the starts; the keyboard runs from the first start until `running` is cleared.
class RecordingScreenKeyboard final : public ScreenKeyboard {
public:
    bool isRunning() override { return running; }
    bool start() override
    {
        ++starts;
        running = true;
        return true;
    }

    int starts = 0;
    bool running = false;
};

} // namespace platform::fake
