#pragma once

#include "CRenderThread.h"
#include "CWallManager.h"
#include "CWave.h"
#include "WallController.h"
#include "WallPointer.h"
#include "WallVideo.h"
#include "WritingWall.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>

#include <memory>
#include <mutex>
#include <thread>

class CAutoSizePrinter;
class CIni;
class CPrivateMenu;
namespace irr::scene {
class CameraAnimator;
}
namespace platform::ipc {
class Endpoint;
}
namespace UICONTROL {
class CButtonEx;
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
//
// Pointer input (mouse as contact 0, every touch point as a contact of its own) goes to the
// WallPointer, which answers through this window's IWallScene side; in writing mode the engine
// view is hidden and this window paints the writing surface.
class CmfcVemoDlg : public QWidget, private vemo::wall::IWallScene {
    Q_OBJECT
public:
    static constexpr quint32 kCommandMessage = 0x0111; // commands 2004 (hide), 2005-2007, 1 (OK)
    static constexpr int kHideCommand = 2004;
    static constexpr int kEraserOffCommand = 2005;
    static constexpr int kEraserOnCommand = 2006;
    static constexpr int kPenCommand = 2007;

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

    vemo::wall::WallVideo* video() const { return m_video; }
    vemo::wall::CRenderThread* renderThread() const { return m_render.get(); }
    irr::scene::CameraAnimator* animator() const { return m_animator; }
    vemo::wall::CWallManager* wall() const { return m_wall; }
    vemo::wall::WallController* controller() const { return m_controller.get(); }
    std::recursive_mutex& sceneLock() { return m_sceneLock; }
    QWidget* engineView() const { return m_view; }
    QSize photoSize() const { return m_photoSize; }
    vemo::wall::WritingWall* writing() const { return m_writing.get(); }
    vemo::wall::WallPointer* pointer() const { return m_pointer.get(); }
    // Zone button 1 to 4 (the window's commands 2001, 2002, 2019, 2020).
    UICONTROL::CButtonEx* zoneButton(int zone) const { return m_zoneButtons[size_t(zone - 1)]; }
    // Saves strip `zone` (1 to 4) of the page being written on into the day's pictures.
    void saveZoneButton(int zone);
    // The toolbar's save of the writing rectangle; false when nothing was saved.
    bool savePicture();
    // Window commands 2005 to 2007 (pen tools).
    void onCommand(int id);

    // The toolbar's commands.
    CPrivateMenu* toolbar() const { return m_toolbar; }
    // Exit (also the exit key): on the writing wall asks whether the pages stay for next time.
    void onToolbarExit();
    void deleteWithPassword();
    void choosePen(bool brush);
    void chooseEraser();
    void setPenWidth(int width);
    void pickPenColour();
    // The page written on again from its last saved state.
    void reSign();
    void startRecording();
    void mailPictures();
    void printPictures();
    // A new blank copy of the focused page, added to the wall.
    void newPage();

signals:
    void previousPictureRequested();
    void nextPictureRequested();
    void folderShown(int pictures);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // IWallScene, answered on the render thread.
    Press press(QPoint at, bool frameIfSettled) override;
    void pauseRendering() override;
    void resumeRendering() override;
    void showEngineView(bool shown) override;
    void unfocus(int x) override;
    void setDragging(bool on) override;
    void refreshPicture(const QString& nodeName) override;
    QString focusName() override;

    // Tries again the pages whose write-back failed; the ones that still fail are logged and,
    // when the wall ends, told.
    void writeBackWaitingPages(bool ending);
    // A press on the settled focus: plays its clip when it is a video thumbnail and no stop is
    // in progress.
    bool startVideo(const Press& pressed);
    // Mouse and touch events of the window and its engine view; true when handled.
    bool pointerEvent(QEvent* event);
    void updateCursor(QPoint at);
    void setUpWriting(const CIni& ini);
    irr::IrrlichtDevice* createEngineDevice();
    struct ScenePictures {
        QImage pause1, pause2, background; // the background at the view's size
    };
    ScenePictures loadScenePictures() const;
    bool setUpScene(irr::IrrlichtDevice* device, const ScenePictures& pictures);
    void endRenderThread();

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
    // The engine's last frames for the writing wall, on the render thread: two, because the
    // page laid out last keeps its frame until the next one is.
    std::array<QImage, 2> m_frames;
    size_t m_nextFrame = 0;
    bool m_ending = false;
    int m_showCursor = 1;
    QString m_storageRoot;
    CPrivateMenu* m_toolbar = nullptr;
    std::unique_ptr<CAutoSizePrinter> m_printer; // chosen at the first print, kept for the run
    bool m_printFit = false;
    CWave m_recorder;
    std::unique_ptr<vemo::wall::WritingWall> m_writing;
    std::unique_ptr<vemo::wall::WallPointer> m_pointer;
    std::array<UICONTROL::CButtonEx*, vemo::wall::kMaxZones> m_zoneButtons{};
};
