#pragma once

#include <vector>

// The station's right-click menu: its fifteen commands in order, their language texts, and
// each item's check mark and state from the windows' state. Plain data; any thread.
namespace menu {

enum Command {
    kReconfigurePrinter = 32778,
    kPictureTips = 32780,
    kAllowDblClkSave = 32782,
    kHotKeyHelp = 32784,
    kToggleTemplateArea = 32790,
    kTimeStamp = 32792,
    kCameraAdjust = 32796,
    kSignOnly = 32798,
    kSaveZone = 32800,
    kDelayPhoto = 32803,
    kManualView = 32805,
    kFtpUpload = 32809,
    kLastPhoto = 32810,
    kStartWindow = 32811,
    kRightMenu = 32812,
};

// What the check marks and states are read from when the menu opens.
struct State {
    bool allowDblClkSave = false; // the overlay's double-click saving
    bool stampTime = true;        // the window's time stamp
    bool signOnly = false;
    bool overlayVisible = true;
    bool photoFrozen = false;     // a save zone is chosen on a frozen picture
    bool autoShow3DFolder = true; // the application's automatic 3D-wall folder
    bool delayPhoto = false;
    bool ftpEnabled = false;    // [Additional] enableFTP in the file
    bool showStart = false;     // [config] showstart in the file
    bool lastPhotoNext = false; // [config] LastPhoto in the file: the next start's mode
    bool maskPopMenu = false;   // the overlay's m_maskPopMenu
};

struct Item {
    int command;
    int textId; // language text
    bool checked;
    bool enabled;
    bool operator==(const Item&) const = default;
};

std::vector<Item> Items(const State& state);

} // namespace menu
