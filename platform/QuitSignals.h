#pragma once

#include <functional>

class QWidget;

namespace platform {

// SIGTERM and SIGHUP (a logout, a shutdown, a service stop) become a call of `quit` on the
// GUI thread, queued like any event, so the program ends through the same steps as its own
// exit. Call on the GUI thread once the QApplication exists; a later call replaces `quit`, and
// an empty one makes further signals do nothing while the program finishes closing.
void onQuitSignals(std::function<void()> quit);

// Closes the modal dialogs and message boxes open above `main`, innermost first, so the
// nested event loops of their exec() end before `main` itself is closed.
void closeModalsAbove(QWidget* main);

// The usual use of onQuitSignals: a signal closes the modal dialogs above `window`, then calls
// `exit` (the window's own exit) once the window has been shown; a window hidden after that
// ends at once. Nothing happens once the window is gone.
void closeOnQuitSignals(QWidget* window, std::function<void()> exit);

} // namespace platform
