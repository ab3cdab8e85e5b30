#pragma once

#include <QString>

#include <linux/videodev2.h>

#include <cstddef>
#include <sys/types.h>

namespace platform::v4l2 {

// One open V4L2 device node, through libv4l2 with its format emulation off (conversion is
// V4l2Convert's job). Every call returns its failure as an errno value (0 = success).
// Not copyable; the node closes with the object.
class V4l2Device {
public:
    V4l2Device() = default;
    V4l2Device(const V4l2Device&) = delete;
    V4l2Device& operator=(const V4l2Device&) = delete;
    ~V4l2Device();

    int open(const QString& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }

    // An ioctl on the node, repeated when a signal interrupts it.
    int ioctl(unsigned long request, void* arg) const;
    // The same, straight to the driver, past libv4l2 (which adds software controls of a
    // converter this backend does not use).
    int driverIoctl(unsigned long request, void* arg) const;
    // Maps a driver buffer; null with `error` set on failure.
    void* map(std::size_t length, off_t offset, int& error) const;
    int unmap(void* start, std::size_t length) const;

    // The capabilities of a node without keeping it open: 0 or errno.
    static int queryCapabilities(const QString& path, v4l2_capability& caps);
    // The capabilities that apply to this node (device_caps when the driver gives them).
    static quint32 nodeCapabilities(const v4l2_capability& caps);
    // True for a node that captures video (not metadata, not output) and can stream.
    static bool isVideoCapture(const v4l2_capability& caps);

private:
    int m_fd = -1;
    QString m_path;
};

// "ENODEV: No such device" for log lines.
QString errnoText(int error);

} // namespace platform::v4l2
