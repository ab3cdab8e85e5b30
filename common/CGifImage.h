#pragma once

#include "CSkinImage.h"
#include "PictureGuard.h"

#include <cstdint>
#include <memory>

// Message id (WM_USER + 111) of the "animation finished" notification; it travels as the
// signal CGifImage::gifFinished.
inline constexpr int WM_GIF_FINISHED = 0x0400 + 111;

// Plays an animated GIF over its widget with the frame delays stored in the file, in a loop
// (the default) or once. A hidden widget stands still and goes on from the same frame when
// shown again. Played once, the animation emits gifFinished after its last frame's delay,
// hides the widget and shows the first frame again when the owner next shows it. A picture
// of one frame (or a JPEG or PNG) is shown still. GUI thread only.
class CGifImage : public CSkinImage {
    Q_OBJECT
public:
    // Timer interval for a frame whose delay reads as 0.
    static constexpr int kShortestDelayMs = 10;

    explicit CGifImage(QObject* parent = nullptr);
    ~CGifImage() override;

    // The widget as CSkinImage makes it; with more than one frame the animation starts.
    bool Create(QWidget* parent, const QRect& rect) override;
    bool Release() override;

    // Set after Create; false plays the animation once.
    void setLoop(bool loop) { m_loop = loop; }
    bool loop() const { return m_loop; }

    int frameIndex() const { return m_frameIndex; }
    int frameCount() const { return m_frameCount; }
    // The stored delay of the frame now shown, in milliseconds.
    int frameDelayMs() const { return m_delayMs; }

signals:
    // Once per run of an animation played once, sent directly from the tick; the receiver
    // may show, hide, release, reload or delete this object.
    void gifFinished();

protected:
    bool HandleMessage(QEvent* event) override;

private:
    void advance();
    void readFrame(int index);
    void armTimer();

    int m_frameIndex = 0;
    int m_frameCount = 0;
    int m_delayMs = 0;
    bool m_loop = true;
    int m_timerId = 0;
    std::uint64_t m_run = 0; // changes on every Release
    std::unique_ptr<platform::picture::Reader> m_reader;
    int m_readerNext = 0; // the frame the reader gives next
};
