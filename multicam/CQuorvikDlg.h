#pragma once

#include "CBitmapEx.h"
#include "CCameraCapture.h"
#include "HttpClient.h"
#include "Microblog.h"
#include "MulticamLayout.h"
#include "PictureWall.h"
#include "WebBrowser.h"

#include <QBasicTimer>
#include <QDialog>
#include <QImage>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QMenu;

// The two-camera sign-in window "Quorvik": frameless over the whole primary screen, two live
// camera views over a background picture, a snapshot and a microblog button under each view
// and the scrolling wall of the day's pictures between them. A guest takes a snapshot (after a
// five-second countdown) and drags the frozen picture out of its view to sign in: the picture
// is saved into today's folder, flies to the middle, rests and shrinks into the wall.
//
// The screen is three images of the screen's size: the back buffer (what is painted), the
// background and the clean copy (the screen without the moving picture). Live views are
// painted by their capture objects, everything else from the back buffer. GUI thread.
//
// A guest whose picture is frozen can post it to the microblog service under their own
// account: the microblog button asks the service for a request token, shows its login page in
// the embedded browser over the view and starts the on-screen keyboard; when the page sends
// the browser to the callback address, the window asks for the access token, posts a greeting
// with the picture and signs the guest in as a drag does. The requests run on worker threads;
// their answers come back to the GUI thread.
class CQuorvikDlg : public QDialog {
    Q_OBJECT
public:
    using CameraFactory = std::function<std::unique_ptr<platform::Camera>()>;

    // Timer ids; the shrink, flight and rest timers of view v are the id + v.
    enum TimerId {
        kWallScrollTimer = 1,
        kShrinkTimer = 2,
        kFlightTimer = 4,
        kRestTimer = 6,
        kCountdownTimer = 10,
    };
    static constexpr int kWallScrollMs = 33;
    static constexpr int kStepMs = 33;
    static constexpr int kRestMs = 1000;
    static constexpr int kCountdownMs = 5000;
    static constexpr int kJpegQuality = 90;

    static inline const QString kRequestTokenError = QStringLiteral("获取token key出错");
    static inline const QString kAccessTokenError = QStringLiteral("获取access key出错");
    static inline const QString kGreeting =
        QStringLiteral("我在婚礼现场签到啦！送上最真挚的祝福，祝新人百年好合、幸福美满！");

    // `cameras` makes one kit per capture object (default platform::makeCamera); `browser`
    // makes the embedded browser (none: the microblog button only starts the keyboard).
    explicit CQuorvikDlg(CameraFactory cameras = {}, platform::WebBrowserFactory browser = {},
                         QWidget* parent = nullptr);
    ~CQuorvikDlg() override;

    // The sign-in steps; the timer handlers run them, tests call them directly.
    void OnLButtonDown(QPoint point);
    void OnMouseMove(QPoint point);
    void OnLButtonUp(QPoint point);
    void OnTimer(int id);
    void ToggleSnapshot(int view);
    void CheckDrop(int view);
    // Saves view v's frozen picture into today's folder and starts its flight; false (with a
    // "Tips" box) when it could not be saved.
    bool SaveSignIn(int view);
    void DrawWall();
    void LoadTodayPictures();
    void StepToCentre(int view);
    void StepIntoWall(int view);
    void SaveToCleanCopy(const QRect& rect);
    void RestoreFromCleanCopy(const QRect& rect);
    void PlayWaveFile(const QString& path);
    // The right-click menu that stands in for the system menu (About).
    QMenu* SystemMenu();

    // Microblog posting.
    void OnMicroblogButton(int view);
    // Starts the request-token request; its answer continues in OnRequestToken.
    void GetRequestToken();
    // Starts the access-token request with the verifier; its answer continues in
    // OnAccessToken.
    void GetAccessToken();
    // Starts the post of `text` with the PNG file `picture` (read now; left out when
    // missing); false when it could not start. The guest's tokens are forgotten once the post
    // is signed.
    bool PostPicture(const QString& text, const QString& picture);
    // Starts the on-screen keyboard unless it runs; true when it was running.
    bool ShowScreenKeyboard();
    void OnDocumentComplete(const QUrl& url);
    // False when the browser must not go to `url` (the callback with the verifier).
    bool OnBeforeNavigate2(const QUrl& url);
    // The post's answer, for the authorization it belongs to.
    void OnMicroblogResult(int authorization, const platform::HttpResponse& response);

    // State, for the program's tests.
    const multicam::Settings& Settings() const { return m_settings; }
    const multicam::Layout& Layout() const { return m_layout; }
    const PictureWall& Wall() const { return *m_wall; }
    PictureWall& Wall() { return *m_wall; }
    CCameraCapture& Camera(int view) { return *m_cameras[size_t(view)]; }
    bool IsCameraOpen(int view) const { return m_cameraOpen[size_t(view)]; }
    int DeviceOfView(int view) const { return m_deviceIndex[size_t(view)]; }
    bool IsFrozen(int view) const;
    bool IsBusy(int view) const { return m_state[size_t(view)].busy; }
    bool IsDragging(int view) const { return m_state[size_t(view)].dragging; }
    bool IsCountdownRunning() const { return m_countdown; }
    int ActiveView() const { return m_activeView; }
    bool IsTimerRunning(int id) const;
    QRect MovingRect(int view) const { return m_state[size_t(view)].moving; }
    const QImage& FrozenPicture(int view) const { return m_state[size_t(view)].frozen; }
    QString TemporaryPicture(int view) const { return m_state[size_t(view)].temporaryFile; }
    QString LastSaved() const { return m_lastSaved; }
    const QImage& BackBuffer() const { return m_backBuffer; }
    const QImage& CleanCopy() const { return m_cleanCopy; }
    const QImage& Background() const { return m_background; }
    const CBitmapEx& SnapshotFace(int view) const { return m_snapshotFace[size_t(view)]; }
    // The folder of today's pictures.
    QString TodayFolder() const;
    // The view the browser serves, kNoView when it is free.
    int BrowserOwner() const { return m_browserOwner; }
    int Authorization() const { return m_authorization; }
    bool HasMicroblogRequests() { return !m_http->idle(); }
    void SetMicroblogTimeouts(int connectMs, int totalMs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct ViewState {
        bool dragging = false;
        bool busy = false;
        QPoint dragStart;
        QImage frozen; // the view's size, the whole frame scaled into it
        QRect moving;
        QRect previous;
        multicam::Shrink shrink;
        int flightStep = 0;
        std::vector<QPoint> path;
        QString temporaryFile;
    };

    void OnInitDialog();
    void ComposeScreen();
    void StartCameras();
    void OnCountdownEnd();
    void OnRestOver(int view);
    void FinishSignIn(int view);
    // Redraws snapshot button v's face (Snapshot or ReSnapshot) over the clean copy.
    void RedrawSnapshotButton(int view, bool frozenFace);
    void SetFrozen(int view, bool frozen);
    bool IsLive(int view) const;
    void SetTimer(int id, int ms);
    void KillTimer(int id);
    QString ExePath(const QString& relative) const;
    QString NewSnapshotPath(const QDateTime& time) const;
    void OnRequestToken(int authorization, const platform::HttpResponse& response);
    void OnAccessToken(int authorization, const platform::HttpResponse& response);
    // The browser is free again: out of sight, its session ended, the guest's tokens gone.
    void FreeBrowser();
    void ForgetTokens();
    void StartRequest(platform::HttpRequest request,
                      void (CQuorvikDlg::*answer)(int, const platform::HttpResponse&));
    void MicroblogBox(const QString& text);

    CameraFactory m_cameraFactory;
    multicam::Settings m_settings;
    multicam::Layout m_layout;
    QSize m_screen;
    std::array<CBitmapEx, multicam::kViews> m_snapshotFace;
    std::array<CBitmapEx, multicam::kViews> m_microblogFace;
    std::array<std::unique_ptr<CCameraCapture>, multicam::kViews> m_cameras;
    std::array<bool, multicam::kViews> m_cameraOpen{};
    std::array<int, multicam::kViews> m_deviceIndex{0, 1};
    MulticamFrozenFlags m_frozenFlags;
    std::array<ViewState, multicam::kViews> m_state;
    int m_activeView = multicam::kNoView;
    bool m_countdown = false;
    QImage m_backBuffer;
    QImage m_background;
    QImage m_cleanCopy;
    std::unique_ptr<PictureWall> m_wall;
    std::map<int, QBasicTimer> m_timers;
    QMenu* m_systemMenu = nullptr;
    QString m_lastSaved;

    // Microblog: the settings, the tokens of the guest being served, the browser.
    enum class MicroblogStep { Idle, RequestToken, Login, AccessToken, Posting };
    microblog::Config m_microblog;
    microblog::Token m_requestToken;
    QByteArray m_verifier;
    QUrl m_authorizeAddress;
    microblog::Token m_access;
    int m_browserOwner = multicam::kNoView;
    int m_authorization = 0; // counts authorizations; stale answers carry an older number
    MicroblogStep m_step = MicroblogStep::Idle;
    int m_connectTimeoutMs = 5000;
    int m_totalTimeoutMs = 20000;
    std::unique_ptr<platform::WebBrowser> m_browser;
    // Last: its threads end before anything they answer to.
    std::unique_ptr<platform::HttpWorker> m_http;
};
