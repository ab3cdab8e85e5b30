#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace platform::video {

// Ready: nothing loaded and nothing loading. Ended: the file played to its end. Failed: the
// file could not be opened or decoded. Both stay until the next load.
enum class PlayState { Ready, Loading, Playing, Paused, Ended, Failed };

// A video player that is its own view: one file at a time, scaled into the widget with its
// proportions kept, black around it. Every call and signal is on the GUI thread; the player's
// own threads end when it is destroyed.
class Player : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Starts playing an absolute file path; false (and nothing changes) for any other text.
    virtual bool load(const QString& absolutePath) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual qint64 position() const = 0; // ms into the file
    virtual qint64 length() const = 0;   // ms; 0 while unknown
    virtual PlayState state() const = 0;
    // The path of the last load.
    virtual QString source() const = 0;
    // Loudness in percent: 0 silent, 100 full (the start).
    virtual void setVolume(int percent) = 0;
    // Stops and lets the file go; `released` follows once the player holds no file.
    virtual void quit() = 0;

signals:
    void released();
    void stateChanged(platform::video::PlayState state);
    // A new picture of the video reached the screen.
    void framePresented();
};

enum class RenderPath { OpenGL, Software };

// OpenGL when a context can be made on this display, else software; SUITE_VIDEO=software or
// SUITE_VIDEO=opengl chooses. GUI thread, after the QApplication.
RenderPath chooseRenderPath();

// The libmpv player on the chosen path, with no audio output when SUITE_SOUND is "none" and
// the ALSA device it names otherwise.
std::unique_ptr<Player> makePlayer(QWidget* parent = nullptr);
std::unique_ptr<Player> makeMpvPlayer(RenderPath path, QWidget* parent = nullptr);

// libmpv reads numbers with the C library: LC_NUMERIC must be "C". Qt sets the locale from the
// environment when the QApplication is built, so programs call this right after it.
void useCNumericLocale();

} // namespace platform::video

Q_DECLARE_METATYPE(platform::video::PlayState)
