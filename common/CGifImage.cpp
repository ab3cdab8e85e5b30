#include "CGifImage.h"

#include <QEvent>
#include <QPointer>
#include <QTimerEvent>
#include <QWidget>

CGifImage::CGifImage(QObject* parent) : CSkinImage(parent) {}

// The base destructor would only run the base's Release; the animation state goes here.
CGifImage::~CGifImage()
{
    CGifImage::Release();
}

bool CGifImage::Create(QWidget* parent, const QRect& rect)
{
    if (!CSkinImage::Create(parent, rect))
        return false;
    platform::picture::Reader counter(path());
    m_frameCount = counter.admit() ? counter.imageCount() : 0;
    if (m_frameCount <= 0) {
        // A failed Create leaves no widget behind.
        Release();
        return false;
    }
    if (m_frameCount == 1)
        return true;
    readFrame(0);
    armTimer();
    return true;
}

bool CGifImage::Release()
{
    if (m_timerId != 0 && widget())
        widget()->killTimer(m_timerId);
    m_timerId = 0;
    m_reader.reset();
    m_readerNext = 0;
    m_frameIndex = 0;
    m_frameCount = 0;
    m_delayMs = 0;
    ++m_run;
    return CSkinImage::Release();
}

bool CGifImage::HandleMessage(QEvent* event)
{
    if (event->type() != QEvent::Timer)
        return false;
    if (static_cast<QTimerEvent*>(event)->timerId() != m_timerId || m_timerId == 0)
        return false;
    if (!widget() || !widget()->isVisible())
        return false;
    advance();
    return true;
}

void CGifImage::advance()
{
    QWidget* window = widget();
    if (++m_frameIndex >= m_frameCount) {
        m_frameIndex = 0;
        if (!m_loop && window->isVisible()) {
            const QPointer<CGifImage> alive(this);
            const std::uint64_t run = m_run;
            emit gifFinished();
            // The receiver may have deleted, released or reloaded this object.
            if (!alive || m_run != run)
                return;
            window->hide();
        }
    }
    readFrame(m_frameIndex);
    armTimer();
    window->repaint();
}

// Frames are decoded one at a time in file order, so only the frame shown is in memory;
// going back to the first frame opens the file again.
void CGifImage::readFrame(int index)
{
    if (!m_reader || index < m_readerNext) {
        m_reader = std::make_unique<platform::picture::Reader>(path());
        m_readerNext = 0;
        if (!m_reader->admit()) {
            m_reader.reset();
            m_delayMs = 0;
            return;
        }
    }
    QImage frame;
    while (m_readerNext <= index) {
        frame = m_reader->read();
        ++m_readerNext;
        if (frame.isNull())
            break;
    }
    if (frame.isNull()) {
        // A damaged frame leaves the previous picture on screen.
        m_delayMs = 0;
        return;
    }
    // After a frame is read, the reader's delay is that frame's. Qt's GIF reader gives
    // 100 ms for stored delays of 0 and 1 hundredths, as browsers do.
    m_delayMs = m_reader->nextImageDelay();
    setImage(frame);
}

void CGifImage::armTimer()
{
    QWidget* window = widget();
    if (!window)
        return;
    if (m_timerId != 0)
        window->killTimer(m_timerId);
    m_timerId = window->startTimer(m_delayMs > 0 ? m_delayMs : kShortestDelayMs, Qt::PreciseTimer);
}
