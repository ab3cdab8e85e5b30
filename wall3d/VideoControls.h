#pragma once

#include <QRect>
#include <QString>

namespace vemo::wall {

// Control ids of the wall window's video.
inline constexpr int kVideoWindowId = 2009;
inline constexpr int kPositionSliderId = 2010;
inline constexpr int kPlayButtonId = 2011;
inline constexpr int kVolumeSliderId = 2012;
inline constexpr int kTimeLabelId = 2013;

// Where the video and its controls go for a focused picture's rectangle: the video over the
// picture with its bottom raised by kVideoBottomRaisePx, the button, the position slider and
// the volume slider in a row below it (the sliders reach the window's bottom), the time label
// over the button.
struct VideoLayout {
    static constexpr int kVideoBottomRaisePx = 30;
    QRect video;
    QRect position;
    QRect volume;
    QRect button;
    QRect timeLabel;
};
VideoLayout videoLayout(QRect focusedPicture, int clientBottom);

// 0 playing, 1 paused, 2 stopped.
enum class PauseState { Playing = 0, Paused = 1, Stopped = 2 };
// What the play/pause button does in a state: the next state, the player's call and which
// pictures the button shows then (the play pictures while paused, the pause pictures while
// playing).
struct ToggleStep {
    enum Call { None, Play, Pause };
    enum Pictures { Unchanged, PlayPictures, PausePictures };
    PauseState next;
    Call call;
    Pictures pictures;
};
ToggleStep toggleStep(PauseState state);

// The volume slider's level (-1000 silent .. 0 loudest) as the player's percent.
int volumePercent(int level);

// The clip a thumbnail stands for: its path without the last extension, taken below
// `folder` when the name is relative ("Clip.AVI.bmp" plays "Clip.AVI").
QString clipOfThumbnail(const QString& folder, const QString& name);

} // namespace vemo::wall
