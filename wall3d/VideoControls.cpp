/*
 * Pure calculations for the video over a picture: where the widgets go, what the play button does
 * next, the volume scale and the clip path behind a thumbnail. Nothing here keeps state or touches
 * a widget.
 */
#include "VideoControls.h"

#include "Paths.h"

#include <algorithm>

namespace vemo::wall {

VideoLayout videoLayout(QRect focusedPicture, int clientBottom)
{
    VideoLayout out;
    const int l = focusedPicture.left();
    const int w = focusedPicture.width();
    // Exclusive bottom edge of the video.
    const int b = focusedPicture.top() + focusedPicture.height() - VideoLayout::kVideoBottomRaisePx;
    // A picture 400 high with its top at 50 gives b = 420 and a video 370 high; one less than 30
    // high gives height 0, not a negative one.
    out.video = QRect(l, focusedPicture.top(), w, std::max(0, b - focusedPicture.top()));
    const int below = clientBottom - b;
    out.position = QRect(l + 60, b + 10, 2 * w / 3, below);
    out.volume = QRect(l + 60 + int(2.0 * w / 3.0), b + 10, 60, below);
    out.button = QRect(l, b, 48, 48);
    out.timeLabel = QRect(l + 5, b, 50, 18);
    return out;
}

ToggleStep toggleStep(PauseState state)
{
    switch (state) {
    case PauseState::Paused:
        return {PauseState::Playing, ToggleStep::Play, ToggleStep::PausePictures};
    case PauseState::Playing:
        return {PauseState::Paused, ToggleStep::Pause, ToggleStep::PlayPictures};
    case PauseState::Stopped:
        break;
    }
    return {PauseState::Stopped, ToggleStep::None, ToggleStep::Unchanged};
}

int volumePercent(int level)
{
    // -250 becomes 75; a level outside the range counts as its nearest end.
    return (std::clamp(level, -1000, 0) + 1000) / 10;
}

QString clipOfThumbnail(const QString& folder, const QString& name)
{
    const QString path = platform::isAbsolutePath(name) ? name : folder + QLatin1Char('/') + name;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name is no extension: "a.b/clip" stays whole.
    return dot > path.lastIndexOf(QLatin1Char('/')) ? path.left(dot) : path;
}

} // namespace vemo::wall
