#include "QuitSignals.h"

#include "Log.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

int g_pipe[2] = {-1, -1};
std::function<void()> g_quit;

// Only async-signal-safe calls here: the GUI thread reads the byte and does the work.
void onSignal(int signal)
{
    const int saved = errno;
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void onReadable()
{
    char bytes[16];
    ssize_t n = 0;
    int last = 0;
    while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0)
        last = bytes[n - 1];
    if (last == 0)
        return;
    log::record(last == SIGHUP ? QStringLiteral("ending on SIGHUP")
                               : QStringLiteral("ending on SIGTERM"));
    if (g_quit)
        g_quit();
}

bool installOnce()
{
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("quit signals: no pipe: %s", strerror(errno));
        return false;
    }
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] { onReadable(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    return true;
}

} // namespace

void onQuitSignals(std::function<void()> quit)
{
    if (installOnce())
        g_quit = std::move(quit);
}

void closeModalsAbove(QWidget* main)
{
    // Bounded: a box that refuses to close must not hold the program here.
    for (int i = 0; i < 32; ++i) {
        QWidget* top = QApplication::activeModalWidget();
        if (!top || top == main)
            return;
        const QPointer<QWidget> before(top);
        if (auto* dialog = qobject_cast<QDialog*>(top))
            dialog->reject();
        else
            top->close();
        if (before && before == QApplication::activeModalWidget() && before->isVisible())
            before->hide();
    }
}

namespace {

// Notes the window's first showing. A window runs its modal loop from the moment it is shown,
// so one that is hidden after that is hidden on purpose, not waiting for its loop.
class FirstShow final : public QObject {
public:
    explicit FirstShow(QWidget* window) : QObject(window), m_shown(window->isVisible())
    {
        window->installEventFilter(this);
    }
    bool shown() const { return m_shown; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_shown = true;
        return false;
    }

private:
    bool m_shown = false;
};

void endWindow(const QPointer<QWidget>& window, const QPointer<FirstShow>& firstShow,
               const std::function<void()>& exit)
{
    if (!window)
        return;
    closeModalsAbove(window);
    // Its exec() has not started yet: ending it now would be undone when it does.
    if (!window->isVisible() && !(firstShow && firstShow->shown())) {
        QTimer::singleShot(50, window,
                           [window, firstShow, exit] { endWindow(window, firstShow, exit); });
        return;
    }
    exit();
}

} // namespace

void closeOnQuitSignals(QWidget* window, std::function<void()> exit)
{
    const QPointer<FirstShow> firstShow(window ? new FirstShow(window) : nullptr);
    onQuitSignals([window = QPointer<QWidget>(window), firstShow, exit = std::move(exit)] {
        endWindow(window, firstShow, exit);
    });
}

} // namespace platform
