/*
 * Turns captured camera frames into RGB24 through a libv4lconvert handle that lives as long as the
 * object. A caller first asks chooseSource() for a camera format, then passes the format the
 * driver accepted to setSource(), and only then calls convert() for its frames. setSource() fixes
 * the two formats that convert() hands to the library. Failures return false and leave their
 * reason in m_error, which later successes do not clear.
 */
#include "V4l2Convert.h"

#include <libv4lconvert.h>

#include <climits>
#include <cstring>

namespace platform::v4l2 {

V4l2Convert::V4l2Convert(int fd) : m_data(v4lconvert_create(fd))
{
    if (!m_data)
        m_error = QStringLiteral("libv4lconvert could not attach to the device");
}

V4l2Convert::V4l2Convert(int fd, void* devOpsPriv, const libv4l_dev_ops* devOps)
    : m_data(v4lconvert_create_with_dev_ops(fd, devOpsPriv, devOps))
{
    if (!m_data)
        m_error = QStringLiteral("libv4lconvert could not attach to the device");
}

V4l2Convert::~V4l2Convert()
{
    if (m_data)
        v4lconvert_destroy(m_data);
}

QString V4l2Convert::errorText() const
{
    return m_error;
}

void V4l2Convert::setFps(int fps)
{
    if (m_data)
        v4lconvert_set_fps(m_data, fps);
}

bool V4l2Convert::chooseSource(int width, int height, v4l2_format& source)
{
    if (!m_data)
        return false;
    v4l2_format wanted{};
    wanted.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // A side of zero or less is asked for as 1, so a negative int never turns into a huge unsigned
    // size.
    wanted.fmt.pix.width = quint32(width > 0 ? width : 1);
    wanted.fmt.pix.height = quint32(height > 0 ? height : 1);
    wanted.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    wanted.fmt.pix.field = V4L2_FIELD_ANY;
    std::memset(&source, 0, sizeof source);
    // The call rewrites both structures: `wanted` becomes what the library would deliver, `source`
    // what the camera has to capture for it.
    if (v4lconvert_try_format(m_data, &wanted, &source) != 0) {
        m_error = QString::fromLocal8Bit(v4lconvert_get_error_message(m_data));
        if (m_error.isEmpty())
            m_error = QStringLiteral("the camera offers no format that converts to RGB24");
        return false;
    }
    // A successful call may still have settled on another output format, so the result is compared
    // with what was asked.
    if (wanted.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24) {
        m_error = QStringLiteral("the camera offers no format that converts to RGB24");
        return false;
    }
    source.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    return true;
}

bool V4l2Convert::setSource(const v4l2_format& source)
{
    const quint32 w = source.fmt.pix.width;
    const quint32 h = source.fmt.pix.height;
    // With both sides at most 16384, an RGB24 frame takes at most 805,306,368 bytes, so the 32-bit
    // products below cannot wrap and convert() can pass the size as an int.
    if (w == 0 || h == 0 || w > quint32(kMaxSide) || h > quint32(kMaxSide) ||
        quint64(w) * h * 3 > quint64(INT_MAX)) {
        m_error = QStringLiteral("the driver gave an unusable frame size %1x%2").arg(w).arg(h);
        return false;
    }
    m_source = source;
    m_destination = source;
    m_destination.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    m_destination.fmt.pix.field = V4L2_FIELD_NONE;
    // Rows are packed without padding: 640x480 gives 1920 bytes a row and 921,600 bytes a frame.
    m_destination.fmt.pix.bytesperline = w * 3;
    m_destination.fmt.pix.sizeimage = w * h * 3;
    return true;
}

bool V4l2Convert::convert(const unsigned char* source, std::size_t sourceBytes, unsigned char* rgb,
                          std::size_t rgbBytes)
{
    if (!m_data || !source || !rgb) {
        m_error = QStringLiteral("nothing to convert");
        return false;
    }
    // Zero until setSource() has succeeded, so a conversion tried before that fails here.
    const std::size_t needed = destinationBytes();
    if (needed == 0 || rgbBytes < needed || sourceBytes > std::size_t(INT_MAX)) {
        m_error = QStringLiteral("destination buffer too small");
        return false;
    }
    // libv4lconvert takes a non-const source but does not change it.
    const int written =
        v4lconvert_convert(m_data, &m_source, &m_destination, const_cast<unsigned char*>(source),
                           int(sourceBytes), rgb, int(needed));
    // Fewer bytes than a full frame count as failure too, though `rgb` may already be partly
    // overwritten by then.
    if (written < 0 || std::size_t(written) < needed) {
        m_error = QString::fromLocal8Bit(v4lconvert_get_error_message(m_data)).trimmed();
        if (m_error.isEmpty())
            m_error = QStringLiteral("short frame");
        return false;
    }
    return true;
}

} // namespace platform::v4l2
