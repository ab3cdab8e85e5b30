#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <irrlicht.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace vemo::wall {
class CWallManager;
}

namespace irr::scene {

// The wall camera's motion: eases along the wall to the pan goal or the focused picture and
// to the distance at which the focus shows at the photo size, and swaps the focus between
// its thumbnail and its full picture (only the focus ever shows a full picture: a cube the
// focus leaves gets its thumbnail back). Runs on the render thread (animateNode inside
// drawAll, OnEvent and the other operations from tasks handed to that thread), under the
// scene lock.
class CameraAnimator : public ISceneNodeAnimator {
public:
    // Decodes the focus's full picture elsewhere; the result comes back through
    // pictureLoaded with the same serial. Without one the picture is decoded at once.
    using PictureLoader = std::function<void(unsigned serial, const QString& file, QSize box)>;

    static constexpr f32 kTargetEase = 50.0f;
    static constexpr f32 kPositionEase = 80.0f;
    static constexpr f32 kDepthEase = 20.0f;
    static constexpr f32 kOverviewZ = -700.0f;
    static constexpr f32 kFocusZ = -180.0f;
    static constexpr f32 kPanPerPixel = 0.2f / 0.009f;
    static constexpr int kFitTolerancePx = 10;

    CameraAnimator(vemo::wall::CWallManager* wall, IrrlichtDevice* device, ISceneManager* smgr,
                   u32 startTimeMs, int photoWidth, int photoHeight);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* createClone(ISceneNode*, ISceneManager* = nullptr) override
    {
        return nullptr;
    }
    bool isEventReceiverEnabled() const override { return true; }
    // Left presses pick and focus; always false.
    bool OnEvent(const SEvent& event) override;
    // A left press at (x, y) on the screen, as the engine delivers one.
    void pressLeftButton(s32 x, s32 y);

    void setZoom(f32 a, bool reset);
    void setSceneLock(std::recursive_mutex* lock) { m_sceneLock = lock; }
    // Width of the primary screen in pixels (the fit distance follows it).
    void setScreenWidth(int widthPx) { m_screenWidthPx = widthPx; }
    // Where the pointer is now, in engine-window pixels (any thread).
    void setCursorPosition(int x, int y)
    {
        m_cursorX.store(x);
        m_cursorY.store(y);
    }

    ISceneNode* pickNode(int x, int y);
    // 0 nothing at the point, 2 the focus with the camera settled on it, 1 otherwise.
    int isCameraAtRest(int x, int y);
    void focusNode(ISceneNode* node);
    void loadFocusPicture();
    void restoreThumbnail();
    void setPictureLoader(PictureLoader loader) { m_loader = std::move(loader); }
    // A full picture decoded for the focus of `serial`; ignored when the focus moved since.
    // True when the focus shows it now.
    bool pictureLoaded(unsigned serial, const QImage& picture);
    // Whether the last frame moved the camera or a picture: while it did, frames go on.
    bool moving() const { return m_moving; }
    // The focused picture's rectangle on the engine window (empty without a focus).
    QRect findPictureRect();

    ISceneNode* focus() const { return m_focus; }
    ISceneNode* previousFocus() const { return m_previousFocus; }
    // Forgets the focus without touching its cube (which goes with the wall).
    void clearFocus()
    {
        m_focus = nullptr;
        m_previousFocus = nullptr;
        ++m_focusSerial;
    }
    bool dragging() const { return m_dragging; }
    void setDragging(bool on) { m_dragging = on; }
    f32 goalX() const { return m_goalX; }
    f32 goalZ() const { return m_goalZ; }
    int maxX() const { return m_maxX; }
    int fitState() const { return m_fitState; }
    f32 fitZ() const { return m_fitZ; }
    // The focus rectangle as of the last frame (any thread).
    QRect lastPictureRect() const;

private:
    // Makes `node` the focus; the cube the focus leaves shows its thumbnail again.
    void moveFocusTo(ISceneNode* node);

    std::recursive_mutex* m_sceneLock = nullptr;
    bool m_dragging = false;
    ISceneNode* m_previousFocus = nullptr;
    IrrlichtDevice* m_device;
    ISceneManager* m_smgr;
    vemo::wall::CWallManager* m_wall;
    u32 m_lastTime;
    f32 m_goalX = 0;
    f32 m_goalZ = -1700.0f;
    f32 m_xSpeed = 0;
    int m_maxX = 0;
    core::position2d<s32> m_lastCursor{0, 0};
    ISceneNode* m_focus = nullptr;
    int m_photoWidth;
    int m_photoHeight;
    int m_screenWidthPx = 1920;
    std::atomic<int> m_cursorX{0};
    std::atomic<int> m_cursorY{0};

    ICameraSceneNode* m_camera = nullptr;
    f32 m_previousZ = 0;
    f32 m_lastZ = 0;
    int m_fitState = 0;
    f32 m_fitZ = -200.0f;
    f32 m_savedFitZ = -365.0f;
    f32 m_frustumRatio = 1.0f;
    mutable std::mutex m_rectMutex;
    QRect m_lastRect;
    PictureLoader m_loader;
    unsigned m_focusSerial = 0;
    bool m_moving = true;
};

} // namespace irr::scene
