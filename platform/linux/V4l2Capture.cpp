/*
 * Runs a webcam stream from the choice of format to finished RGB frames. start() has the converter
 * choose a source format, stream() prepares the driver and its buffers, and run() then loops on
 * its own thread: poll, dequeue, convert, publish, requeue. Frames are converted into m_back
 * without a lock and swapped with m_latest under m_mutex, so readers never wait for a conversion.
 * To stop, cleanup() wakes the thread through an eventfd and joins it before releasing anything it
 * uses.
 */
#include "V4l2Capture.h"

#include "V4l2Convert.h"
#include "V4l2Device.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::v4l2 {
namespace {

constexpr quint32 kBufferCount = 4;
constexpr int kAssumedFps = 30;
// Counts EIO results with no dequeued buffer in between: 29 are tolerated, the 30th ends the
// stream.
constexpr int kMaxIoErrors = 30;

} // namespace

V4l2Capture::V4l2Capture(V4l2Device& device) : m_device(device) {}

V4l2Capture::~V4l2Capture()
{
    cleanup();
}

QString V4l2Capture::errorText() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}

// Returns false so callers can write "return fail(...)". It locks m_mutex itself, so calling it
// with the lock held would deadlock.
bool V4l2Capture::fail(const QString& what)
{
    {
        const std::lock_guard lock(m_mutex);
        m_error = what;
    }
    qWarning("camera %s: %s", qUtf8Printable(m_device.path()), qUtf8Printable(what));
    return false;
}

bool V4l2Capture::start(int width, int height)
{
    cleanup();
    // Cleared only after cleanup() has joined the old thread, which could otherwise still set it.
    m_lost = false;
    {
        const std::lock_guard lock(m_mutex);
        m_error.clear();
    }
    if (!m_device.isOpen())
        return fail(QStringLiteral("the device is not open"));

    m_convert = std::make_unique<V4l2Convert>(m_device.fd());
    if (!m_convert->isValid()) {
        // Copied first, because cleanup() destroys the converter that holds the text.
        const QString why = m_convert->errorText();
        cleanup();
        return fail(why);
    }
    m_convert->setFps(kAssumedFps);
    v4l2_format format{};
    if (!m_convert->chooseSource(width, height, format)) {
        const QString why = m_convert->errorText();
        cleanup();
        return fail(why);
    }
    int error = 0;
    if (!stream(format, error)) {
        // Two cameras on one USB controller: the second one's uncompressed stream does not fit
        // the bandwidth left, and the driver refuses it with ENOSPC. Compressed frames may fit.
        v4l2_format mjpeg{};
        if (!mjpegRetryFormat(error, format, mjpeg)) {
            cleanup();
            return false;
        }
        // Saved because a second failure overwrites m_error; the final message names both.
        const QString first = errorText();
        qWarning("camera %s: retrying with MJPEG", qUtf8Printable(m_device.path()));
        if (!stream(mjpeg, error)) {
            const QString second = errorText();
            cleanup();
            return fail(first + QStringLiteral("; with MJPEG: ") + second);
        }
    }
    m_width = int(m_convert->destination().fmt.pix.width);
    m_height = int(m_convert->destination().fmt.pix.height);
    // The previous cleanup() may have left this true, and the new thread would end at once.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

// For example, uncompressed 1280x720 refused with ENOSPC is retried as MJPEG 1280x720, while EBUSY
// gives no retry.
bool mjpegRetryFormat(int streamError, const v4l2_format& refused, v4l2_format& retry)
{
    const quint32 pixelformat = refused.fmt.pix.pixelformat;
    if (streamError != ENOSPC || pixelformat == V4L2_PIX_FMT_MJPEG ||
        pixelformat == V4L2_PIX_FMT_JPEG)
        return false;
    retry = v4l2_format{};
    retry.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    retry.fmt.pix.width = refused.fmt.pix.width;
    retry.fmt.pix.height = refused.fmt.pix.height;
    retry.fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;
    retry.fmt.pix.field = V4L2_FIELD_ANY;
    return true;
}

bool V4l2Capture::stream(v4l2_format format, int& error)
{
    // A driver can refuse a new format while buffers are allocated, so the first attempt must be
    // undone before the MJPEG one.
    stopStreaming();
    const quint32 wanted = format.fmt.pix.pixelformat;
    error = 0;
    auto refuse = [&](const QString& what, int e) {
        error = e;
        stopStreaming();
        return fail(what + errnoText(e));
    };
    if (const int e = m_device.ioctl(VIDIOC_S_FMT, &format))
        return refuse(QStringLiteral("VIDIOC_S_FMT: "), e);
    // VIDIOC_S_FMT can succeed with a format other than the one asked for. For MJPEG that counts
    // as a refusal; other substitutes are left to setSource() to accept or reject.
    if (wanted == V4L2_PIX_FMT_MJPEG && format.fmt.pix.pixelformat != wanted)
        return refuse(QStringLiteral("the camera offers no MJPEG: "), EINVAL);
    if (!m_convert->setSource(format)) {
        error = EINVAL;
        stopStreaming();
        return fail(m_convert->errorText());
    }

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_device.ioctl(VIDIOC_G_PARM, &parm) == 0) {
        const v4l2_fract f = parm.parm.capture.timeperframe;
        // A period of 1/30 s gives 33 ms. Zero in either part means no usable rate, and the
        // earlier m_periodMs stays.
        if (f.numerator > 0 && f.denominator > 0)
            m_periodMs = std::clamp(int(1000ull * f.numerator / f.denominator), 5, 1000);
    }

    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (const int e = m_device.ioctl(VIDIOC_REQBUFS, &req))
        return refuse(QStringLiteral("VIDIOC_REQBUFS: "), e);
    // Set before the count is checked, so that stopStreaming() also gives back a single buffer.
    m_requested = true;
    if (req.count < 2) {
        error = ENOMEM;
        stopStreaming();
        return fail(QStringLiteral("the driver gave %1 buffer(s)").arg(req.count));
    }
    for (quint32 i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        int e = m_device.ioctl(VIDIOC_QUERYBUF, &buf);
        void* start = nullptr;
        if (e == 0)
            start = m_device.map(buf.length, off_t(buf.m.offset), e);
        if (e)
            return refuse(QStringLiteral("buffer %1: ").arg(i), e);
        // Recorded before queueing, so that a failed VIDIOC_QBUF still gets this mapping undone.
        m_buffers.push_back({start, buf.length});
        if ((e = m_device.ioctl(VIDIOC_QBUF, &buf)))
            return refuse(QStringLiteral("VIDIOC_QBUF: "), e);
    }

    const std::size_t frameBytes = m_convert->destinationBytes();
    // Both buffers must have the same size, since run() swaps them and copyFrame() takes the frame
    // size from m_latest.
    m_back.assign(frameBytes, 0);
    {
        const std::lock_guard lock(m_mutex);
        m_latest.assign(frameBytes, 0);
        m_hasFrame = false;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return refuse(QStringLiteral("eventfd: "), errno);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int e = m_device.ioctl(VIDIOC_STREAMON, &type))
        return refuse(QStringLiteral("VIDIOC_STREAMON: "), e);
    m_streaming = true;
    return true;
}

void V4l2Capture::stop()
{
    cleanup();
}

void V4l2Capture::cleanup()
{
    // A thread that ended by itself after a loss is still joinable and must be joined too;
    // destroying or replacing it unjoined would terminate the program.
    if (m_thread.joinable()) {
        // Set before the wake-up, so the woken thread sees it.
        m_stop = true;
        const quint64 one = 1;
        if (m_wakeFd >= 0 && ::write(m_wakeFd, &one, sizeof one) < 0) {
            // The poll timeout still ends the thread.
        }
        m_thread.join();
    }
    stopStreaming();
    m_convert.reset();
    m_width = 0;
    m_height = 0;
}

// Undoes whatever stream() got done, going by the flags and the buffer list, so it works after a
// failure at any step and when called twice. The capture thread must not be running. Buffers are
// unmapped before they are given back, as a driver may refuse to free mapped ones.
void V4l2Capture::stopStreaming()
{
    if (m_streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        m_device.ioctl(VIDIOC_STREAMOFF, &type);
        m_streaming = false;
    }
    for (const Buffer& b : m_buffers)
        m_device.unmap(b.start, b.length);
    m_buffers.clear();
    if (m_requested) {
        // The count stays 0, which asks the driver to free its buffers.
        v4l2_requestbuffers req{};
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        m_device.ioctl(VIDIOC_REQBUFS, &req);
        m_requested = false;
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    m_wakeFd = -1;
    m_back = {};
    {
        const std::lock_guard lock(m_mutex);
        m_latest = {};
        m_hasFrame = false;
    }
    m_new = false;
}

bool V4l2Capture::takeNewFrame()
{
    // Reads and clears in one step, so a frame finished meanwhile is not missed. Several frames
    // between two calls count as one.
    return m_new.exchange(false);
}

bool V4l2Capture::copyFrame(unsigned char* rgb, std::size_t size) const
{
    const std::lock_guard lock(m_mutex);
    // A 640x480 frame needs 921600 bytes; a larger target is fine and its rest stays untouched.
    if (!m_hasFrame || !rgb || size < m_latest.size())
        return false;
    std::memcpy(rgb, m_latest.data(), m_latest.size());
    return true;
}

void V4l2Capture::run()
{
    // At 33 ms ten periods are 330 ms, raised to 500; at 1000 ms they are 10000 ms, cut to 5000.
    const int timeoutMs = std::clamp(kTimeoutFrames * m_periodMs, 500, 5000);
    const QByteArray node = m_device.path().toLocal8Bit();
    int ioErrors = 0;
    bool warnedBroken = false;
    auto lose = [this](const QString& why) {
        // The reason is stored before m_lost is set, so whoever sees isLost() also finds the error
        // text.
        fail(why);
        m_lost = true;
    };

    while (!m_stop) {
        pollfd fds[2] = {{m_device.fd(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, timeoutMs);
        if (m_stop || (r > 0 && fds[1].revents))
            break;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            lose(QStringLiteral("poll: ") + errnoText(errno));
            break;
        }
        if (r == 0) {
            // No frame for many periods: an unplugged camera takes its node with it.
            if (::access(node.constData(), F_OK) != 0) {
                lose(QStringLiteral("the device node is gone"));
                break;
            }
            // The node still exists, so a camera that merely stalls is waited for and not reported
            // lost.
            continue;
        }
        const bool broken = fds[0].revents & (POLLERR | POLLHUP | POLLNVAL);
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        const int e = m_device.ioctl(VIDIOC_DQBUF, &buf);
        // With an error flag set, poll() would return at once each time, so EAGAIN is then treated
        // as a loss instead of looping without pause.
        if (e == EAGAIN && !broken)
            continue;
        if (e == EIO && ++ioErrors < kMaxIoErrors)
            continue;
        if (e || broken) {
            lose(QStringLiteral("VIDIOC_DQBUF: ") + errnoText(e ? e : EIO));
            break;
        }
        ioErrors = 0;
        if (buf.index < m_buffers.size() && !(buf.flags & V4L2_BUF_FLAG_ERROR)) {
            const Buffer& b = m_buffers[buf.index];
            // Zero bytesused is taken as a full buffer, and a count beyond the mapping is cut to
            // its length.
            const std::size_t used =
                buf.bytesused ? std::min<std::size_t>(buf.bytesused, b.length) : b.length;
            if (m_convert->convert(static_cast<const unsigned char*>(b.start), used, m_back.data(),
                                   m_back.size())) {
                {
                    const std::lock_guard lock(m_mutex);
                    m_latest.swap(m_back);
                    m_hasFrame = true;
                }
                // Set after the swap, so a caller that sees the flag finds the new frame in place.
                m_new = true;
            } else if (!warnedBroken) {
                // Cameras send a damaged compressed frame now and then; it is skipped.
                qWarning("camera %s: frame skipped: %s", node.constData(),
                         qUtf8Printable(m_convert->errorText()));
                warnedBroken = true;
            }
        }
        // Skipped and damaged frames go back as well; otherwise the driver would run out of
        // buffers to fill.
        if (const int q = m_device.ioctl(VIDIOC_QBUF, &buf)) {
            lose(QStringLiteral("VIDIOC_QBUF: ") + errnoText(q));
            break;
        }
    }
}

} // namespace platform::v4l2
