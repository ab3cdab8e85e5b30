#pragma once

#include "CBitmapEx.h"
#include "CCameraCapture.h"
#include "MulticamLayout.h"
#include "PictureWall.h"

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

    // `cameras` makes one kit per capture object (default platform::makeCamera).
    explicit CQuorvikDlg(CameraFactory cameras = {}, QWidget* parent = nullptr);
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
        QImage frozen; // the view's size, the top-left of the frame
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
};
