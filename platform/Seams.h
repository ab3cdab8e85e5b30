#pragma once

#include "Clock.h"
#include "FilePicker.h"
#include "FolderPicker.h"
#include "MessageBox.h"
#include "Monitors.h"
#include "Random15.h"
#include "ScreenKeyboard.h"

#include <cstdint>
#include <memory>

namespace platform {

// The outside dependencies a test cannot drive directly, chosen once at start-up.
struct Seams {
    std::unique_ptr<MessageBoxService> messageBoxes;
    std::unique_ptr<FolderPicker> folderPicker;
    std::unique_ptr<FilePicker> filePicker;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<Monitors> monitors;
    std::unique_ptr<ScreenKeyboard> screenKeyboard;
    Random15 random;
};

// The process's seams; real ones until installSeamsFromEnvironment or a test replaces them.
Seams& seams();

// Picks each seam from the environment: SUITE_MSGBOX_LOG / SUITE_MSGBOX_ANSWERS,
// SUITE_FOLDER_PICKS (comma-separated answers), SUITE_FILE_PICKS (comma-separated answers, the
// files of one answer separated by "|"), SUITE_CLOCK (yyyy-MM-ddTHH:mm:ss),
// SUITE_SCREENS ("1920x1080,1920x1080"). Call on the GUI thread before other threads start.
void installSeamsFromEnvironment();

// A seed for a draw generator: from the system's entropy source, so starts within the same
// minute draw differently; with a fixed clock (tests, SUITE_CLOCK) the clock's seconds, so a run
// repeats. Any thread.
std::uint32_t drawSeed();

// Shorthand for seams().messageBoxes->show(...).
MsgAnswer messageBox(const MsgBox& box);
// An OK box with the exclamation icon.
MsgAnswer warningBox(QWidget* owner, const QString& caption, const QString& text);

} // namespace platform
