#pragma once

#include <QString>

#include <linux/videodev2.h>

#include <cstddef>

struct v4lconvert_data;
struct libv4l_dev_ops;

namespace platform::v4l2 {

// Conversion from a camera's own pixel format (YUYV, MJPEG, Bayer, ...) to RGB24 through
// libv4lconvert. One object per open device; convert() from one thread at a time.
class V4l2Convert {
public:
    // For an open device node.
    explicit V4l2Convert(int fd);
    // With the caller's device operations (a device answered from memory).
    V4l2Convert(int fd, void* devOpsPriv, const libv4l_dev_ops* devOps);
    V4l2Convert(const V4l2Convert&) = delete;
    V4l2Convert& operator=(const V4l2Convert&) = delete;
    ~V4l2Convert();

    bool isValid() const { return m_data != nullptr; }
    QString errorText() const;

    // Assumed frame rate, which steers the choice towards compressed formats at large sizes.
    void setFps(int fps);
    // The camera format to capture in for RGB24 at about width x height. False when the
    // camera offers nothing that converts to RGB24.
    bool chooseSource(int width, int height, v4l2_format& source);
    // The formats of the frames to convert: `source` as the driver accepted it; the result
    // is RGB24 top-down at the same size. False for a size or format that cannot be used.
    bool setSource(const v4l2_format& source);
    const v4l2_format& destination() const { return m_destination; }
    std::size_t destinationBytes() const { return m_destination.fmt.pix.sizeimage; }

    // Converts one captured buffer of `sourceBytes` bytes into `rgb`. False on a broken
    // frame (short, corrupt) or a too small destination; errorText says why.
    bool convert(const unsigned char* source, std::size_t sourceBytes, unsigned char* rgb,
                 std::size_t rgbBytes);

    // Largest side accepted from a driver.
    static constexpr int kMaxSide = 16384;

private:
    v4lconvert_data* m_data = nullptr;
    v4l2_format m_source{};
    v4l2_format m_destination{};
    QString m_error;
};

} // namespace platform::v4l2
