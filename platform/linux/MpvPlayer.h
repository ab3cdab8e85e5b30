#pragma once

#include "Video.h"

#include <QImage>
#include <QOpenGLWidget>
#include <QPointer>

#include <atomic>

struct mpv_handle;
struct mpv_render_context;

namespace platform::video {

class MpvGlView;

// libmpv in the process: the core plays, its render API draws into an OpenGL view filling the
// player or, on the software path, into a picture that the player paints. libmpv's callbacks
// only queue work to the GUI thread.
class MpvPlayer final : public Player {
    Q_OBJECT
public:
    MpvPlayer(RenderPath path, QWidget* parent);
    ~MpvPlayer() override;

    bool load(const QString& absolutePath) override;
    void play() override;
    void pause() override;
    void seek(qint64 positionMs) override;
    qint64 position() const override { return m_positionMs; }
    qint64 length() const override { return m_lengthMs; }
    PlayState state() const override { return m_state; }
    QString source() const override { return m_source; }
    void setVolume(int percent) override;
    void quit() override;

    mpv_handle* handle() const { return m_mpv; }
    // A frame is due: the view renders it (called on the GUI thread).
    void renderUpdate();
    void notifyPresented();
    // The OpenGL view made (or failed to make) its render context.
    void glReady(bool ok);
    // libmpv's render update callback (any thread): queues renderUpdate.
    static void updateDue(void* player);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void drainEvents();
    void issueLoad();
    void setState(PlayState state);
    void renderSoftware();
    void finishQuit();

    static void wakeup(void* player);

    mpv_handle* m_mpv = nullptr;
    RenderPath m_path;
    mpv_render_context* m_swContext = nullptr;
    QPointer<MpvGlView> m_glView;
    QImage m_swFrame;
    bool m_swNewFrame = false;
    bool m_loadDeferred = false;
    QSize m_videoSize;
    std::atomic<bool> m_eventsQueued{false};
    std::atomic<bool> m_updateQueued{false};

    PlayState m_state = PlayState::Ready;
    QString m_source;
    quint64 m_loadSerial = 0;   // reply tag of the newest load
    qint64 m_entryId = -1;      // its playlist entry once mpv answered
    qint64 m_startedEntry = -1; // entry of the last file mpv started
    bool m_loadPending = false; // a load has not yet been opened or refused
    bool m_paused = false;
    bool m_quitting = false; // a stop was asked and mpv still holds the file
    qint64 m_positionMs = 0;
    qint64 m_lengthMs = 0;
};

// The OpenGL view of an MpvPlayer: mpv renders straight into the widget's framebuffer.
class MpvGlView final : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit MpvGlView(MpvPlayer* player);
    ~MpvGlView() override;

    mpv_render_context* renderContext() const { return m_context; }
    // initializeGL has not run yet.
    bool pendingInit() const { return !m_initDone; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void onFrameSwapped();
    void releaseContext();

    MpvPlayer* m_player;
    mpv_render_context* m_context = nullptr;
    bool m_newFrame = false;
    bool m_initDone = false;
};

} // namespace platform::video
