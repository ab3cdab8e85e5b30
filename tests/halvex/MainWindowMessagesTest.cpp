// The main window's route for messages of other programs: only the three ids the signing
// window takes arrive, with their parameters, and only from this user.
#include "Ipc.h"
#include "StationNetwork.h"
#include "TestSupport.h"
#include "WindowMessage.h"

#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testsupport::waitFor;

namespace {

struct Received {
    quint32 message;
    qint64 wParam;
    qint64 lParam;
    bool operator==(const Received&) const = default;
};

class RecordingWindow : public QWidget {
public:
    std::vector<Received> received;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == WindowMessageEvent::eventType()) {
            const auto* m = static_cast<WindowMessageEvent*>(e);
            received.push_back({m->message(), m->wParam(), m->lParam()});
            return true;
        }
        return QWidget::event(e);
    }
};

// Sends one message from a second process; "ok" when the window took the frame.
QByteArray postFromPeer(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(PLATFORM_PEER), args);
    // The window answers on this thread: events go on while the peer waits.
    waitFor([&] { return p.state() == QProcess::NotRunning; }, 10000);
    return p.readAllStandardOutput().trimmed();
}

} // namespace

TEST(MainWindowMessages, OnlyTheSigningWindowsMessagesArrive)
{
    testsupport::PrivateRuntime runtime;
    const QString title = QStringLiteral("签到 window");
    RecordingWindow window;
    window.setWindowTitle(title);
    SetMainWnd(&window);
    ASSERT_TRUE(platform::ipc::findWindow(title));

    struct Case {
        quint32 message;
        qint64 wParam;
        qint64 lParam;
        bool arrives;
    } cases[] = {
        {0x4C9, 0, 0, true}, // show the signing window
        {0x779, 0, 0, true}, // the next template
        {0x4C7, 8, 0, true}, // a remote command, its code in wParam
        {0x4C7, 27, 5, true},
        {0x46F, 0, 0, false}, // the window's own animation message, never from outside
        {0x4C8, 0, 0, false},
        {0x10, 0, 0, false}, // closing the window is no message of this route
        {1802, 0, 0, false},
    };
    std::vector<Received> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(postFromPeer({"post", title, QString::number(c.message),
                                QString::number(c.wParam), QString::number(c.lParam)}),
                  QByteArray("ok"));
        if (c.arrives)
            expected.push_back({c.message, c.wParam, c.lParam});
    }
    EXPECT_TRUE(waitFor([&] { return window.received.size() >= expected.size(); }));
    waitFor([] { return false; }, 200);
    EXPECT_EQ(window.received, expected);

    // Another user's program is not served at all.
    if (::getuid() == 0) {
        const QString sock = platform::ipc::socketPath(title);
        ::chmod(runtime.path().toLocal8Bit().constData(), 0755);
        ::chmod(sock.section(u'/', 0, -2).toLocal8Bit().constData(), 0755);
        ::chmod(sock.toLocal8Bit().constData(), 0777);
        EXPECT_EQ(postFromPeer({"--as-user", "65534", "post", title, "1225", "0", "0"}),
                  QByteArray("none"));
        waitFor([] { return false; }, 200);
        EXPECT_EQ(window.received.size(), expected.size());
    }

    // The route ends with the window.
    SetMainWnd(nullptr);
    EXPECT_FALSE(platform::ipc::findWindow(title));
}
