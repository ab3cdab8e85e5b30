#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>

namespace platform::video {

// One frame of a media file, decoded in this process (no player, no other process).
struct FrameGrab {
    enum class Result { Ok, CannotOpen, NoVideo, BadSize, TooShort, NoFrame, GaveUp };
    Result result = Result::CannotOpen;
    double lengthS = 0; // the file's length in seconds, once known
    QImage frame;       // Format_RGB888 of the asked size when result is Ok
};

struct GrabRequest {
    static constexpr int kMaxSidePx = 8192;
    double atS = 0;         // the frame shown at this time
    double longerThanS = 0; // files of this length or less give TooShort and no frame
    QSize size;             // the frame is scaled to this size
    std::chrono::milliseconds timeout{5000}; // for the whole grab: open, seek and decode
    const std::atomic<bool>* stop = nullptr; // set: give up at once
    int decoderThreads = 0;                  // 0: as many as the machine has
};

// Opens `path`, takes its first video stream, seeks to the key frame before `atS`, decodes
// forward to the first frame at or after `atS` (the last frame when the file ends sooner) and
// scales it.
// A video with a zero side or a side over kMaxSidePx is refused (BadSize); a file that takes
// longer than the timeout gives GaveUp. Media files are outside input: only local files of
// the usual video containers are opened, never a playlist or another protocol. Any thread.
FrameGrab grabFrame(const QString& path, const GrabRequest& request);

} // namespace platform::video
