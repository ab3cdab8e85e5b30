/*
 * Maps a key or a remote command code to an action and, for keys, a flag that stops the key,
 * leaving the caller to carry it out. Both key functions first give way to a visible mail window,
 * then split on control: zero uses a local table, nonzero the remote letters. The overlay passes
 * some of its letters to the same remote table as the signing window, so these act alike in both.
 * No state is kept between calls; the answer depends on the Context and the key alone.
 */
#include "CommandKeys.h"

#include <Qt>

#include <algorithm>

using Action = CommandKeys::Action;
using Result = CommandKeys::Result;

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The remote keyboard's letters on the signing window.
Result remoteSignPageKey(const CommandKeys::Context& c, int key)
{
    switch (key) {
    case Qt::Key_Space:
        // Space has no action here but is still stopped, so default handling, such as Qt clicking
        // a focused button, never sees it.
        return {Action::None, true};
    case Qt::Key_End:
        return {Action::SeatGuide, false};
    case Qt::Key_A:
        return {Action::Pencil, false};
    case Qt::Key_B:
        return {Action::Highlighter, false};
    case Qt::Key_C:
        return {Action::ToggleFrame, false};
    case Qt::Key_G:
        return {c.frozen ? Action::ResetCapture : Action::TakePhoto, false};
    case Qt::Key_H:
        return {Action::ReSign, false};
    case Qt::Key_J:
        return {Action::Save, false};
    case Qt::Key_O:
        return {Action::Print, false};
    case Qt::Key_S:
        return {Action::Record, false};
    case Qt::Key_Z:
        return {Action::Return, false};
    default:
        return {};
    }
}

} // namespace

Result CommandKeys::SignPageKey(const Context& c, int key)
{
    if (c.mailShown)
        return {};
    const bool guide = c.seatGuideShown;
    // The Enter and Escape test comes before the seat guide test, so both stay blocked while the
    // guide is shown and the other keys pass on untouched.
    if (c.control != 0) {
        // A stray Enter or Esc of the remote keyboard would close the window and lose a
        // frozen photo; the remote keyboard returns with Z, which asks first.
        if (isEnter(key) || key == Qt::Key_Escape)
            return {Action::None, true};
        if (guide)
            return {};
        return remoteSignPageKey(c, key);
    }
    if (isEnter(key))
        return {Action::None, true};
    switch (key) {
    case Qt::Key_Backspace:
        return {guide ? Action::None : Action::ReSign, false};
    case Qt::Key_Escape:
        // Escape is swallowed even when the guide reduces it to None; Backspace and R then pass on
        // like an unknown key.
        return {guide ? Action::None : Action::ResetCapture, true};
    case Qt::Key_Space:
        if (guide)
            return {};
        // Two presses take and keep a photo: the first freezes it, and the next, with frozen now
        // true, saves it.
        return {c.frozen ? Action::Save : Action::TakePhoto, true};
    case Qt::Key_P:
        return {Action::Print, false};
    case Qt::Key_R:
        return {guide ? Action::None : Action::Menu, false};
    case Qt::Key_F8:
        return {Action::SignOnly, false};
    case Qt::Key_F9:
        return {Action::Record, false};
    default:
        return {};
    }
}

Result CommandKeys::OverlayKey(const Context& c, int key)
{
    if (c.mailShown)
        return {};
    // In this local table Escape stops without an action, so it does not drop the photo as it
    // would in SignPageKey. Backspace and F9 are absent and reach that function instead.
    if (c.control == 0) {
        if (isEnter(key) || key == Qt::Key_Escape)
            return {Action::None, true};
        switch (key) {
        case Qt::Key_Space:
            return {Action::PhotoButton, true};
        case Qt::Key_P:
            return {Action::Print, false};
        case Qt::Key_R:
            return {Action::Menu, false};
        case Qt::Key_F8:
            return {Action::SignOnly, false};
        default:
            return {};
        }
    }
    if (c.seatGuideShown)
        return {};
    switch (key) {
    case Qt::Key_G:
        // G differs from the signing window here: with a frozen photo it presses the save button
        // rather than dropping the photo, so it cannot share the remote table.
        return {c.frozen ? Action::SaveButton : Action::TakePhoto, false};
    case Qt::Key_End:
    case Qt::Key_C:
    case Qt::Key_H:
    case Qt::Key_O:
    case Qt::Key_S:
    case Qt::Key_Z:
        // Keys not listed, such as A, B, J, Space, Enter and Escape, return an empty result and
        // get their meaning from SignPageKey.
        return remoteSignPageKey(c, key);
    default:
        return {};
    }
}

CommandKeys::Remote CommandKeys::RemoteCommand(qint64 code)
{
    switch (code) {
    case 1:
        return {Action::ResetCapture, {}};
    case 2:
        return {Action::ReSign, {}};
    case 3:
        return {Action::TakePhoto, {}};
    case 6:
        return {Action::PenWider, {}};
    case 7:
        return {Action::PenNarrower, {}};
    case 8:
    case 27:
        return {Action::Save, {}};
    case 11:
        return {Action::PenColour, QColor(255, 0, 0)};
    case 12:
        return {Action::PenColour, QColor(3, 46, 138)};
    case 13:
        return {Action::PenColour, QColor(228, 215, 5)};
    case 14:
        return {Action::PenColour, QColor(255, 255, 255)};
    case 24:
        return {Action::Highlighter, {}};
    case 4:
    case 5:
    case 25:
    case 26:
        // These codes are known but do nothing, which differs from Unanswered.
        return {};
    default:
        // Codes 15 to 23 are also accepted silently, so 20 gives None while 0 or 28 gives
        // Unanswered.
        if (code >= 15 && code <= 23)
            return {};
        return {Action::Unanswered, {}};
    }
}

int CommandKeys::RemotePenWidth(int width, int step)
{
    // Width 1 with step -1 gives 0, which is raised back to 1.
    return std::max(1, width + step);
}
