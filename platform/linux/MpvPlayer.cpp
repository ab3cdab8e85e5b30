/*
 * Plays video through libmpv: commands go to the core asynchronously, and its events come back to
 * update the cached state, position, length and size. Pictures are drawn by mpv into the OpenGL
 * view, or into an image that paintEvent stretches over the widget. A load is followed first by
 * its serial, then by the playlist entry id from the reply, so that file events of an older load
 * do not pass for the new one's. The OpenGL render context has to exist before a file is loaded,
 * and render contexts have to be freed before the core.
 */
#include "MpvPlayer.h"

#include "MpvLibrary.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <mpv/render_gl.h>

#include <algorithm>
#include <clocale>
#include <cstring>

namespace platform::video {
namespace {

// Called only where a player's core exists, which needs the library.
const MpvLibrary& lib()
{
    return *mpvLibrary();
}

// Tags for observe_property, which come back as reply_userdata of a property change. A load's
// serial may have the same number, but drainEvents looks at the event type first, so the two do
// not mix.
enum Observed : quint64 { kTimePos = 1, kDuration, kPause, kIdle, kWidth, kHeight };
// Reply tag of a stop; load replies count up from 1.
constexpr quint64 kQuitReply = quint64(1) << 62;

void setOption(mpv_handle* mpv, const char* name, const QByteArray& value)
{
    lib().set_option_string(mpv, name, value.constData());
}

// Has to run between create and initialize, because options such as config and load-scripts take
// effect while the core initialises.
void configure(mpv_handle* mpv)
{
    // No user configuration, scripts or network helpers: the player plays local files only.
    setOption(mpv, "config", "no");
    setOption(mpv, "load-scripts", "no");
    setOption(mpv, "ytdl", "no");
    setOption(mpv, "osc", "no");
    setOption(mpv, "load-stats-overlay", "no");
    setOption(mpv, "load-osd-console", "no");
    setOption(mpv, "load-auto-profiles", "no");
    setOption(mpv, "input-default-bindings", "no");
    setOption(mpv, "input-vo-keyboard", "no");
    setOption(mpv, "terminal", "no");
    // Hands the pictures to the render API instead of a window of mpv's own.
    setOption(mpv, "vo", "libmpv");
    // Software decoding, and no probing of the GPU decoders' libraries either.
    setOption(mpv, "hwdec", "no");
    setOption(mpv, "gpu-hwdec-interop", "no");
    // The core stays alive without a file, so one player can load one file after another. With
    // keep-open off, the end of a file arrives as an end-file event, not as a pause on the last
    // picture.
    setOption(mpv, "idle", "yes");
    setOption(mpv, "keep-open", "no");
    // Unset or empty gives the device alsa/default, a value such as hw:1 gives alsa/hw:1, and none
    // selects mpv's null output, which keeps normal playing speed without sound.
    const QByteArray sound = qgetenv("SUITE_SOUND");
    if (sound == "none") {
        setOption(mpv, "ao", "null");
    } else {
        setOption(mpv, "ao", "alsa");
        setOption(mpv, "audio-device", "alsa/" + (sound.isEmpty() ? QByteArray("default") : sound));
        // A missing sound device must not change how the video plays.
        setOption(mpv, "audio-fallback-to-null", "yes");
    }
}

// Asks the context current on the calling thread, so the render context has to be created with the
// view's context current, as it is in initializeGL.
void* glProcAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

// The reply to loadfile is a map that names the playlist entry it made. Without a usable id the
// result is -1, which drainEvents matches to no file event.
qint64 entryIdOf(const mpv_node& result)
{
    if (result.format != MPV_FORMAT_NODE_MAP || !result.u.list)
        return -1;
    for (int i = 0; i < result.u.list->num; ++i) {
        if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
            result.u.list->values[i].format == MPV_FORMAT_INT64)
            return result.u.list->values[i].u.int64;
    }
    return -1;
}

} // namespace

// libmpv refuses to create a core unless LC_NUMERIC is C, and on Unix Qt's application object sets
// the locale from the environment. The setting belongs to the whole process, so it is written only
// when it differs.
void useCNumericLocale()
{
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    if (!current || std::strcmp(current, "C") != 0)
        std::setlocale(LC_NUMERIC, "C");
}

std::unique_ptr<Player> makeMpvPlayer(RenderPath path, QWidget* parent)
{
    return std::make_unique<MpvPlayer>(path, parent);
}

// ---- MpvPlayer

MpvPlayer::MpvPlayer(RenderPath path, QWidget* parent) : Player(parent), m_path(path)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    useCNumericLocale();
    // Without a core the object still answers: play, pause, seek and setVolume do nothing, load
    // ends in Failed, and quit still leads to released.
    if (!mpvLibrary())
        return;
    m_mpv = lib().create();
    if (!m_mpv)
        return;
    configure(m_mpv);
    if (lib().initialize(m_mpv) < 0) {
        lib().terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    lib().observe_property(m_mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    lib().observe_property(m_mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
    lib().observe_property(m_mpv, kPause, "pause", MPV_FORMAT_FLAG);
    lib().observe_property(m_mpv, kIdle, "idle-active", MPV_FORMAT_FLAG);
    // The display size, after aspect correction, which renderSoftware compares with the widget's
    // size.
    lib().observe_property(m_mpv, kWidth, "dwidth", MPV_FORMAT_INT64);
    lib().observe_property(m_mpv, kHeight, "dheight", MPV_FORMAT_INT64);
    lib().set_wakeup_callback(m_mpv, &MpvPlayer::wakeup, this);

    if (m_path == RenderPath::Software) {
        char api[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (lib().render_context_create(&m_swContext, m_mpv, params) < 0)
            m_swContext = nullptr;
        else
            lib().render_context_set_update_callback(m_swContext, &MpvPlayer::updateDue, this);
    } else {
        // The view makes its render context in initializeGL, which Qt runs only when the widget is
        // first shown. A load that comes earlier waits in m_loadDeferred.
        m_glView = new MpvGlView(this);
        m_glView->setGeometry(rect());
    }
}

MpvPlayer::~MpvPlayer()
{
    // Callbacks are taken away first, so that none starts with a player that is going. Calls
    // already queued to this object are dropped by Qt when it is destroyed.
    if (m_mpv)
        lib().set_wakeup_callback(m_mpv, nullptr, nullptr);
    // Render contexts go before the core that feeds them.
    delete m_glView.data();
    if (m_swContext) {
        lib().render_context_set_update_callback(m_swContext, nullptr, nullptr);
        lib().render_context_free(m_swContext);
    }
    if (m_mpv)
        lib().terminate_destroy(m_mpv);
}

// Runs on a thread of libmpv, from which the core must not be called. The exchange lets only the
// first of a burst through: ten wakeups before the GUI thread gets to them queue one drain.
void MpvPlayer::wakeup(void* player)
{
    auto* self = static_cast<MpvPlayer*>(player);
    if (!self->m_eventsQueued.exchange(true))
        QMetaObject::invokeMethod(
            self, [self] { self->drainEvents(); }, Qt::QueuedConnection);
}

void MpvPlayer::updateDue(void* player)
{
    auto* self = static_cast<MpvPlayer*>(player);
    if (!self->m_updateQueued.exchange(true))
        QMetaObject::invokeMethod(
            self, [self] { self->renderUpdate(); }, Qt::QueuedConnection);
}

// False means only that the path is not absolute, and the current file is then left as it is.
// Other failures show as the Failed state. The test also turns away URLs, which loadfile would
// accept.
bool MpvPlayer::load(const QString& absolutePath)
{
    if (!absolutePath.startsWith(u'/'))
        return false;
    m_source = absolutePath;
    m_quitting = false; // the new file replaces whatever a stop was letting go
    m_positionMs = 0;
    m_lengthMs = 0;
    m_entryId = -1;
    m_loadPending = true;
    // If load 1 is replaced before mpv answers, its reply still carries 1, no longer equals the
    // serial 2 and is ignored.
    ++m_loadSerial;
    // mpv opens video only once a render context exists; the OpenGL one comes with the view.
    if (m_glView && m_glView->pendingInit())
        m_loadDeferred = true;
    else if (m_glView && !m_glView->renderContext())
        m_loadPending = false;
    else
        issueLoad();
    // issueLoad may have failed already and cleared the flag, so Loading must not be set
    // regardless.
    setState(m_loadPending ? PlayState::Loading : PlayState::Failed);
    return true;
}

void MpvPlayer::issueLoad()
{
    // Takes the source and serial of this moment: when a second file is asked for before the view
    // is ready, only the second is sent.
    const QByteArray file = QFile::encodeName(m_source);
    const char* args[] = {"loadfile", file.constData(), "replace", nullptr};
    if (m_mpv && lib().command_async(m_mpv, m_loadSerial, args) >= 0)
        return;
    m_loadPending = false;
    setState(PlayState::Failed);
}

void MpvPlayer::play()
{
    if (!m_mpv)
        return;
    int no = 0;
    // mpv copies the value before the call returns, so a local is enough. The state does not
    // change here but when the observed pause property reports back.
    lib().set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &no);
}

void MpvPlayer::pause()
{
    if (!m_mpv)
        return;
    int yes = 1;
    lib().set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &yes);
}

void MpvPlayer::seek(qint64 positionMs)
{
    if (!m_mpv)
        return;
    // Milliseconds become seconds as text, so 12345 gives 12.345, and a negative position gives
    // 0.000. m_positionMs follows later, through time-pos.
    const QByteArray seconds =
        QByteArray::number(double(std::max<qint64>(0, positionMs)) / 1000.0, 'f', 3);
    const char* args[] = {"seek", seconds.constData(), "absolute", nullptr};
    lib().command_async(m_mpv, 0, args);
}

void MpvPlayer::setVolume(int percent)
{
    if (!m_mpv)
        return;
    // mpv takes values above 100 as amplification, so 150 is cut to 100.
    double volume = std::clamp(percent, 0, 100);
    lib().set_property_async(m_mpv, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

// The stop is asynchronous and finishQuit completes it: on the stop's reply if the core is idle by
// then, or on the change of idle-active. A load made in between clears m_quitting, and released is
// then not emitted for this stop.
void MpvPlayer::quit()
{
    // Replies and events of the file being stopped no longer count.
    ++m_loadSerial;
    m_loadDeferred = false;
    m_loadPending = false;
    m_entryId = -1;
    m_positionMs = 0;
    m_lengthMs = 0;
    m_quitting = true;
    const char* args[] = {"stop", nullptr};
    // Queued, so that released comes after quit has returned, as it does when the core answers.
    if (!m_mpv || lib().command_async(m_mpv, kQuitReply, args) < 0)
        QMetaObject::invokeMethod(this, &MpvPlayer::finishQuit, Qt::QueuedConnection);
}

void MpvPlayer::finishQuit()
{
    // Reply and idle change can both arrive for one stop. The first clears the flag, so released
    // is emitted once.
    if (!m_quitting)
        return;
    m_quitting = false;
    setState(PlayState::Ready);
    emit released();
}

void MpvPlayer::setState(PlayState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void MpvPlayer::drainEvents()
{
    // Cleared before reading: an event that arrives during the loop then queues another drain.
    // Cleared afterwards, its wakeup could be lost.
    m_eventsQueued = false;
    // The signals emitted below may lead a receiver to delete this player, so the loop tests the
    // pointer before it goes on.
    const QPointer<MpvPlayer> alive(this);
    while (alive && m_mpv) {
        // A timeout of 0 does not wait. The event and its data are valid only until the next call.
        const mpv_event* e = lib().wait_event(m_mpv, 0);
        if (e->event_id == MPV_EVENT_NONE)
            break;
        switch (e->event_id) {
        case MPV_EVENT_COMMAND_REPLY:
            if (e->reply_userdata == kQuitReply && m_quitting) {
                // Nothing was playing: mpv was idle already and says so no more.
                int idle = 0;
                if (lib().get_property(m_mpv, "idle-active", MPV_FORMAT_FLAG, &idle) >= 0 && idle)
                    finishQuit();
            } else if (e->reply_userdata == m_loadSerial && m_loadPending) {
                if (e->error < 0) {
                    m_loadPending = false;
                    setState(PlayState::Failed);
                } else {
                    // Success means that the entry was accepted, not that the file opens: the
                    // state stays Loading until an event for this entry arrives.
                    m_entryId = entryIdOf(static_cast<mpv_event_command*>(e->data)->result);
                }
            }
            break;
        case MPV_EVENT_START_FILE:
            // The file-loaded event carries no id, so the one from the start is kept to tell which
            // file it is about.
            m_startedEntry = static_cast<mpv_event_start_file*>(e->data)->playlist_entry_id;
            break;
        case MPV_EVENT_FILE_LOADED:
            if (m_entryId >= 0 && m_startedEntry == m_entryId) {
                m_loadPending = false;
                setState(m_paused ? PlayState::Paused : PlayState::Playing);
            }
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<mpv_event_end_file*>(e->data);
            // A replaced file ends after the new load was asked for. Its id differs, so it cannot
            // end the new one.
            if (end->playlist_entry_id != m_entryId || m_entryId < 0)
                break;
            m_loadPending = false;
            if (end->reason == MPV_END_FILE_REASON_EOF) {
                setState(PlayState::Ended);
            } else if (end->reason == MPV_END_FILE_REASON_ERROR) {
                setState(PlayState::Failed);
            } else if (end->reason == MPV_END_FILE_REASON_REDIRECT) {
                // A playlist, not a video: what it lists is not played.
                const char* args[] = {"stop", nullptr};
                lib().command_async(m_mpv, 0, args);
                setState(PlayState::Failed);
            }
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* p = static_cast<mpv_event_property*>(e->data);
            // A property without a value, such as the duration with no file open, comes with
            // format NONE; the numbers then go back to 0.
            const bool has = p->format != MPV_FORMAT_NONE && p->data;
            switch (e->reply_userdata) {
            case kTimePos:
                // mpv counts in seconds: 12.3456 becomes 12345 ms, the rest cut off.
                m_positionMs = has ? qint64(*static_cast<double*>(p->data) * 1000.0) : 0;
                break;
            case kDuration:
                m_lengthMs = has ? qint64(*static_cast<double*>(p->data) * 1000.0) : 0;
                break;
            case kPause:
                // Pause can be set with no file open, so it is remembered here and decides between
                // Paused and Playing once a file has loaded.
                m_paused = has && *static_cast<int*>(p->data) != 0;
                if (m_state == PlayState::Playing || m_state == PlayState::Paused)
                    setState(m_paused ? PlayState::Paused : PlayState::Playing);
                break;
            // The core also goes idle after a file ends or fails. Ended and Failed are kept then,
            // and a pending load is not overwritten with Ready.
            case kIdle:
                if (has && *static_cast<int*>(p->data) != 0 && m_quitting)
                    finishQuit();
                else if (has && *static_cast<int*>(p->data) != 0 && !m_loadPending &&
                         m_state != PlayState::Ended && m_state != PlayState::Failed)
                    setState(PlayState::Ready);
                break;
            case kWidth:
                m_videoSize.setWidth(has ? int(*static_cast<qint64*>(p->data)) : 0);
                break;
            case kHeight:
                m_videoSize.setHeight(has ? int(*static_cast<qint64*>(p->data)) : 0);
                break;
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
    }
}

void MpvPlayer::renderUpdate()
{
    // Cleared first, as in drainEvents, so that an update signalled during rendering queues
    // another call.
    m_updateQueued = false;
    if (m_glView) {
        // paintGL asks for the frame itself, with its OpenGL context current.
        m_glView->update();
        return;
    }
    if (!m_swContext)
        return;
    if (lib().render_context_update(m_swContext) & MPV_RENDER_UPDATE_FRAME) {
        renderSoftware();
        m_swNewFrame = true;
        update();
    }
}

void MpvPlayer::renderSoftware()
{
    // Rendered no larger than the video itself and stretched when painted: the CPU scaler is
    // the slow part of this path.
    QSize target = size() * devicePixelRatioF();
    if (target.isEmpty())
        return;
    if (m_videoSize.width() > 0 && m_videoSize.height() > 0) {
        // The larger ratio is used, so neither side falls below the video's, and 1 is the limit. A
        // 640x480 video in a 1920x960 widget gives 0.333 and 0.5, hence a 960x480 picture: the
        // widget's shape is kept and mpv fills the sides.
        const double s = std::min(1.0, std::max(double(m_videoSize.width()) / target.width(),
                                                double(m_videoSize.height()) / target.height()));
        target = QSize(std::max(1, int(target.width() * s)), std::max(1, int(target.height() * s)));
    }
    if (m_swFrame.size() != target)
        m_swFrame = QImage(target, QImage::Format_RGB32);
    int sizeParam[2] = {target.width(), target.height()};
    // Blue, green, red and an unused byte in memory, which is how Format_RGB32 lies on a
    // little-endian machine.
    char format[] = "bgr0";
    size_t stride = size_t(m_swFrame.bytesPerLine());
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, sizeParam},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, m_swFrame.bits()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    lib().render_context_render(m_swContext, params);
}

void MpvPlayer::notifyPresented()
{
    emit framePresented();
}

void MpvPlayer::paintEvent(QPaintEvent*)
{
    if (m_glView)
        return;
    QPainter p(this);
    if (m_swFrame.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    p.drawImage(rect(), m_swFrame);
    // Only the first paint of a frame reports it, not a repaint of the same picture. The call is
    // queued so that it comes after this paint event.
    if (m_swNewFrame) {
        m_swNewFrame = false;
        QMetaObject::invokeMethod(this, &MpvPlayer::notifyPresented, Qt::QueuedConnection);
    }
}

void MpvPlayer::resizeEvent(QResizeEvent* event)
{
    if (m_glView)
        m_glView->setGeometry(rect());
    Player::resizeEvent(event);
}

void MpvPlayer::glReady(bool ok)
{
    // quit clears the flag too, so a view that gets ready after a stop starts nothing.
    if (!m_loadDeferred)
        return;
    m_loadDeferred = false;
    if (ok) {
        issueLoad();
    } else {
        m_loadPending = false;
        setState(PlayState::Failed);
    }
}

// ---- MpvGlView

MpvGlView::MpvGlView(MpvPlayer* player) : QOpenGLWidget(player), m_player(player)
{
    connect(this, &QOpenGLWidget::frameSwapped, this, &MpvGlView::onFrameSwapped);
}

MpvGlView::~MpvGlView()
{
    releaseContext();
    // The base class destroys the context after this object's own part is gone.
    if (QOpenGLContext* c = context())
        disconnect(c, nullptr, this, nullptr);
}

void MpvGlView::initializeGL()
{
    // Qt replaces the context when the view moves to another window and then runs initializeGL
    // again. The direct connection frees mpv's part while the old context still exists.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MpvGlView::releaseContext,
            Qt::DirectConnection);
    // Set before the outcome is known: from here on, load reads a null render context as a failure
    // and not as a reason to wait.
    m_initDone = true;
    if (!m_player->handle()) {
        m_player->glReady(false);
        return;
    }
    mpv_opengl_init_params gl{&glProcAddress, nullptr};
    char api[] = MPV_RENDER_API_TYPE_OPENGL;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, api},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (lib().render_context_create(&m_context, m_player->handle(), params) < 0) {
        m_context = nullptr;
        m_player->glReady(false);
        return;
    }
    lib().render_context_set_update_callback(m_context, &MpvPlayer::updateDue, m_player);
    m_player->glReady(true);
}

void MpvGlView::releaseContext()
{
    // Both the destructor and the end of the context lead here; the second call finds null.
    if (!m_context)
        return;
    // mpv deletes its OpenGL objects while freeing, which needs their context current.
    makeCurrent();
    lib().render_context_set_update_callback(m_context, nullptr, nullptr);
    lib().render_context_free(m_context);
    m_context = nullptr;
    doneCurrent();
}

void MpvGlView::paintGL()
{
    if (!m_context) {
        QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
        QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    if (lib().render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME)
        m_newFrame = true;
    const qreal dpr = devicePixelRatioF();
    // The widget draws into a framebuffer of its own, whose id can change with a resize, so it is
    // asked for at each paint. Sizes are in device pixels: a width of 800 at a ratio of 1.5 gives
    // 1200.
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * dpr), int(height() * dpr), 0};
    // OpenGL counts rows from the bottom, so the picture has to be flipped.
    int flipY = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    lib().render_context_render(m_context, params);
}

void MpvGlView::onFrameSwapped()
{
    // Tells mpv's frame timing when the picture was shown.
    if (m_context)
        lib().render_context_report_swap(m_context);
    if (m_newFrame) {
        m_newFrame = false;
        m_player->notifyPresented();
    }
}

} // namespace platform::video
