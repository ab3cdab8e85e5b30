#pragma once

#include "WritingGeometry.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

namespace vemo::wall {

class WallController;
class WritingWall;

// What the pointer input needs of the 3D scene; the wall window answers through the render
// thread.
class IWallScene {
public:
    struct Press {
        int rest = 0; // isCameraAtRest at the point: 0 nothing, 1 a cube, 2 the settled focus
        bool focused = false; // a picture is focused after the press
        QString focusName;    // its node name
        QRect pictureRect;    // the focus on the screen (rest 2)
        int fitState = 0;     // the animator's fit state
        QImage around;        // the engine's last frame, when asked for and rest is 2
    };
    virtual ~IWallScene() = default;
    // Tests the point; unless it hits the settled focus, the press goes to the animator (which
    // focuses, refocuses or drops a picture). The last frame is taken only when `frameIfSettled`
    // and the press hits the settled focus.
    virtual Press press(QPoint at, bool frameIfSettled) = 0;
    virtual void pauseRendering() = 0;
    virtual void resumeRendering() = 0;
    virtual void showEngineView(bool shown) = 0;
    // A press where nothing lies (x, -2000): the focus goes and the camera draws back.
    virtual void unfocus(int x) = 0;
    virtual void setDragging(bool on) = 0;
    // The cube of a page shows the page as its file now holds it.
    virtual void refreshPicture(const QString& nodeName) = 0;
    // The node name of the focus, empty without one.
    virtual QString focusName() = 0;
};

// Every press, move and release of the wall, from the mouse (contact 0) or a touch contact:
// the normal mode hands presses to the scene and plays voice notes; a press on the settled
// focus of the writing wall starts writing on the page flat on the screen; a tap outside the
// page (2000 ms after the last mode change) writes it back and ends writing. GUI thread.
class WallPointer {
public:
    static constexpr qint64 kModeGuardMs = 2000;
    static constexpr int kZoneButtonPx = 48;

    struct View {
        std::function<void(const QRect&)> repaint;                  // part of the surface to show
        std::function<void(const ZoneRects&, int)> showZoneButtons; // zones, count
        std::function<void()> hideZoneButtons;
        std::function<void(const QString&)> playVoiceNote; // an existing WAV file
        std::function<int()> screenWidth;                  // for the unfocus press
        // The page could not be written back when writing ended: the path and the reason.
        std::function<void(const QString&)> pageNotWritten;
    };

    WallPointer(IWallScene& scene, WallController& modes, WritingWall& writing, View view);

    // flags: bit 0 set while the button is down (touch moves always pass 1).
    void onPointerDown(int flags, QPoint at, quint32 contact);
    void onPointerMove(int flags, QPoint at, quint32 contact, qint64 nowMs);
    void onPointerUp(int flags, QPoint at, quint32 contact);
    // The idle tour's press at (0, 0) with the last press's flags.
    void pressLikeLast(QPoint at) { onPointerDown(m_lastFlags, at, 0); }

    // Writing starts on the settled focus `name` whose picture lies at `pictureRect`.
    void enterWriting(const IWallScene::Press& pressed, QPoint at, quint32 contact);
    // Writing ends: the page is written back and the wall shows it again. A page that cannot
    // be written is told once writing has ended; it waits for the next write-back.
    void exitWriting(int x);
    // A folder switch left writing mode without writing the page back.
    void writingLeftElsewhere();

    // Milliseconds of the last paint of the surface (the brush repaints at most once per
    // paint + 10 ms).
    void setPaintDurationMs(int ms) { m_paintMs = ms; }
    QPoint lastPress() const { return m_lastPress; }
    QRect focusedPictureRect() const { return m_focusRect; }
    QRect videoRect() const { return m_videoRect; }
    // A press in video mode.
    void setVideoPress(std::function<void(QPoint)> press) { m_videoPress = std::move(press); }
    // A press on the settled focus; true when it started a video.
    void setVideoStart(std::function<bool(const IWallScene::Press&)> start)
    {
        m_videoStart = std::move(start);
    }

private:
    void repaint(const QRect& rect);

    IWallScene& m_scene;
    WallController& m_modes;
    WritingWall& m_writing;
    View m_view;
    int m_lastFlags = 0;
    QPoint m_lastPress;
    QRect m_focusRect;
    QRect m_videoRect;
    int m_paintMs = 0;
    qint64 m_lastBrushRepaintMs = 0;
    QRect m_pendingBrush;
    std::function<void(QPoint)> m_videoPress;
    std::function<bool(const IWallScene::Press&)> m_videoStart;
};

} // namespace vemo::wall
