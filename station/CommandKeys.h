#pragma once

#include <QColor>
#include <QtGlobal>

// The signing window's keyboards and remote commands as plain tables: what a key or a
// command code does in the window's present state, and whether the key stops there. The
// windows only carry the action out. Any thread.
class CommandKeys {
public:
    enum class Action {
        None,
        TakePhoto,    // TakePhoto
        PhotoButton,  // the photo button's action (take or drop the photo)
        ResetCapture, // drop the frozen photo
        Save,         // SaveSignedPhoto
        SaveButton,   // the save button's action (drag-to-save arms instead)
        ReSign,       // clear the writing
        Print,
        Record,
        Menu,     // the right-click menu at (200, 200) of the frame
        SignOnly, // ToggleSignOnly
        SeatGuide,
        ToggleFrame,
        Return, // the return button's action
        Pencil,
        Highlighter,
        PenWider,
        PenNarrower,
        PenColour,
        Unanswered, // "未响应此消息"
    };

    struct Context {
        int control = 0;             // [config] control: nonzero selects the remote keyboard
        bool mailShown = false;      // a window titled language text "87" is visible
        bool seatGuideShown = false; // a window titled "引位" is visible
        bool frozen = false;         // a photo is frozen
    };

    struct Result {
        Action action = Action::None;
        bool swallowed = false; // the key goes no further (no default handling)
        bool operator==(const Result&) const = default;
    };

    // The signing window's keys; `key` is a Qt::Key.
    static Result SignPageKey(const Context& context, int key);
    // The frame overlay's keys, while it has the keyboard focus. A key that is in neither
    // of its tables (None, not swallowed) goes on to the signing window.
    static Result OverlayKey(const Context& context, int key);

    struct Remote {
        Action action = Action::None;
        QColor colour; // PenColour
        bool operator==(const Remote&) const = default;
    };
    // A command code from another program; codes outside 1 to 27 are Unanswered.
    static Remote RemoteCommand(qint64 code);
    // The pen width after PenWider (+1) or PenNarrower (-1): never below 1.
    static int RemotePenWidth(int width, int step);
};
