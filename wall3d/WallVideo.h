#pragma once

#include "VideoControls.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <memory>

class CButtonST;
class CMySliderControl;
class QLabel;
class QSlider;
class QWidget;

namespace platform::video {
class Player;
}

namespace vemo::wall {

// The wall window's video: one clip at a time played over the focused picture's place, with a
// play/pause button, a position slider (following the clip every kPositionTimerMs) and a
// volume slider below it. Owns the player and the controls, children of the wall window.
// GUI thread only: the stop too, which lasts until the player has let the clip go.
class WallVideo : public QObject {
    Q_OBJECT
public:
    static constexpr int kPositionTimerMs = 500;
    static constexpr int kPositionStepMs = 1000; // arrow keys on the position slider
    static constexpr int kVolumeStep = 50;       // and on the volume slider

    // The button's pictures (48 x 48, black transparent) and the sliders' thumbs (pure red
    // transparent), drawn by the asset maker into images/Wall/video.
    struct Pictures {
        QImage play, playHover, pause, pauseHover, thumb, volumeThumb;
    };
    static Pictures loadPictures(const QString& suiteFolder);

    WallVideo(QWidget* window, std::unique_ptr<platform::video::Player> player,
              const Pictures& pictures);
    ~WallVideo() override;

    // Plays `clip` (an absolute path) over the focused picture's rectangle and shows the
    // controls; the window then hides the engine view (playbackStarted). False, and nothing
    // starts, while a stop is in progress.
    bool startClipPlayback(const QString& clip, QRect focusedPicture);
    // Hides the video and its controls and lets the player release the clip; the stop is in
    // progress until it has.
    void startVideoStopThread();
    // A slider moved by `action` (QAbstractSlider::SliderAction) to `position`.
    void OnHScroll(int action, int position, QSlider* bar);
    void toggleClipPlayback();
    // The clip ended: it starts again from its beginning. Always 1.
    int onVideoRewind();
    void onPositionTimer();

    bool stopInProgress() const { return m_stopInProgress; }
    PauseState pauseState() const { return m_pauseState; }
    // A press inside keeps the video: the video and the controls below it down to the
    // window's bottom. Empty while no video plays.
    QRect videoRect() const { return m_videoRect; }
    platform::video::Player* player() const { return m_player.get(); }
    CMySliderControl* positionSlider() const { return m_position; }
    CMySliderControl* volumeSlider() const { return m_volume; }
    CButtonST* button() const { return m_button; }
    QLabel* timeLabel() const { return m_timeLabel; }
    QTimer& positionTimer() { return m_timer; }

signals:
    void playbackStarted();
    // The player has let the clip go.
    void stopFinished();

private:
    void showPictures(ToggleStep::Pictures pictures);
    void onReleased();

    QWidget* m_window;
    std::unique_ptr<platform::video::Player> m_player;
    Pictures m_pictures;
    CMySliderControl* m_position = nullptr;
    CMySliderControl* m_volume = nullptr;
    CButtonST* m_button = nullptr;
    QLabel* m_timeLabel = nullptr;
    QTimer m_timer;
    PauseState m_pauseState = PauseState::Stopped;
    bool m_stopInProgress = false;
    QRect m_videoRect;
};

} // namespace vemo::wall
