/*
 * Builds the whole menu anew from a snapshot of the state, so the caller must fill a fresh State
 * for each opening.
 */
#include "RightClickMenu.h"

namespace menu {

std::vector<Item> Items(const State& s)
{
    // The columns are command, text, check mark and enabled. Manual view and right menu show the
    // opposite of their flags. Only the save zone can be greyed.
    return {
        {kReconfigurePrinter, 45, false, true},
        {kAllowDblClkSave, 46, s.allowDblClkSave, true},
        {kTimeStamp, 47, s.stampTime, true},
        {kToggleTemplateArea, 48, false, true},
        {kPictureTips, 49, false, true},
        {kHotKeyHelp, 50, false, true},
        {kCameraAdjust, 79, false, true},
        {kSignOnly, 97, s.signOnly, true},
        {kSaveZone, 102, false, !s.overlayVisible && s.photoFrozen},
        {kManualView, 125, !s.autoShow3DFolder, true},
        {kDelayPhoto, 108, s.delayPhoto, true},
        {kFtpUpload, 117, s.ftpEnabled, true},
        {kStartWindow, 123, s.showStart, true},
        {kLastPhoto, 124, s.lastPhotoNext, true},
        {kRightMenu, 126, !s.maskPopMenu, true},
    };
}

} // namespace menu
