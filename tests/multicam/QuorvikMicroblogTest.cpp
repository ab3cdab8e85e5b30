// Microblog posting from the two-camera window, against the test service on loopback and a
// browser that loads nothing (the test plays the login page's part): which presses start an
// authorization, the round trip from the button to the post and the sign-in, and the failures
// a guest is told about.
#include "CQuorvikDlg.h"

#include "FakeWebBrowser.h"
#include "MicroblogServer.h"
#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "RecordingScreenKeyboard.h"
#include "RecordingSound.h"
#include "Seams.h"
#include "SyntheticCamera.h"
#include "TestSupport.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using platform::fake::FakeWebBrowser;
using platform::fake::SyntheticCamera;
using testsupport::waitFor;

namespace {

// A clock that stands still makes the names of the saved pictures predictable, and gives both
// guests the same second.
const QDateTime kNow(QDate(2026, 3, 7), QTime(14, 5, 7));

CQuorvikDlg::CameraFactory TwoCameras()
{
    return [] {
        platform::fake::SyntheticCameraOptions options;
        options.names = QStringList{QStringLiteral("Cam 1"), QStringLiteral("Cam 2")};
        options.deviceMarks = true;
        options.framePeriodMs = 15;
        return std::make_unique<SyntheticCamera>(options);
    };
}

// Each test runs one window with fakes in place of the message boxes, monitors, clock, keyboard,
// sound and browser. The raw pointers only watch fakes owned elsewhere: the seams hold the boxes
// and the keyboard, and the window gets the browser.
struct QuorvikMicroblog : ::testing::Test {
    QTemporaryDir suite;
    platform::fake::RecordingMessageBoxes* boxes = nullptr;
    platform::fake::RecordingScreenKeyboard* keyboard = nullptr;
    // Set when the window calls the factory given in Open, so it is null before that and changes
    // with each new window.
    FakeWebBrowser* browser = nullptr;
    std::unique_ptr<platform::MessageBoxService> savedBoxes;
    std::unique_ptr<platform::Monitors> savedMonitors;
    std::unique_ptr<platform::Clock> savedClock;
    std::unique_ptr<platform::ScreenKeyboard> savedKeyboard;
    std::unique_ptr<CQuorvikDlg> dlg;

    void SetUp() override
    {
        // The suite folder and the seams have to be in place before Open builds the window.
        platform::setSuiteDir(suite.path());
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        for (const char* folder : {"images", "Sound"})
            QFile::link(QStringLiteral(SUITE_DIR "/") + QLatin1String(folder),
                        suite.filePath(QLatin1String(folder)));
        auto recording = std::make_unique<platform::fake::RecordingMessageBoxes>();
        boxes = recording.get();
        // The pointer was taken before the move, which leaves the local one empty. The exchange
        // keeps the previous service for TearDown to put back.
        savedBoxes = std::exchange(platform::seams().messageBoxes, std::move(recording));
        savedMonitors = std::exchange(platform::seams().monitors,
                                      platform::makeForcedMonitors(QStringLiteral("1920x1080")));
        savedClock = std::exchange(platform::seams().clock, platform::makeFixedClock(kNow));
        auto k = std::make_unique<platform::fake::RecordingScreenKeyboard>();
        keyboard = k.get();
        savedKeyboard = std::exchange(platform::seams().screenKeyboard, std::move(k));
        platform::setSound(std::make_unique<platform::fake::RecordingSound>());
    }
    void TearDown() override
    {
        // The window goes first, while the fakes it was opened with still exist; the assignments
        // below destroy them.
        dlg.reset();
        platform::seams().messageBoxes = std::move(savedBoxes);
        platform::seams().monitors = std::move(savedMonitors);
        platform::seams().clock = std::move(savedClock);
        platform::seams().screenKeyboard = std::move(savedKeyboard);
        platform::setSound(platform::makeSilentSound());
    }

    // The settings are written before the window is built. A second call in the same test builds
    // the new window before the assignment destroys the old one, and references returned earlier
    // then dangle.
    CQuorvikDlg& Open(const QByteArray& wblogIni)
    {
        EXPECT_TRUE(testsupport::writeFile(suite.filePath(QStringLiteral("Wblog.ini")), wblogIni));
        dlg = std::make_unique<CQuorvikDlg>(TwoCameras(), [this](QWidget*) {
            auto fake = std::make_unique<FakeWebBrowser>();
            browser = fake.get();
            return fake;
        });
        dlg->show();
        // Both cameras must have delivered a frame, or a test could freeze a view that has no
        // picture yet.
        EXPECT_TRUE(
            waitFor([&] { return dlg->Camera(0).hasFrame() && dlg->Camera(1).hasFrame(); }));
        return *dlg;
    }
    void Press(const QRect& rect)
    {
        QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, multicam::Centre(rect));
    }
    // Fires the countdown timer by hand instead of waiting for it. The ASSERT leaves this helper
    // only, so the calling test runs on after a failure here.
    void Freeze(int view)
    {
        Press(dlg->Layout().snapshot[size_t(view)]);
        dlg->OnTimer(CQuorvikDlg::kCountdownTimer);
        ASSERT_TRUE(dlg->IsFrozen(view));
    }
    // Plays one view's flight, rest and shrink without real time; adding the view to a timer's id
    // gives that view's own timer. A timer that is not running is passed over, so the ids must
    // stand in the order in which the phases follow each other. The limit of 1000 keeps a phase
    // that does not end from hanging the test.
    void RunAnimation(int view)
    {
        for (int id :
             {CQuorvikDlg::kFlightTimer, CQuorvikDlg::kRestTimer, CQuorvikDlg::kShrinkTimer}) {
            for (int i = 0; i < 1000 && dlg->IsTimerRunning(id + view); ++i)
                dlg->OnTimer(id + view);
        }
    }
    QStringList BoxTexts() const
    {
        QStringList out;
        for (const auto& box : boxes->shown)
            out << box.text;
        return out;
    }
    // The browser shows the login page over `view`.
    bool LoginPageShown(int view)
    {
        // The session begins only after the request token has come over the network, hence the
        // long wait. The geometry is compared once, without waiting, so it must be set by the time
        // the session is seen.
        return waitFor([&] { return browser->inSession; }, 20000) &&
               browser->geometry == dlg->Layout().view[size_t(view)];
    }
};

} // namespace

TEST_F(QuorvikMicroblog, OnlyAFrozenIdleViewWithAFreeBrowserStartsALogin)
{
    // A service that never answers keeps the first authorization waiting.
    MicroblogServer server(QStringLiteral("silent"));
    ASSERT_GT(server.port, 0);
    CQuorvikDlg& w = Open(server.WblogIni());
    // Small values let the unanswered authorization fail well within the 15000 ms waits below.
    // They are set before the first press, so they cover each request of this test.
    w.SetMicroblogTimeouts(1000, 1500);

    // A live view: the keyboard only.
    Press(w.Layout().microblog[0]);
    EXPECT_EQ(w.BrowserOwner(), multicam::kNoView);
    EXPECT_EQ(w.ActiveView(), 0);
    EXPECT_EQ(keyboard->starts, 1);
    EXPECT_FALSE(w.HasMicroblogRequests());

    Freeze(0);
    Freeze(1);
    Press(w.Layout().microblog[0]);
    EXPECT_EQ(w.BrowserOwner(), 0);
    EXPECT_TRUE(w.HasMicroblogRequests());
    EXPECT_EQ(keyboard->starts, 1) << "a running keyboard is not started again";
    // The browser serves view 0: the other view's button only brings the keyboard.
    keyboard->running = false;
    // The running flag was cleared just above, since a keyboard that still ran would not be
    // started and the press would leave no trace in the count.
    Press(w.Layout().microblog[1]);
    EXPECT_EQ(w.BrowserOwner(), 0);
    EXPECT_EQ(w.ActiveView(), 1);
    EXPECT_EQ(keyboard->starts, 2);

    // Releasing view 0 frees the browser; the late failure is nobody's to tell.
    Press(w.Layout().snapshot[0]);
    // On a frozen view the snapshot button releases the picture instead of starting a countdown.
    EXPECT_FALSE(w.IsFrozen(0));
    EXPECT_EQ(w.BrowserOwner(), multicam::kNoView);
    EXPECT_TRUE(browser->geometry.isEmpty());
    // The abandoned request outlives its view until it times out. Only after that, and a further
    // 100 ms of event handling, does an empty list of boxes prove that the failure stayed silent.
    EXPECT_TRUE(waitFor([&] { return !w.HasMicroblogRequests(); }, 15000));
    QTest::qWait(100);
    EXPECT_TRUE(boxes->shown.isEmpty()) << BoxTexts().join(u'|');

    // Free again: view 1 starts its own authorization, which times out in the guest's face.
    Press(w.Layout().microblog[1]);
    EXPECT_EQ(w.BrowserOwner(), 1);
    EXPECT_TRUE(waitFor([&] { return !boxes->shown.isEmpty(); }, 15000));
    EXPECT_EQ(BoxTexts(), QStringList{CQuorvikDlg::kRequestTokenError});
    EXPECT_EQ(w.BrowserOwner(), multicam::kNoView);
    // A session is opened once a request token is there, and this service gave none.
    EXPECT_EQ(browser->sessions, 0);
    EXPECT_TRUE(w.IsFrozen(1)) << "the picture stays for another try";
}

TEST_F(QuorvikMicroblog, TwoGuestsLogInAndTheirPicturesArePostedAndSignedIn)
{
    MicroblogServer server;
    ASSERT_GT(server.port, 0);
    CQuorvikDlg& w = Open(server.WblogIni());
    const QString users[] = {QStringLiteral("guest-left"), QStringLiteral("guest-right")};
    // The fixed clock gives both pictures the same name, so the second is told apart by its
    // suffix.
    const QString saved[] = {suite.filePath(QStringLiteral("Snapshots/2026-03-07/14-05-07.jpg")),
                             suite.filePath(QStringLiteral("Snapshots/2026-03-07/14-05-07_2.jpg"))};
    // Both guests use the same window and server, so the second round also proves that the first
    // left nothing behind: sessions and posts count on, to 2.
    for (int v : {0, 1}) {
        SCOPED_TRACE(v);
        Freeze(v);
        Press(w.Layout().microblog[v]);
        ASSERT_TRUE(LoginPageShown(v));
        EXPECT_EQ(browser->sessions, v + 1) << "a fresh session per guest";
        const QUrl authorize = browser->address;
        EXPECT_EQ(authorize.path(), QStringLiteral("/cgi-bin/authorize"));

        // The login page loads and is scrolled to its form.
        ASSERT_TRUE(browser->loadStartPage());
        // value(0) yields a null point if nothing was scrolled, so a missing scroll fails the
        // comparison instead of reading past the end.
        EXPECT_EQ(browser->scrolls.value(0), QPoint(175, 185));
        // The guest signs in; the page sends the browser to the callback, which is stopped.
        const QUrl back = server.Login(authorize, users[v]);
        ASSERT_TRUE(back.toString().startsWith(server.Callback())) << back.toString();
        EXPECT_TRUE(
            back.query().endsWith(QStringLiteral("oauth_verifier=") +
                                  QUrlQuery(back).queryItemValue(QStringLiteral("oauth_verifier"))))
            << "the verifier is the last parameter";
        // False means the window refused the navigation: it takes the verifier from the address
        // and the callback page is not loaded.
        EXPECT_FALSE(browser->navigate(back));
        EXPECT_GE(browser->stops, 1);

        // Posts are numbered from 1, views from 0.
        ASSERT_TRUE(waitFor([&] { return server.HasPost(v + 1); }, 20000));
        const QJsonObject fields = server.PostFields(v + 1);
        EXPECT_EQ(fields.value(QStringLiteral("user")).toString(), users[v]);
        EXPECT_EQ(fields.value(QStringLiteral("format")).toString(), QStringLiteral("json"));
        EXPECT_EQ(fields.value(QStringLiteral("content")).toString(), CQuorvikDlg::kGreeting);
        EXPECT_EQ(testsupport::readFile(server.PostPicture(v + 1)),
                  testsupport::readFile(w.TemporaryPicture(v)));
        // Signed in as a drag does; the browser is out of sight and the session gone.
        EXPECT_TRUE(w.IsBusy(v));
        EXPECT_EQ(w.LastSaved(), saved[v]);
        EXPECT_TRUE(w.Wall().Pictures().contains(saved[v]));
        EXPECT_TRUE(browser->geometry.isEmpty());
        EXPECT_FALSE(browser->inSession);
        RunAnimation(v);
        EXPECT_FALSE(w.IsFrozen(v));
        // Waited for, because the next round's press starts a login only if the browser has no
        // owner.
        EXPECT_TRUE(waitFor([&] { return w.BrowserOwner() == multicam::kNoView; }));
    }
    EXPECT_TRUE(boxes->shown.isEmpty()) << BoxTexts().join(u'|');

    // Every request was signed right; no key, token or secret went into an address but the
    // request token the login page needs.
    const QList<QJsonObject> log = server.Log();
    ASSERT_EQ(log.size(), 8); // request token, login, access token and post, twice
    for (const QJsonObject& entry : log) {
        const QString path = entry.value(QStringLiteral("path")).toString();
        EXPECT_TRUE(entry.value(QStringLiteral("ok")).toBool())
            << path << " " << entry.value(QStringLiteral("reason")).toString();
        EXPECT_FALSE(path.contains(QLatin1String(MicroblogServer::kAppSecret)));
        EXPECT_FALSE(path.contains(QLatin1String(MicroblogServer::kAppKey)));
        // The access token request needs the verifier too, but has to carry it outside its
        // address.
        EXPECT_FALSE(path.contains(QStringLiteral("verifier")));
    }
}

TEST_F(QuorvikMicroblog, FailedTokenRequestsAreToldAndHideTheBrowser)
{
    const struct {
        const char* name;
        const char* mode;
        // Goes into the window's settings; a secret other than the server's own spoils the
        // signature of the first request.
        QByteArray appSecret;
        QString box;
        bool login; // the request token came: the guest logs in first
    } cases[] = {
        {"wrong application secret", "normal", "not-the-secret", CQuorvikDlg::kRequestTokenError,
         false},
        {"answer without a token", "wrong", MicroblogServer::kAppSecret,
         CQuorvikDlg::kRequestTokenError, false},
        {"access refused", "deny-access", MicroblogServer::kAppSecret,
         CQuorvikDlg::kAccessTokenError, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MicroblogServer server(QString::fromLatin1(c.mode));
        ASSERT_GT(server.port, 0);
        // The recorder outlives the window of each case. A box left from the previous case would
        // end the wait below at once.
        boxes->shown.clear();
        CQuorvikDlg& w = Open(server.WblogIni(c.appSecret));
        Freeze(0);
        Press(w.Layout().microblog[0]);
        if (c.login) {
            ASSERT_TRUE(LoginPageShown(0));
            // The login itself succeeds and the callback is stopped as usual; the refusal comes
            // with the access token request that follows.
            EXPECT_FALSE(browser->navigate(server.Login(browser->address, QStringLiteral("g"))));
        }
        ASSERT_TRUE(waitFor([&] { return !boxes->shown.isEmpty(); }, 20000));
        EXPECT_EQ(BoxTexts(), QStringList{c.box});
        // The box is the signal waited for, so by then the browser must already be hidden and
        // free. The view stays frozen but not busy, which lets the guest try again with the same
        // picture.
        EXPECT_EQ(w.BrowserOwner(), multicam::kNoView);
        EXPECT_TRUE(browser->geometry.isEmpty());
        EXPECT_FALSE(browser->inSession);
        EXPECT_FALSE(w.IsBusy(0));
        EXPECT_TRUE(w.IsFrozen(0));
        // The server is new in each case, so post 1 would be the first one made here.
        EXPECT_FALSE(server.HasPost(1));
    }
}
