#pragma once

#include "Camera.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::fake {

struct SyntheticCameraOptions {
    QStringList names{QStringLiteral("Synthetic camera")}; // one device per name
    QSize fixedSize;           // valid: the only size delivered, whatever is asked
    QSize maxSize{1920, 1080}; // larger requests are delivered at this size (per side)
    int framePeriodMs = 33;
    bool refuseOpen = false;  // every open fails, as with a busy device
    bool deviceMarks = false; // each device shows its number (1, 2, ...) in two corners
};

// A camera without hardware: moving colour bars whose top band carries the frame counter
// (32 black or white cells, most significant bit first), so a reader can tell a new frame
// from an old one even after rescaling. With device marks, a white panel below the band at
// the left and one in the bottom-right corner show the device's number as a black
// seven-segment digit, so a reader can tell a whole frame from a part. One setting:
// brightness.
class SyntheticCamera final : public Camera {
public:
    static constexpr quint32 kBrightnessId = 0x00980900; // the V4L2 brightness id

    explicit SyntheticCamera(SyntheticCameraOptions options = {});
    ~SyntheticCamera() override;

    int deviceCount() override;
    QString deviceName(int device) override;
    bool open(int device, int width, int height) override;
    int width(int device) const override;
    int height(int device) const override;
    bool isFrameNew(int device) override;
    bool getPixels(int device, unsigned char* rgb, std::size_t size) override;
    bool isLost(int device) const override;
    QString errorText(int device) const override;
    QList<CameraControl> controls(int device) override;
    bool setControl(int device, quint32 id, int value) override;
    void close(int device) override;

    // Makes an open device fail as if unplugged: no more frames, isLost() true. Any thread.
    void unplug(int device);
    // The device index last opened, -1 before any.
    int lastOpened() const;

    // Draws frame `counter` into `rgb` (top-down RGB24, width x height); `mark` 1 to 9 adds
    // that digit's panels.
    static void render(quint32 counter, int brightness, int width, int height, unsigned char* rgb,
                       int mark = 0);
    // The counter a frame carries; nullopt when the image is too small to hold the band.
    static std::optional<quint32> frameCounter(const QImage& frame);
    // Where the mark's panel lies in a frame of this size: below the band at the left, and
    // its twin in the bottom-right corner.
    static QRect markRect(QSize frame);
    static QRect cornerMarkRect(QSize frame);
    // The digit of the mark that `image` carries: a whole frame, or the top-left crop of a
    // frame of `frameSize` (default: the image's own size). Nullopt without one.
    static std::optional<int> deviceMark(const QImage& image, QSize frameSize = QSize());
    // The digit when `image` shows a whole frame at any scale: both panels carry it.
    static std::optional<int> wholeFrameMark(const QImage& image);

private:
    static std::optional<int> digitIn(const QImage& image, const QRect& panel);

    struct Device {
        bool open = false;
        bool lost = false;
        int width = 0;
        int height = 0;
        int brightness = 0;
        std::chrono::steady_clock::time_point start;
        qint64 delivered = -1; // counter of the last frame reported new
    };
    Device* find(int device);
    const Device* find(int device) const;
    qint64 counterNow(const Device& d) const;

    SyntheticCameraOptions m_options;
    mutable std::mutex m_mutex;
    std::vector<Device> m_devices;
    int m_lastOpened = -1;
};

} // namespace platform::fake
