/*
 * Owns the descriptor of one V4L2 node and turns the -1 and errno convention of the system calls
 * into returned error values. Between open() and close() the calls go through libv4l2, except
 * driverIoctl(), which uses the same descriptor directly. The static functions need no open
 * object: they probe a node by path and interpret the capabilities it reports.
 */
#include "V4l2Device.h"

#include <libv4l2.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform::v4l2 {

V4l2Device::~V4l2Device()
{
    close();
}

int V4l2Device::open(const QString& path)
{
    // Whatever was open is closed first, so a failed open leaves the object closed rather than on
    // its former node.
    close();
    const QByteArray native = path.toLocal8Bit();
    // Non-blocking mode makes dequeuing a buffer return EAGAIN when no frame is ready, instead of
    // waiting.
    const int raw = ::open(native.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (raw < 0)
        return errno;
    // libv4l2 takes over the descriptor; it refuses nodes that are not V4L2 devices.
    const int fd = v4l2_fd_open(raw, V4L2_DISABLE_CONVERSION);
    if (fd < 0) {
        // Saved before ::close, which may change errno; ENOTTY stands in for an unset errno, since
        // 0 would read as success.
        const int error = errno ? errno : ENOTTY;
        ::close(raw);
        return error;
    }
    m_fd = fd;
    m_path = path;
    return 0;
}

void V4l2Device::close()
{
    if (m_fd >= 0)
        v4l2_close(m_fd);
    m_fd = -1;
    m_path.clear();
}

int V4l2Device::ioctl(unsigned long request, void* arg) const
{
    if (m_fd < 0)
        return EBADF;
    int r;
    do {
        r = v4l2_ioctl(m_fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r == -1 ? errno : 0;
}

int V4l2Device::driverIoctl(unsigned long request, void* arg) const
{
    if (m_fd < 0)
        return EBADF;
    int r;
    do {
        r = ::ioctl(m_fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r == -1 ? errno : 0;
}

void* V4l2Device::map(std::size_t length, off_t offset, int& error) const
{
    error = 0;
    if (m_fd < 0) {
        error = EBADF;
        return nullptr;
    }
    void* p = v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, offset);
    if (p == MAP_FAILED) {
        error = errno;
        return nullptr;
    }
    return p;
}

int V4l2Device::unmap(void* start, std::size_t length) const
{
    return v4l2_munmap(start, length) == -1 ? errno : 0;
}

int V4l2Device::queryCapabilities(const QString& path, v4l2_capability& caps)
{
    // Cleared first, so the caller finds zeros and not stale data when the open fails.
    std::memset(&caps, 0, sizeof caps);
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int r;
    do {
        r = ::ioctl(fd, VIDIOC_QUERYCAP, &caps);
    } while (r == -1 && errno == EINTR);
    const int error = r == -1 ? errno : 0;
    ::close(fd);
    return error;
}

quint32 V4l2Device::nodeCapabilities(const v4l2_capability& caps)
{
    // `capabilities` covers the whole physical device, which may have several nodes, while
    // `device_caps` covers just the node opened and is valid only when the flag is set.
    return (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
}

bool V4l2Device::isVideoCapture(const v4l2_capability& caps)
{
    const quint32 node = nodeCapabilities(caps);
    return (node & V4L2_CAP_VIDEO_CAPTURE) && (node & V4L2_CAP_STREAMING);
}

QString errnoText(int error)
{
    return QStringLiteral("%1 (%2)").arg(qt_error_string(error)).arg(error);
}

} // namespace platform::v4l2
