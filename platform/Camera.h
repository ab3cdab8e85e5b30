#pragma once

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <map>
#include <memory>

namespace platform {

// One adjustable setting of a camera device (brightness, contrast, exposure, ...).
struct CameraControl {
    enum class Kind { Integer, Boolean, Menu, Button };
    quint32 id = 0;
    QString name;
    Kind kind = Kind::Integer;
    int minimum = 0;
    int maximum = 0;
    int step = 1;
    int defaultValue = 0;
    int value = 0;
    bool enabled = true;             // false: read-only, or inactive in the current mode
    QList<QPair<int, QString>> menu; // Menu: the value and label of each entry
};

// The webcam kit: lists the capture devices of the machine and captures from them.
// Devices are numbered 0 .. deviceCount() - 1 in the order of the last listing.
// A frame is width() x height() x 3 bytes: top-down rows of red, green, blue bytes.
// Threads: listing, open, close, controls and the settings page on the GUI thread, open and
// close only while no capture thread uses the device; isFrameNew, getPixels, isLost and
// errorText from one capture thread per open device (or the GUI thread).
class Camera {
public:
    Camera() = default;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;
    virtual ~Camera();

    // Lists the devices again; 0 when there is none.
    virtual int deviceCount() = 0;
    // The device's name for a picker; empty for an index outside the list.
    virtual QString deviceName(int device) = 0;
    // Opens a device asking for width x height; the device may deliver another size.
    // False when it could not be opened or started (nothing stays open then).
    virtual bool open(int device, int width, int height) = 0;
    // The delivered frame size of an open device; 0 otherwise.
    virtual int width(int device) const = 0;
    virtual int height(int device) const = 0;
    // True when a frame arrived since the last call.
    virtual bool isFrameNew(int device) = 0;
    // Copies the latest frame into `rgb`, which holds `size` bytes (at least
    // width x height x 3). False when the device is not open, has no frame yet, is lost,
    // or the buffer is too small.
    virtual bool getPixels(int device, unsigned char* rgb, std::size_t size) = 0;
    // The device stopped delivering for good (unplugged, driver failure); errorText says why.
    virtual bool isLost(int device) const = 0;
    virtual QString errorText(int device) const = 0;
    // The device's settings with their current values; empty when it is not open.
    virtual QList<CameraControl> controls(int device) = 0;
    // Changes one setting at once; false when the device refused.
    virtual bool setControl(int device, quint32 id, int value) = 0;
    // Stops the device and closes its settings page.
    virtual void close(int device) = 0;

    // Shows the settings page of an open device: a non-modal dialog of its controls, each
    // change applied at once. The kit owns the page; it closes with the device. Null when
    // the device is not open. GUI thread.
    QWidget* showSettingsPage(int device, QWidget* parent = nullptr);

protected:
    void closeSettingsPage(int device);
    void closeAllSettingsPages();

private:
    std::map<int, QPointer<QWidget>> m_pages;
};

// The loader: SUITE_CAMERA=synthetic gives the synthetic device (a moving test picture),
// SUITE_CAMERA=synthetic:<n> gives n synthetic devices (1 to 16), 1 to 9 showing their number,
// SUITE_CAMERA=<folder> replays the pictures of that folder, unset or empty gives the
// machine's V4L2 cameras. One kit object per capture object.
std::unique_ptr<Camera> makeCamera();
// The V4L2 capture nodes found in `deviceFolder` ("video<n>" entries).
std::unique_ptr<Camera> makeV4l2Camera(const QString& deviceFolder = QStringLiteral("/dev"));
// One synthetic device; several carry device marks.
std::unique_ptr<Camera> makeSyntheticCamera(int devices = 1);
std::unique_ptr<Camera> makeReplayCamera(const QString& folder);

} // namespace platform
