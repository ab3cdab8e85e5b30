/*
 * Plays a list of videos in a loop, inside the hole of a frame picture that covers the player.
 * OnInitDialog sizes the window, renders the frame, places the player in the hole and starts the
 * first video. From then on the player's state changes drive the loop: an ended video moves on to
 * the next, a failed one is marked and skipped, and when all have failed the loop stops. A timer
 * starts playback again if it finds the player merely ready. The caller sets m_videoList
 * beforehand and keeps the list alive while the window shows.
 */
#include "CDlgMciPlay.h"

#include "ButtonSkin.h"
#include "CDlgPngTemplate.h"
#include "DialogUnits.h"
#include "Paths.h"
#include "Seams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

using platform::video::PlayState;

namespace {

// Template 152, in dialog units.
const QRect kClient(0, 0, 360, 194);
const QRect kFrameArea(0, 0, 359, 161);
const QRect kPlayer(26, 14, 302, 118);
const QRect kExit(304, 162, 56, 32);

} // namespace

CDlgMciPlay::CDlgMciPlay(QWidget* parent, std::unique_ptr<platform::video::Player> player)
    : QDialog(parent)
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Qt no longer clears the background, so paintEvent has to fill the whole window.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(dialog::DluToPixels(kClient).size());

    m_frameArea = new QWidget(this);
    SetDlgItemId(m_frameArea, 1092);
    m_frameArea->setGeometry(dialog::DluToPixels(kFrameArea));
    m_frameArea->hide();

    // Ownership passes from the unique_ptr to the Qt parent; done deletes the player earlier than
    // the parent would.
    if (!player)
        player = platform::video::makePlayer();
    m_player = player.release();
    m_player->setParent(this);
    SetDlgItemId(m_player, 1091);
    m_player->setGeometry(dialog::DluToPixels(kPlayer));
    connect(m_player, &platform::video::Player::stateChanged, this,
            &CDlgMciPlay::OnPlayStateChange);

    m_exitButton = new CButtonST(this);
    m_exitButton->setText(QStringLiteral("退出"));
    // Without focus the button cannot be pressed by the space bar.
    m_exitButton->setFocusPolicy(Qt::NoFocus);
    SetDlgItemId(m_exitButton, 1);
    m_exitButton->setGeometry(dialog::DluToPixels(kExit));
    connect(m_exitButton, &QAbstractButton::clicked, this, &CDlgMciPlay::OnExit);

    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(kTimerReady); });
}

CDlgMciPlay::~CDlgMciPlay() = default;

int CDlgMciPlay::DoModal()
{
    OnInitDialog();
    return exec();
}

bool CDlgMciPlay::OnInitDialog()
{
    // 2
    const AS_CTRLDATA rows[] = {{1092, 32, 100, 2, 0, {}}, {1, 4, 100, 0, 0, {}}};
    m_layout.AS_InitData(rows, 2, this);

    // 3
    const QRect primary = platform::seams().monitors->screens().value(0, QRect(0, 0, 1920, 1080));
    // The window takes its final size first, because the layout then moves m_frameArea, whose
    // place the frame copies below. With no screen reported, 1920 by 1080 is used.
    setGeometry(primary);
    m_layout.AS_OnSize(0, width(), height());

    // 4, 5
    m_frame = new CDlgPngTemplate(this);
    // In screen coordinates, which the frame maps back to its parent's. The frame is created after
    // the player and so lies above it.
    m_frame->m_placeRect = QRect(m_frameArea->mapToGlobal(QPoint(0, 0)), m_frameArea->size());
    m_frame->OnInitDialog();
    m_frame->show();

    // 6
    const QString exitFace = platform::suitePath(QStringLiteral("images/wedding/vedio/return.jpg"));
    if (QFile::exists(exitFace))
        LoadButtonSkin(m_exitSkin, exitFace, m_exitButton);
    // Above the frame: the button always stays reachable.
    m_exitButton->raise();

    // 7
    m_player->setGeometry(m_frame->m_holeRect.translated(m_frame->pos()));

    // 8, 9
    PlayCurrent();
    m_timer.start(kReadyCheckMs);
    return true;
}

bool CDlgMciPlay::Playable(const QString& path) const
{
    // Absolute paths of files in the suite's video folder only.
    if (!path.startsWith(u'/'))
        return false;
    // canonicalFilePath resolves links and is empty for a folder that does not exist, in which
    // case every path is refused. Only the file's immediate parent is compared, so a file in a
    // subfolder is refused too.
    const QString folder =
        QFileInfo(platform::suitePath(QStringLiteral("vedio"))).canonicalFilePath();
    return !folder.isEmpty() &&
           QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() == folder;
}

void CDlgMciPlay::PlayCurrent()
{
    if (!m_videoList || m_videoList->isEmpty() || !m_player || m_stopped)
        return;
    // An index past the end, for instance after the list got shorter, starts over at the first
    // video.
    if (m_current >= unsigned(m_videoList->size()))
        m_current = 0;
    // The marks belong to positions in the list, so a changed length discards them all.
    if (m_failed.size() != size_t(m_videoList->size()))
        m_failed.assign(size_t(m_videoList->size()), false);
    const QString path = m_videoList->at(int(m_current));
    // A video refused here takes the same path as one the player reports as failed. That handler
    // calls PlayCurrent again, but each round marks a video, so the nesting ends once none is
    // left.
    if (!Playable(path) || !m_player->load(path))
        OnPlayStateChange(PlayState::Failed);
}

void CDlgMciPlay::OnPlayStateChange(PlayState state)
{
    // After this check the list has entries, which Advance and the modulo below rely on.
    if (!m_videoList || m_videoList->isEmpty() || m_stopped)
        return;
    if (state == PlayState::Ended) {
        Advance();
        PlayCurrent();
    } else if (state == PlayState::Failed) {
        // A video that cannot be played is skipped for the rest of this showing; with none
        // left the frame stays alone and nothing is reloaded.
        if (m_failed.size() != size_t(m_videoList->size()))
            m_failed.assign(size_t(m_videoList->size()), false);
        m_failed[m_current % m_failed.size()] = true;
        // No unmarked entry remains, so going on would only reload failed videos.
        if (std::find(m_failed.begin(), m_failed.end(), false) == m_failed.end()) {
            m_stopped = true;
            m_timer.stop();
            if (m_player)
                m_player->hide();
            return;
        }
        Advance();
        PlayCurrent();
    }
}

void CDlgMciPlay::Advance()
{
    // Unsigned arithmetic wraps at the end: with 4 videos, 3 is followed by (3 + 1) % 4 = 0, and
    // if 0 is marked, by 1. A single video follows itself and so repeats. The bounded loop ends
    // even when every entry is marked.
    const unsigned count = unsigned(m_videoList->size());
    for (unsigned step = 0; step < count; ++step) {
        m_current = (m_current + 1) % count;
        if (m_current >= m_failed.size() || !m_failed[m_current])
            return;
    }
}

void CDlgMciPlay::OnTimer(int id)
{
    // Ready is the only state acted on, so a check during playback does not restart the video.
    if (id == kTimerReady && m_player && m_player->state() == PlayState::Ready)
        PlayCurrent();
}

void CDlgMciPlay::OnExit()
{
    reject();
}

void CDlgMciPlay::done(int result)
{
    // Stopped before the player goes; the null pointer then makes PlayCurrent and OnTimer do
    // nothing.
    m_timer.stop();
    // The player and its threads end with the window's showing.
    delete m_player;
    m_player = nullptr;
    QDialog::done(result);
}

void CDlgMciPlay::keyPressEvent(QKeyEvent* event)
{
    // QDialog would close on Escape and press a default button on Enter, so these keys end here.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CDlgMciPlay::paintEvent(QPaintEvent*)
{
    // Black under the frame, like the player's own borders; the frame's colour around it.
    QPainter p(this);
    // The colour is invalid when the frame picture could not be read; everything is black then.
    const QColor around =
        m_frame && m_frame->m_edgeColour.isValid() ? m_frame->m_edgeColour : QColor(Qt::black);
    p.fillRect(rect(), around);
    if (m_frame)
        p.fillRect(m_frame->geometry(), Qt::black);
}

void CDlgMciPlay::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    m_layout.AS_OnSize(0, width(), height());
}
