#pragma once

#include "Camera.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class IDeviceChooser;

// Tells the capture thread whether live frames pause. Asked once per pass from the capture
// thread, so an implementation reads atomics and never blocks.
class ICameraOwner {
public:
    virtual ~ICameraOwner() = default;
    virtual bool IsLivePaused(int device) const = 0;
};

// The station's rule: live frames pause while a photo is frozen, except in LastPhoto mode.
class StationLiveState final : public ICameraOwner {
public:
    bool IsLivePaused(int) const override { return m_photoFrozen && !m_lastPhotoMode; }
    std::atomic<bool> m_photoFrozen{false};
    std::atomic<bool> m_lastPhotoMode{false};
};

// The two-camera program's rule: one frozen flag per device 0 to 15; any other index is
// never frozen.
class MulticamFrozenFlags final : public ICameraOwner {
public:
    static constexpr int kDevices = 16;
    bool IsFrozen(int device) const
    {
        return device >= 0 && device < kDevices && m_frozen[size_t(device)].load() != 0;
    }
    void SetFrozen(int device, bool frozen)
    {
        if (device >= 0 && device < kDevices)
            m_frozen[size_t(device)] = frozen ? 1 : 0;
    }
    bool IsLivePaused(int device) const override { return IsFrozen(device); }

private:
    std::array<std::atomic<int>, kDevices> m_frozen{};
};

enum class CaptureVariant {
    Station,  // size from the settings file; frames stretched smoothly into the view
    Multicam, // always 640 x 480; the whole frame scaled to the view, keeping its proportions
};

// One webcam: opens a device at the requested frame size, fetches frames on its own thread
// every 10 ms, rescales them by nearest neighbour when the camera delivers another size,
// and paints the latest frame into a rectangle of its target widget on the GUI thread.
// Build, open, close, destroy and ToImage on the GUI thread.
class CCameraCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFrameSide = 4096; // largest requested side
    static constexpr int kMaxDeliveredSide = 16384;

    // Station: the requested size from [camera] width and height of the settings file
    // (see stationFrameSize). Multicam: 640 x 480. A null kit: platform::makeCamera().
    explicit CCameraCapture(CaptureVariant variant = CaptureVariant::Station,
                            std::unique_ptr<platform::Camera> kit = nullptr);
    // A given requested size (clamped as stationFrameSize does).
    CCameraCapture(QSize requested, CaptureVariant variant,
                   std::unique_ptr<platform::Camera> kit = nullptr);
    ~CCameraCapture() override;

    // [camera] width and height as read: a value of 0 or below takes 640 or 480, a value
    // above kMaxFrameSide becomes kMaxFrameSide.
    static QSize stationFrameSize(int widthSetting, int heightSetting);

    int GetDeviceCount();
    QString GetDeviceName(int index);
    void SetDevice(int index);
    // The widget frames are painted into (null: none). The frame is painted before the
    // widget's own painting, so the target should paint nothing where frames go.
    void SetOwnerWindow(QWidget* target);

    // Opens the device and starts the frame thread. False (silently) when the device does
    // not open. A camera that delivers another size gets one "Tips" box, and its frames are
    // rescaled to the requested size.
    bool Open();
    // Fetches a new frame into the buffer when the camera has one. Capture thread (or one
    // other thread while the capture thread does not fetch, as without an owner).
    void Grab();
    // Stops the thread (flag and join), closes the device and frees the buffers.
    void Close();
    // A copy of the current frame as a 24-bit image of the requested size; `image` is left
    // as it is while there is no buffer.
    void ToImage(QImage& image) const;
    // A copy of the frame the target shows now (the one a picture of the window holds), as a
    // 24-bit image of the requested size; `image` is left as it is while none is shown. The
    // newest fetched frame can be a few frames ahead of it. GUI thread.
    void ShownImage(QImage& image) const;

    // Station start-up: when there are several devices and the window does not start in
    // sign-only mode, takes `configuredDeviceId` ([camera] deviceID) when it names one of
    // them, else asks `chooser` (an answer outside the list becomes 0). Returns the count.
    int chooseStationDevice(bool signOnly, int configuredDeviceId, IDeviceChooser& chooser,
                            QWidget* parent = nullptr);
    // Opens the settings page of the open device (non-modal). Null when not open.
    QWidget* showSettingsPage();

    // Where the two-camera program shows a whole frame of size `frame` in `view`: scaled to
    // fit, keeping its proportions, centred; the rest of the view is black.
    static QRect fittedFrameRect(QSize frame, const QRect& view);

    // The view rectangle in target coordinates; repaints the old and new rectangle.
    void setViewRect(const QRect& view);
    QRect viewRect() const { return QRect(m_viewX, m_viewY, m_viewW, m_viewH); }

    // The draw step of a pass: the fetched frame becomes the next image for the screen.
    // Capture thread (same rule as Grab).
    void prepareScreenFrame();

    int width() const { return m_width; }
    int height() const { return m_height; }
    int device() const { return m_device; }
    bool isOpened() const { return m_opened; }
    bool isRescaling() const { return m_rescale; }
    bool isThreadRunning() const { return m_threadAlive; }
    // A frame arrived since Open (before it, ToImage hands out an empty black frame).
    bool hasFrame() const { return m_hasFrame; }
    // The target shows a frame of this camera in the view rectangle (GUI thread).
    bool isShowingFrame() const { return m_shownValid; }
    bool hasFailed() const { return m_failed; }
    CaptureVariant variant() const { return m_variant; }
    platform::Camera& kit() { return *m_kit; }
    // The image the target shows now (GUI thread).
    const QImage& screenFrame() const { return m_screenShown; }

    // Set by the owner on the GUI thread; the view rectangle is read when painting.
    int m_viewX = 0;
    int m_viewY = 0;
    int m_viewW = 0;
    int m_viewH = 0;
    ICameraOwner* m_owner = nullptr; // taken by the thread when Open starts it

signals:
    // A new image for the screen is ready (emitted from the capture thread).
    void frameCaptured();
    // The camera stopped delivering (unplugged); emitted once per Open from the capture
    // thread. The picture stops; the object keeps working.
    void captureFailed(const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void CaptureThread(CCameraCapture* self, ICameraOwner* owner);
    void stopThread();
    void reportFailure();
    void onFrameCaptured();
    void onCaptureFailed(const QString& reason);
    void paintFrame(QWidget* target);
    void buildRescaleTables();
    void rescale(const unsigned char* source, unsigned char* destination) const;

    const CaptureVariant m_variant;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<platform::Camera> m_kit;

    bool m_deviceGiven = false;
    int m_deviceIndex = 0;
    bool m_opened = false;
    std::vector<unsigned char> m_buffer; // the frame, top-down RGB24, m_width x m_height
    std::atomic<bool> m_newFrame{false};
    std::atomic<bool> m_hasFrame{false};
    int m_device = 0;
    bool m_rescale = false;
    QPointer<QWidget> m_targetWnd;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
    std::atomic<bool> m_threadAlive{false};

    // Capture thread only (after Open).
    int m_realWidth = 0;
    int m_realHeight = 0;
    std::vector<unsigned char> m_deviceFrame; // as delivered
    std::vector<unsigned char> m_scaled;      // rescaled, swapped into m_buffer
    std::vector<int> m_sourceColumn;          // byte offset in a source row per column
    std::vector<int> m_sourceRow;             // source row (top-down) per row (top-down)
    QImage m_screenBack;                      // RGB32, being filled

    // Guarded by m_frameMutex: the swaps of m_buffer, m_screenFront, m_frontFresh.
    mutable std::mutex m_frameMutex;
    QImage m_screenFront;
    bool m_frontFresh = false;

    QImage m_screenShown; // GUI thread only
    bool m_shownValid = false;
    std::atomic<bool> m_failed{false};
    bool m_failureShown = false;

    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
};
