#pragma once

#include "CRenderThread.h"
#include "CWallManager.h"
#include "WallController.h"
#include "WallVideo.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <mutex>
#include <thread>

namespace irr::scene {
class CameraAnimator;
}
namespace platform::ipc {
class Endpoint;
}

// Sent to the window "HideDlg" when the wall hides itself.
inline constexpr quint32 WM_WALL_HIDDEN = 0x0400 + 778;

// The wall window "Sorvane": a frameless window over the display screen whose native child
// view the engine draws into from the render thread. GUI thread.
//
// Who does what: this window turns window-system events, keys and messages into calls on the
// WallController (GUI thread), which owns the tour timers, the folder loads (a thread each,
// one at a time) and the picture decoders; every change of the scene reaches the
// CRenderThread as a short task, run between frames under the scene lock; the render thread
// owns the engine device, the CWallManager and the CameraAnimator. Only the wall's own exits
// (Esc or Z, the hide and OK commands, a hidden window) end it: a close request from the
// window system is refused.
class CmfcVemoDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kCommandMessage = 0x0111; // commands 2004 (hide) and 1 (OK)
    static constexpr int kHideCommand = 2004;

    explicit CmfcVemoDlg(QWidget* parent = nullptr);
    ~CmfcVemoDlg() override;

    // Shows the window and starts the engine. False (after the message) when no driver starts.
    bool OnInitDialog();
    void handleKeyDown(int qtKey);
    void hideWall();
    void exitWall();
    void OnOK();

    // Shows the pictures of a folder (absolute path): decoded on a load thread, placed on the
    // render thread; returns at once.
    void loadFolder(const QString& folder);
    // Posts a left press at a point of the engine view to the camera animator.
    void pressAt(QPoint point);
    // A press as the video takes it: in video mode it keeps or ends the video; otherwise a
    // press on the settled focus that is a video thumbnail plays its clip. False when the
    // press is not the video's.
    bool pressForVideo(QPoint point);
    // A guest's press: the video's, else the scene's.
    void onPress(QPoint point);

    vemo::wall::WallVideo* video() const { return m_video; }
    vemo::wall::CRenderThread* renderThread() const { return m_render.get(); }
    irr::scene::CameraAnimator* animator() const { return m_animator; }
    vemo::wall::CWallManager* wall() const { return m_wall; }
    vemo::wall::WallController* controller() const { return m_controller.get(); }
    std::recursive_mutex& sceneLock() { return m_sceneLock; }
    QWidget* engineView() const { return m_view; }
    QSize photoSize() const { return m_photoSize; }

signals:
    void previousPictureRequested();
    void nextPictureRequested();
    void folderShown(int pictures);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    irr::IrrlichtDevice* createEngineDevice();
    bool setUpScene(irr::IrrlichtDevice* device);
    void endRenderThread();
    void showEngineView(bool show);

    QWidget* m_view = nullptr;
    std::unique_ptr<platform::ipc::Endpoint> m_endpoint;
    std::unique_ptr<vemo::wall::CRenderThread> m_render;
    std::unique_ptr<vemo::wall::WallController> m_controller;
    std::recursive_mutex m_sceneLock;
    vemo::wall::CWallManager* m_wall = nullptr;
    irr::scene::CameraAnimator* m_animator = nullptr;
    irr::scene::ICameraSceneNode* m_camera = nullptr;
    QSize m_photoSize;
    QSize m_viewSize;
    int m_screenWidth = 0;
    QString m_startFolder;
    QString m_workCopyFolder;
    vemo::wall::WallVideo* m_video = nullptr;
    QImage m_background; // around the video
    bool m_ending = false;
    int m_showCursor = 1;
};
