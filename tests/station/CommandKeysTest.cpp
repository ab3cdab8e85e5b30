// The keyboards' and remote commands' tables: what each key does in each state of the window.
#include "CommandKeys.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

using Action = CommandKeys::Action;

namespace {

// What lies over the window in a row. One value stands for both dialogs, so a row can't have the
// seat guide and the mail dialog showing together.
enum class Shown { None, Guide, Mail };

// One line of a key table: the state, the key, and the two parts of the answer. action and
// swallowed are separate, since a key may be swallowed without acting, as Return is, or act
// without being swallowed, as P does when it prints.
struct Row {
    int control;
    Shown shown;
    bool frozen;
    int key;
    Action action;
    bool swallowed;
};

// Turns a row into the context that the lookups take. N leaves both flags false; G and M set one
// each.
CommandKeys::Context context(const Row& r)
{
    CommandKeys::Context c;
    c.control = r.control;
    c.seatGuideShown = r.shown == Shown::Guide;
    c.mailShown = r.shown == Shown::Mail;
    c.frozen = r.frozen;
    return c;
}

// Names the failing row in the test output. The key is in hex and shown is a number: None 0, Guide
// 1, Mail 2. Space in a frozen window reads "control 0, shown 0, frozen 1, key 0x20".
std::string describe(const Row& r)
{
    return "control " + std::to_string(r.control) + ", shown " + std::to_string(int(r.shown)) +
           ", frozen " + std::to_string(r.frozen) + ", key 0x" +
           QString::number(r.key, 16).toStdString();
}

// Short names keep a row on one line; its columns follow the order of Row's fields.
constexpr bool L = false; // live
constexpr bool F = true;  // frozen
constexpr Shown N = Shown::None;
constexpr Shown G = Shown::Guide;
constexpr Shown M = Shown::Mail;

} // namespace

// Some keys depend on the state: plain Space takes a photo while live and saves while frozen, and
// the remote's G takes a photo while live and resets while frozen. The seat guide stops Space from
// acting, though P, F8 and F9 on the plain keyboard still do. Under the mail dialog the listed
// keys do nothing and are not swallowed, not even Esc.
TEST(CommandKeys, SigningWindowTable)
{
    const Row rows[] = {
        // Plain keys.
        {0, N, L, Qt::Key_Backspace, Action::ReSign, false},
        {0, N, L, Qt::Key_Return, Action::None, true},
        {0, N, F, Qt::Key_Enter, Action::None, true},
        {0, N, F, Qt::Key_Escape, Action::ResetCapture, true},
        {0, N, L, Qt::Key_Space, Action::TakePhoto, true},
        {0, N, F, Qt::Key_Space, Action::Save, true},
        {0, N, F, Qt::Key_P, Action::Print, false},
        {0, N, L, Qt::Key_R, Action::Menu, false},
        {0, N, L, Qt::Key_F8, Action::SignOnly, false},
        {0, N, F, Qt::Key_F9, Action::Record, false},
        {0, N, F, Qt::Key_G, Action::None, false}, // remote letters do nothing here
        {0, N, F, Qt::Key_J, Action::None, false},
        {0, N, F, Qt::Key_Z, Action::None, false},
        // Plain keys while the seat guide shows: Esc is still taken, P, F8 and F9 still act.
        {0, G, L, Qt::Key_Backspace, Action::None, false},
        {0, G, F, Qt::Key_Escape, Action::None, true},
        {0, G, F, Qt::Key_Return, Action::None, true},
        {0, G, F, Qt::Key_Space, Action::None, false},
        {0, G, F, Qt::Key_P, Action::Print, false},
        {0, G, L, Qt::Key_R, Action::None, false},
        {0, G, L, Qt::Key_F8, Action::SignOnly, false},
        {0, G, F, Qt::Key_F9, Action::Record, false},
        // The remote keyboard.
        {1, N, L, Qt::Key_Space, Action::None, true},
        {1, N, F, Qt::Key_Return, Action::None, true},
        {1, N, F, Qt::Key_Escape, Action::None, true},
        {1, N, L, Qt::Key_End, Action::SeatGuide, false},
        {1, N, L, Qt::Key_A, Action::Pencil, false},
        {1, N, F, Qt::Key_B, Action::Highlighter, false},
        {1, N, L, Qt::Key_C, Action::ToggleFrame, false},
        {1, N, L, Qt::Key_G, Action::TakePhoto, false},
        {1, N, F, Qt::Key_G, Action::ResetCapture, false},
        {1, N, F, Qt::Key_H, Action::ReSign, false},
        {1, N, F, Qt::Key_J, Action::Save, false},
        {1, N, F, Qt::Key_O, Action::Print, false},
        {1, N, F, Qt::Key_S, Action::Record, false},
        {1, N, F, Qt::Key_Z, Action::Return, false},
        {1, N, F, Qt::Key_P, Action::None, false}, // the remote's print key is O
        {1, N, F, Qt::Key_Backspace, Action::None, false},
        {1, N, L, Qt::Key_R, Action::None, false},
        {1, N, L, Qt::Key_F8, Action::None, false},
        {7, N, L, Qt::Key_G, Action::TakePhoto, false}, // any nonzero value is the remote
        {-1, N, F, Qt::Key_J, Action::Save, false},
        // The remote keyboard while the seat guide shows: nothing, Enter and Esc still taken.
        {1, G, L, Qt::Key_G, Action::None, false},
        {1, G, F, Qt::Key_J, Action::None, false},
        {1, G, F, Qt::Key_Space, Action::None, false},
        {1, G, F, Qt::Key_Escape, Action::None, true},
        {1, G, F, Qt::Key_Return, Action::None, true},
        // The mail dialog shows: no key does anything here.
        {0, M, F, Qt::Key_Space, Action::None, false},
        {0, M, F, Qt::Key_Escape, Action::None, false},
        {0, M, L, Qt::Key_P, Action::None, false},
        {1, M, L, Qt::Key_G, Action::None, false},
        {1, M, F, Qt::Key_Z, Action::None, false},
    };
    // The rows are independent and EXPECT lets the loop go on, so one run lists every wrong row.
    for (const Row& r : rows) {
        // Action and swallowed are compared as one Result, so the right action with the wrong flag
        // fails too.
        EXPECT_EQ(CommandKeys::SignPageKey(context(r), r.key),
                  (CommandKeys::Result{r.action, r.swallowed}))
            << describe(r);
    }
}

// OverlayKey() is not a copy of the table above. Plain Space gives PhotoButton in both states, the
// remote's G while frozen gives SaveButton where the window gives ResetCapture, and the remote's
// Space and Esc are not swallowed. A change to one table therefore must not simply be carried over
// to the other.
TEST(CommandKeys, FrameTable)
{
    const Row rows[] = {
        {0, N, L, Qt::Key_Return, Action::None, true},
        {0, N, L, Qt::Key_Escape, Action::None, true},
        {0, N, L, Qt::Key_Space, Action::PhotoButton, true},
        {0, N, F, Qt::Key_Space, Action::PhotoButton, true},
        {0, N, F, Qt::Key_P, Action::Print, false},
        {0, N, L, Qt::Key_R, Action::Menu, false},
        {0, N, L, Qt::Key_F8, Action::SignOnly, false},
        {0, G, L, Qt::Key_F8, Action::SignOnly, false},
        // Not in the frame's table: on to the window's.
        {0, N, F, Qt::Key_Backspace, Action::None, false},
        {0, N, F, Qt::Key_F9, Action::None, false},
        {0, N, F, Qt::Key_O, Action::None, false},
        // The remote keyboard: no key is taken.
        {1, N, L, Qt::Key_End, Action::SeatGuide, false},
        {1, N, L, Qt::Key_C, Action::ToggleFrame, false},
        {1, N, L, Qt::Key_G, Action::TakePhoto, false},
        {1, N, F, Qt::Key_G, Action::SaveButton, false},
        {1, N, F, Qt::Key_H, Action::ReSign, false},
        {1, N, F, Qt::Key_O, Action::Print, false},
        {1, N, F, Qt::Key_S, Action::Record, false},
        {1, N, F, Qt::Key_Z, Action::Return, false},
        {1, N, F, Qt::Key_P, Action::None, false},
        {1, N, F, Qt::Key_Space, Action::None, false},
        {1, N, F, Qt::Key_Escape, Action::None, false},
        {1, G, L, Qt::Key_G, Action::None, false},
        {1, G, L, Qt::Key_End, Action::None, false},
        // The mail dialog shows.
        {0, M, L, Qt::Key_Space, Action::None, false},
        {1, M, L, Qt::Key_G, Action::None, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CommandKeys::OverlayKey(context(r), r.key),
                  (CommandKeys::Result{r.action, r.swallowed}))
            << describe(r);
    }
}

TEST(CommandKeys, RemoteCodes)
{
    // The codes with an answer of their own. Codes 8 and 27 both save, and a colour comes with 11
    // to 14 alone.
    const std::map<qint64, CommandKeys::Remote> acting = {
        {1, {Action::ResetCapture, {}}},
        {2, {Action::ReSign, {}}},
        {3, {Action::TakePhoto, {}}},
        {6, {Action::PenWider, {}}},
        {7, {Action::PenNarrower, {}}},
        {8, {Action::Save, {}}},
        {9, {Action::Unanswered, {}}},
        {10, {Action::Unanswered, {}}},
        {11, {Action::PenColour, QColor(255, 0, 0)}},
        {12, {Action::PenColour, QColor(3, 46, 138)}},
        {13, {Action::PenColour, QColor(228, 215, 5)}},
        {14, {Action::PenColour, QColor(255, 255, 255)}},
        {24, {Action::Highlighter, {}}},
        {27, {Action::Save, {}}},
    };
    // Walks the whole span so that the gaps are tested too: 4 is not in the map, so
    // RemoteCommand(4) must equal a default-made Remote.
    for (qint64 code = 1; code <= 27; ++code) {
        const auto it = acting.find(code);
        const CommandKeys::Remote expected =
            it != acting.end() ? it->second : CommandKeys::Remote{};
        EXPECT_EQ(CommandKeys::RemoteCommand(code), expected) << code;
    }
    // Both neighbours of the span, a negative code and one too large for 32 bits must come back as
    // unanswered.
    for (qint64 code : {qint64(0), qint64(28), qint64(-1), qint64(1) << 40})
        EXPECT_EQ(CommandKeys::RemoteCommand(code).action, Action::Unanswered) << code;

    // The pen width never drops below 1; widening has no limit of its own.
    EXPECT_EQ(CommandKeys::RemotePenWidth(3, -1), 2);
    EXPECT_EQ(CommandKeys::RemotePenWidth(1, -1), 1);
    // A width already under the limit is lifted to it: 0 - 1 gives -1, which becomes 1.
    EXPECT_EQ(CommandKeys::RemotePenWidth(0, -1), 1);
    EXPECT_EQ(CommandKeys::RemotePenWidth(20, 1), 21);
}
