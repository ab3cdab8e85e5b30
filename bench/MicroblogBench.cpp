// Microblog posting as a guest feels it, on the two-camera window with two synthetic cameras
// (640x480 frames) against the test service on loopback (Debian's python3 with oauthlib).
//  1. The service holds each token answer 3 s: the longest gap of the GUI thread's event loop
//     (a 5 ms timer) while the window waits for each token, beside the longest gap of 3 s of
//     the same window waiting for nothing (the machine's own share) and the longest gap from
//     the button to the stored post, which includes the sign-in's own save.
//  2. The service answers at once: the time from the callback with the verifier caught to the
//     picture stored by the service, over 10 guests (median and worst).
//  3. With "real" as argument, also the real browser: the longest event-loop gap from the
//     button to the login page loaded (run under xvfb-run; as root with
//     QTWEBENGINE_DISABLE_SANDBOX=1).
// The browser of steps 1 and 2 loads nothing; the bench plays the login page's part.
#include "CQuorvikDlg.h"
#include "FakeWebBrowser.h"
#include "MicroblogServer.h"
#include "Paths.h"
#include "RecordingScreenKeyboard.h"
#include "Seams.h"
#include "Sound.h"
#include "SyntheticCamera.h"
#include "WebEngineBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using platform::fake::FakeWebBrowser;
using platform::fake::SyntheticCamera;

namespace {

// The longest gap between the ticks of a 5 ms timer while it runs.
class GapMeter {
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start(5);
    }
    double LongestMs() const { return double(m_longest) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Forwards to another browser, notes when a page finished loading and calls `onEndSession`
// when a session ends (the access token has come back).
class SpyBrowser final : public platform::WebBrowser {
public:
    explicit SpyBrowser(std::unique_ptr<platform::WebBrowser> real) : m_real(std::move(real)) {}
    void setHandlers(Handlers h) override
    {
        auto done = h.documentComplete;
        h.documentComplete = [this, done](const QUrl& url) {
            ++loads;
            if (done)
                done(url);
        };
        m_real->setHandlers(std::move(h));
    }
    void startSession(const QUrl& url) override { m_real->startSession(url); }
    void endSession() override
    {
        if (onEndSession)
            onEndSession();
        m_real->endSession();
    }
    void stop() override { m_real->stop(); }
    void setGeometry(const QRect& rect) override { m_real->setGeometry(rect); }
    QSize size() const override { return m_real->size(); }
    void scrollBy(int dx, int dy) override { m_real->scrollBy(dx, dy); }
    int loads = 0;
    std::function<void()> onEndSession;

private:
    std::unique_ptr<platform::WebBrowser> m_real;
};

CQuorvikDlg::CameraFactory TwoCameras()
{
    return [] {
        platform::fake::SyntheticCameraOptions options;
        options.names = QStringList{QStringLiteral("Cam 1"), QStringLiteral("Cam 2")};
        return std::make_unique<SyntheticCamera>(options);
    };
}

struct Window {
    QTemporaryDir suite;
    std::unique_ptr<CQuorvikDlg> dlg;

    Window(const MicroblogServer& server, platform::WebBrowserFactory browser)
    {
        platform::setSuiteDir(suite.path());
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        for (const char* folder : {"images", "Sound"})
            QFile::link(QStringLiteral(SUITE_DIR "/") + QLatin1String(folder),
                        suite.filePath(QLatin1String(folder)));
        testsupport::writeFile(suite.filePath(QStringLiteral("Wblog.ini")), server.WblogIni());
        dlg = std::make_unique<CQuorvikDlg>(TwoCameras(), std::move(browser));
        dlg->show();
        testsupport::waitFor([&] { return dlg->Camera(0).hasFrame(); }, 10000);
    }
    void Freeze(int view)
    {
        QTest::mouseClick(dlg.get(), Qt::LeftButton, {},
                          multicam::Centre(dlg->Layout().snapshot[size_t(view)]));
        dlg->OnTimer(CQuorvikDlg::kCountdownTimer);
    }
    void PressMicroblog(int view)
    {
        QTest::mouseClick(dlg.get(), Qt::LeftButton, {},
                          multicam::Centre(dlg->Layout().microblog[size_t(view)]));
    }
    // Lets the sign-in animation of `view` run to its end.
    void FinishSignIn(int view)
    {
        testsupport::waitFor([&] { return !dlg->IsBusy(view); }, 20000);
    }
};

// One guest through the fake browser; the time from the callback caught to the stored post.
double Guest(Window& w, MicroblogServer& server, FakeWebBrowser*& browser, int post)
{
    w.Freeze(0);
    w.PressMicroblog(0);
    if (!testsupport::waitFor([&] { return browser && browser->inSession; }, 30000))
        return -1;
    browser->loadStartPage();
    const QUrl back = server.Login(browser->address, QStringLiteral("guest"));
    QElapsedTimer clock;
    clock.start();
    browser->navigate(back);
    if (!testsupport::waitFor([&] { return server.HasPost(post); }, 30000))
        return -1;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    w.FinishSignIn(0);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    const bool real = argc > 1 && qstrcmp(argv[1], "real") == 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::prepareWebEngine();
    QApplication app(argc, argv);
    platform::setSound(platform::makeSilentSound());
    platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
    platform::seams().screenKeyboard = std::make_unique<platform::fake::RecordingScreenKeyboard>();

    {
        MicroblogServer server(QStringLiteral("normal"), 3.0);
        FakeWebBrowser* browser = nullptr;
        SpyBrowser* spy = nullptr;
        Window w(server, [&browser, &spy](QWidget*) {
            auto fake = std::make_unique<FakeWebBrowser>();
            browser = fake.get();
            auto s = std::make_unique<SpyBrowser>(std::move(fake));
            spy = s.get();
            return s;
        });
        double idleMs = 0;
        {
            GapMeter idle;
            QTest::qWait(3000);
            idleMs = idle.LongestMs();
        }
        QElapsedTimer clock;
        clock.start();
        GapMeter whole;
        w.Freeze(0);
        std::unique_ptr<GapMeter> waiting = std::make_unique<GapMeter>();
        w.PressMicroblog(0);
        testsupport::waitFor([&] { return browser->inSession; }, 30000);
        const double requestTokenMs = waiting->LongestMs();
        browser->loadStartPage();
        const QUrl back = server.Login(browser->address, QStringLiteral("guest"));
        double accessTokenMs = 0;
        spy->onEndSession = [&] { accessTokenMs = waiting->LongestMs(); };
        waiting = std::make_unique<GapMeter>();
        browser->navigate(back);
        testsupport::waitFor([&] { return server.HasPost(1); }, 30000);
        std::printf("token answers held 3 s: longest event-loop gap waiting for the request "
                    "token %.1f ms, for the access token %.1f ms; idle window %.1f ms; button "
                    "to stored post %.0f ms with its longest gap %.1f ms (sign-in save "
                    "included)\n",
                    requestTokenMs, accessTokenMs, idleMs, double(clock.elapsed()),
                    whole.LongestMs());
        w.FinishSignIn(0);
    }
    {
        MicroblogServer server;
        FakeWebBrowser* browser = nullptr;
        Window w(server, [&browser](QWidget*) {
            auto fake = std::make_unique<FakeWebBrowser>();
            browser = fake.get();
            return fake;
        });
        std::vector<double> ms;
        for (int post = 1; post <= 10; ++post)
            ms.push_back(Guest(w, server, browser, post));
        std::sort(ms.begin(), ms.end());
        std::printf("verifier to picture stored by the service (640x480 frame, %zu guests): "
                    "median %.1f ms, worst %.1f ms\n",
                    ms.size(), ms[ms.size() / 2], ms.back());
    }
    if (real) {
        MicroblogServer server;
        SpyBrowser* spy = nullptr;
        Window w(server, [&spy](QWidget* parent) {
            auto s = std::make_unique<SpyBrowser>(platform::makeWebEngineBrowser(parent));
            spy = s.get();
            return s;
        });
        for (int guest = 1; guest <= 2; ++guest) {
            w.Freeze(0);
            GapMeter gaps;
            QElapsedTimer clock;
            clock.start();
            w.PressMicroblog(0);
            const bool loaded = testsupport::waitFor([&] { return spy->loads >= guest; }, 60000);
            std::printf("real browser, guest %d: button to login page loaded %.0f ms%s, longest "
                        "event-loop gap %.1f ms\n",
                        guest, double(clock.elapsed()), loaded ? "" : " (not loaded)",
                        gaps.LongestMs());
            w.Freeze(0); // release: the browser is free for the next guest
        }
    }
    return 0;
}
