#pragma once

#include <QString>

#include <linux/videodev2.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::v4l2 {

class V4l2Convert;
class V4l2Device;

// The format to try after a stream start refused with `streamError`: MJPEG at the refused
// format's size, when the refusal was for bandwidth (ENOSPC) and the refused format was not
// compressed already. False: no retry.
bool mjpegRetryFormat(int streamError, const v4l2_format& refused, v4l2_format& retry);

// Streams one open device on a thread of its own: sets the format, maps the driver's
// buffers, waits for each frame (timeout in frame periods), converts it to RGB24 and keeps
// the latest one. A stream the driver refuses for lack of USB bandwidth (ENOSPC) is tried
// once more in MJPEG at the same size. One start/stop pair sharing one cleanup path; a device that
// disappears or fails while streaming is reported lost and the thread ends.
class V4l2Capture {
public:
    explicit V4l2Capture(V4l2Device& device);
    V4l2Capture(const V4l2Capture&) = delete;
    V4l2Capture& operator=(const V4l2Capture&) = delete;
    ~V4l2Capture();

    // Starts at about width x height; the driver chooses the size it can do. On failure
    // everything done so far is undone and errorText() says why. GUI thread.
    bool start(int width, int height);
    void stop();

    // The accepted frame size; 0 while stopped.
    int width() const { return m_width; }
    int height() const { return m_height; }

    // True once per frame converted since the last call. Any thread.
    bool takeNewFrame();
    // Copies the latest frame (width x height x 3 bytes); false before the first one.
    bool copyFrame(unsigned char* rgb, std::size_t size) const;
    bool isLost() const { return m_lost; }
    QString errorText() const;

    // Frame periods without a frame before the node is checked for removal.
    static constexpr int kTimeoutFrames = 10;

private:
    bool fail(const QString& what);
    // Sets `format`, maps the buffers and starts streaming; on failure undoes that and
    // `error` holds the errno of the refused step.
    bool stream(v4l2_format format, int& error);
    void stopStreaming();
    void run();
    void cleanup();

    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };

    V4l2Device& m_device;
    std::unique_ptr<V4l2Convert> m_convert;
    std::vector<Buffer> m_buffers;
    bool m_requested = false;
    bool m_streaming = false;
    int m_wakeFd = -1;
    int m_width = 0;
    int m_height = 0;
    int m_periodMs = 33;

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_new{false};
    std::atomic<bool> m_lost{false};

    mutable std::mutex m_mutex; // m_latest, m_hasFrame, m_error
    std::vector<unsigned char> m_latest;
    std::vector<unsigned char> m_back; // capture thread only
    bool m_hasFrame = false;
    QString m_error;
};

} // namespace platform::v4l2
