/*
 * Plays one clip over the focused picture and keeps the button, the sliders and m_pauseState in
 * step with the player. startClipPlayback loads the clip and lays out the controls; from then on a
 * timer moves the position slider, and a clip that ends is started again. Stopping has two halves:
 * startVideoStopThread hides everything and asks the player to quit, and the player's released
 * signal completes the stop in onReleased. In between, m_stopInProgress turns new clips away.
 */
#include "WallVideo.h"

#include "CMySliderControl.h"
#include "Controls.h"
#include "PictureGuard.h"
#include "Video.h"

#include <QLabel>
#include <QWidget>

namespace vemo::wall {

using platform::video::PlayState;

WallVideo::Pictures WallVideo::loadPictures(const QString& suiteFolder)
{
    const QString dir = suiteFolder + QStringLiteral("/images/Wall/video/");
    Pictures p;
    p.play = platform::picture::read(dir + QStringLiteral("play.png"));
    p.playHover = platform::picture::read(dir + QStringLiteral("play_hover.png"));
    p.pause = platform::picture::read(dir + QStringLiteral("pause.png"));
    p.pauseHover = platform::picture::read(dir + QStringLiteral("pause_hover.png"));
    p.thumb = platform::picture::read(dir + QStringLiteral("thumb.png"));
    p.volumeThumb = platform::picture::read(dir + QStringLiteral("volume_thumb.png"));
    return p;
}

WallVideo::WallVideo(QWidget* window, std::unique_ptr<platform::video::Player> player,
                     const Pictures& pictures)
    : QObject(window), m_window(window), m_player(std::move(player)), m_pictures(pictures)
{
    // The window becomes the player's parent, yet m_player still owns it and deletes it with this
    // object; a deleted QObject leaves its parent's child list by itself.
    m_player->setParent(window);
    SetDlgItemId(m_player.get(), kVideoWindowId);
    m_player->setGeometry(-10, -10, 1, 1);
    m_player->hide();

    m_position = new CMySliderControl(m_pictures.thumb, window);
    SetDlgItemId(m_position, kPositionSliderId);
    m_position->setSingleStep(kPositionStepMs);
    m_volume = new CMySliderControl(m_pictures.volumeThumb, window);
    SetDlgItemId(m_volume, kVolumeSliderId);
    // The slider keeps its own scale, with 0 as the loudest; volumePercent converts it before the
    // player sees it.
    m_volume->setRange(-1000, 0);
    m_volume->setSingleStep(kVolumeStep);
    m_volume->setValue(0); // loudest, as the player starts
    for (CMySliderControl* slider : {m_position, m_volume}) {
        slider->setTickPosition(QSlider::NoTicks);
        // actionTriggered comes when sliderPosition has moved but value has not, so sliderPosition
        // is read. A setValue from the code does not emit it, so the timer's updates never cause a
        // seek.
        connect(slider, &QAbstractSlider::actionTriggered, this, [this, slider](int action) {
            OnHScroll(action, slider->sliderPosition(), slider);
        });
        slider->hide();
    }

    m_button = new CButtonST(window);
    SetDlgItemId(m_button, kPlayButtonId);
    m_button->SetAlign(CButtonST::ST_ALIGN_VERT);
    m_button->SetColor(CButtonST::BTNST_COLOR_FG_IN, QColor(0, 178, 0));
    m_button->SetColor(CButtonST::BTNST_COLOR_FG_OUT, QColor(0, 128, 0));
    m_button->DrawTransparent(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    showPictures(ToggleStep::PlayPictures);
    connect(m_button, &QAbstractButton::clicked, this, &WallVideo::toggleClipPlayback);
    m_button->hide();

    m_timeLabel = new QLabel(window);
    SetDlgItemId(m_timeLabel, kTimeLabelId);
    m_timeLabel->hide();

    connect(&m_timer, &QTimer::timeout, this, &WallVideo::onPositionTimer);
    connect(m_player.get(), &platform::video::Player::stateChanged, this, [this](PlayState s) {
        // An end reported once the state is Stopped is ignored, or a clip being stopped would
        // start again.
        if (s == PlayState::Ended && m_pauseState != PauseState::Stopped)
            onVideoRewind();
    });
    connect(m_player.get(), &platform::video::Player::released, this, &WallVideo::onReleased);
}

WallVideo::~WallVideo() = default;

// A value that is neither of the two leaves the button's pictures as they are.
void WallVideo::showPictures(ToggleStep::Pictures pictures)
{
    if (pictures == ToggleStep::PlayPictures)
        m_button->SetBitmaps(m_pictures.play, qRgb(0, 0, 0), m_pictures.playHover, qRgb(0, 0, 0));
    else if (pictures == ToggleStep::PausePictures)
        m_button->SetBitmaps(m_pictures.pause, qRgb(0, 0, 0), m_pictures.pauseHover, qRgb(0, 0, 0));
}

bool WallVideo::startClipPlayback(const QString& clip, QRect focusedPicture)
{
    if (m_stopInProgress)
        return false;
    // QRect::bottom() is the last row inside, so one is added: a window 1080 high gives 1079, then
    // 1080. The video rectangle below takes the one off again.
    const int clientBottom = m_window->rect().bottom() + 1;
    const VideoLayout layout = videoLayout(focusedPicture, clientBottom);
    m_player->setGeometry(layout.video);
    m_player->load(clip);
    // The volume comes from the slider for each clip, so a setting made during the last clip
    // carries over.
    m_player->setVolume(volumePercent(m_volume->value()));
    m_player->play();

    m_pauseState = PauseState::Playing;
    showPictures(ToggleStep::PausePictures);
    // Signals are blocked so that setting up the slider does not look like a change to its
    // listeners.
    m_position->blockSignals(true);
    // The length is 64 bits wide and the slider holds an int, so it is capped. If the length is
    // not known yet, onPositionTimer sets the range later.
    m_position->setRange(0, int(std::min<qint64>(m_player->length(), INT_MAX)));
    m_position->setValue(0);
    m_position->blockSignals(false);
    m_timer.start(kPositionTimerMs);

    m_position->setGeometry(layout.position);
    m_volume->setGeometry(layout.volume);
    m_button->setGeometry(layout.button);
    m_timeLabel->setGeometry(layout.timeLabel);
    m_button->show();
    m_position->show();
    m_volume->show();
    m_player->show();
    // The controls are raised after the player is shown, so that it cannot cover them.
    m_button->raise();
    m_position->raise();
    m_volume->raise();

    m_videoRect = QRect(layout.video.topLeft(), QPoint(layout.video.right(), clientBottom - 1));
    emit playbackStarted();
    return true;
}

void WallVideo::startVideoStopThread()
{
    m_timer.stop();
    // The flag and the Stopped state are set before quit(), so a release reported from within that
    // call still completes the stop, and an end reported there does not restart the clip.
    m_stopInProgress = true;
    m_player->hide();
    m_player->setGeometry(-1, -1, 0, 0);
    m_position->hide();
    m_button->hide();
    m_volume->hide();
    m_timeLabel->hide();
    m_pauseState = PauseState::Stopped;
    m_videoRect = QRect();
    m_player->quit();
}

void WallVideo::onReleased()
{
    // Only a release that belongs to a stop counts, so stopFinished is emitted once for each stop.
    if (!m_stopInProgress)
        return;
    m_stopInProgress = false;
    emit stopFinished();
}

void WallVideo::OnHScroll(int action, int position, QSlider* bar)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub:
    case QAbstractSlider::SliderToMinimum:
    case QAbstractSlider::SliderMove:
        break;
    default:
        // Other actions leave the player alone.
        return;
    }
    if (bar == m_position) {
        // Restarting the timer puts a full interval between the seek and the next reading, so a
        // tick already due does not pull the slider back at once.
        m_timer.stop();
        m_player->seek(position);
        m_timer.start(kPositionTimerMs);
    } else if (bar == m_volume) {
        m_player->setVolume(volumePercent(position));
    }
}

void WallVideo::toggleClipPlayback()
{
    // toggleStep decides the call, the next state and the pictures together. When it asks for
    // neither play nor pause, only the state and the pictures are taken over.
    const ToggleStep step = toggleStep(m_pauseState);
    if (step.call == ToggleStep::Play)
        m_player->play();
    else if (step.call == ToggleStep::Pause)
        m_player->pause();
    m_pauseState = step.next;
    showPictures(step.pictures);
}

int WallVideo::onVideoRewind()
{
    // The player lets a clip go at its end: the same clip is opened again at 0.
    m_player->load(m_player->source());
    // m_pauseState and the button's pictures are not touched by the restart.
    m_player->play();
    return 1;
}

void WallVideo::onPositionTimer()
{
    const qint64 length = m_player->length();
    // The length may become known only after loading: with a maximum of 0 and a length of 95000
    // the range becomes 0 to 95000, and later ticks find them equal and skip this.
    if (length > 0 && m_position->maximum() != length) {
        m_position->blockSignals(true);
        m_position->setRange(0, int(std::min<qint64>(length, INT_MAX)));
        m_position->blockSignals(false);
    }
    m_position->blockSignals(true);
    m_position->setValue(int(std::min<qint64>(m_player->position(), INT_MAX)));
    m_position->blockSignals(false);
}

} // namespace vemo::wall
