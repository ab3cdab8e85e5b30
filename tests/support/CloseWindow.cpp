// Asks the top-level windows of a process to close, as a window manager does for Alt+F4 or a
// title bar's close button (a WM_DELETE_WINDOW message): close_window <pid>
// Prints how many windows were asked.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Gives 0 when the window does not state its process.
long pidOf(Display* display, Window window)
{
    // True looks the atom up without creating it; None then means that no client has used the
    // name.
    const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", True);
    if (netWmPid == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    // Xlib hands over 32-bit items as C longs, even where a long has 64 bits, hence the cast to
    // long below.
    if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && items == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

// Searches the window tree depth first and returns how many windows were asked. It does not go
// below a match, so a program's inner windows are not asked as well.
int closeWindows(Display* display, Window parent, long pid)
{
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    int asked = 0;
    for (unsigned int i = 0; i < count; ++i) {
        if (pidOf(display, children[i]) == pid) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = children[i];
            event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            // With an empty event mask the server sends the event to the client that created the
            // window.
            XSendEvent(display, children[i], False, NoEventMask, &event);
            ++asked;
        } else {
            asked += closeWindows(display, children[i], pid); // below a window manager's frame
        }
    }
    if (children)
        XFree(children);
    return asked;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: close_window <pid>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int asked = closeWindows(display, DefaultRootWindow(display), std::atol(argv[1]));
    // Sends the buffered requests and waits until the server has handled them before the
    // connection closes.
    XSync(display, False);
    XCloseDisplay(display);
    std::printf("%d\n", asked);
    // Exit status 0 needs at least one window asked; 1 also stands for no display, and 2 for wrong
    // usage.
    return asked > 0 ? 0 : 1;
}
