/*
 * Takes one picture from a local video at a wanted time and scales it to the wanted size.
 * grabFrame() opens the container, picks a video stream, checks size and length, seeks back to a
 * key frame and decodes forward until the target time is reached. A single Deadline covers the
 * whole run: FFmpeg polls it during blocking input and the decode loop tests it as well. The
 * result is set ahead of each stage to the failure that stage would mean, so an early return
 * already carries the right answer.
 */
#include "VideoThumbnail.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace platform::video {
namespace {

using Clock = std::chrono::steady_clock;

// The containers of the video extensions the programs take; a playlist or a concatenation
// demuxer would read other files or reach the network.
constexpr const char* kFormats = "avi,mpeg,mpegts,mpegvideo,asf,asf_o,rm,mov";

// Passed when the time is up or the caller's stop flag, which may be null, is set.
struct Deadline {
    Clock::time_point until;
    const std::atomic<bool>* stop = nullptr;
    bool passed() const { return (stop && stop->load()) || Clock::now() > until; }
};

// FFmpeg calls this during input; a non-zero return makes the blocked call fail, and the caller
// then asks the Deadline why.
int interrupted(void* opaque)
{
    return static_cast<const Deadline*>(opaque)->passed() ? 1 : 0;
}

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFreer {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Applied to the size the container states and again to each decoded frame, as the two can differ.
bool sideOk(int side)
{
    return side > 0 && side <= GrabRequest::kMaxSidePx;
}

// The container's length is in microseconds, so 90500000 gives 90.5 s. The stream's is in its own
// time base: 900000 at 1/90000 gives 10 s. With neither known the length is 0.
double lengthOf(const AVFormatContext* format, const AVStream* stream)
{
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        return double(format->duration) / AV_TIME_BASE;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return double(stream->duration) * av_q2d(stream->time_base);
    return 0;
}

// The picture is stretched to exactly `size`; keeping the proportions is up to the caller.
QImage scaled(const AVFrame* frame, QSize size)
{
    std::unique_ptr<SwsContext, ScaleFreer> scale(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), size.width(),
                       size.height(), AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scale)
        return {};
    QImage image(size, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    // QImage pads its rows to four bytes, so the stride is not simply width times three: 101
    // pixels take 303 bytes but a row has 304.
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <=
        0)
        return {};
    return image;
}

} // namespace

FrameGrab grabFrame(const QString& path, const GrabRequest& request)
{
    FrameGrab grab;
    if (request.size.isEmpty() || !QFileInfo(path).isFile())
        return grab;
    // This level holds for the whole process, not just for this call.
    av_log_set_level(AV_LOG_QUIET);
    // Declared before the format context, which keeps a pointer to it, so that it is destroyed
    // after it.
    Deadline deadline{Clock::now() + request.timeout, request.stop};

    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return grab;
    raw->interrupt_callback = {&interrupted, &deadline};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();
    // "file:" keeps a name with a colon from naming a protocol.
    const int opened = avformat_open_input(&raw, ("file:" + file).constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) { // raw is freed
        grab.result = deadline.passed() ? FrameGrab::Result::GaveUp : FrameGrab::Result::CannotOpen;
        return grab;
    }
    // Ownership is taken only now, because a failed open has already freed the context.
    std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        grab.result = deadline.passed() ? FrameGrab::Result::GaveUp : FrameGrab::Result::CannotOpen;
        return grab;
    }

    AVStream* stream = nullptr;
    for (unsigned i = 0; i < format->nb_streams && !stream; ++i) {
        AVStream* s = format->streams[i];
        // Cover art is also stored as a video stream, marked as an attached picture, and is passed
        // over.
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
            stream = s;
    }
    grab.result = FrameGrab::Result::NoVideo;
    if (!stream)
        return grab;
    grab.result = FrameGrab::Result::BadSize;
    if (!sideOk(stream->codecpar->width) || !sideOk(stream->codecpar->height))
        return grab;
    grab.lengthS = lengthOf(format.get(), stream);
    grab.result = FrameGrab::Result::TooShort;
    // An unknown length counts as 0, so such a file is too short for any limit of 0 or more.
    if (grab.lengthS <= request.longerThanS)
        return grab;

    grab.result = FrameGrab::Result::NoFrame;
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return grab;
    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
        return grab;
    // Has to be set before the codec is opened; 0 lets FFmpeg choose the number of threads.
    codec->thread_count = std::max(0, request.decoderThreads);
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return grab;

    const qint64 start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // The stream's clock need not begin at 0. With a time base of 1/90000 and a start of 90000,
    // 12.5 s becomes 90000 + 1125000 = 1215000.
    const qint64 target =
        start + av_rescale_q(qint64(request.atS * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base);
    // Back to the key frame at or before the target; without an index the decode runs from
    // the start.
    if (av_seek_frame(format.get(), stream->index, target, AVSEEK_FLAG_BACKWARD) >= 0)
        avcodec_flush_buffers(codec.get());

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameFreer> shown(av_frame_alloc());
    if (!packet || !frame || !shown)
        return grab;
    // `shown` holds the latest decoded frame, so a target beyond the last frame yields that last
    // frame.
    bool haveFrame = false;
    bool reached = false;
    bool draining = false;
    while (!reached) {
        if (deadline.passed()) {
            grab.result = FrameGrab::Result::GaveUp;
            return grab;
        }
        if (!draining) {
            const int read = av_read_frame(format.get(), packet.get());
            if (read < 0) {
                // An interrupted read looks like the end of the file, so the deadline is asked
                // before draining begins.
                if (deadline.passed()) {
                    grab.result = FrameGrab::Result::GaveUp;
                    return grab;
                }
                draining = true;
                // A null packet makes the decoder give out the frames it still holds back; after
                // them it reports the end, which finishes the outer loop.
                avcodec_send_packet(codec.get(), nullptr);
            } else {
                const bool ours = packet->stream_index == stream->index;
                if (ours)
                    avcodec_send_packet(codec.get(), packet.get()); // a broken packet is skipped
                av_packet_unref(packet.get());
                if (!ours)
                    continue;
            }
        }
        // One packet may yield no frame or several, so frames are taken until the decoder asks for
        // more input.
        for (;;) {
            const int got = avcodec_receive_frame(codec.get(), frame.get());
            if (got == AVERROR(EAGAIN))
                break;
            if (got < 0) { // the end, or a decoder that cannot go on
                reached = true;
                break;
            }
            if (!sideOk(frame->width) || !sideOk(frame->height)) {
                grab.result = FrameGrab::Result::BadSize;
                return grab;
            }
            // Read before the move below, which resets `frame`.
            const qint64 ts = frame->best_effort_timestamp;
            // The move overwrites its destination without releasing it, so the previous picture is
            // let go first.
            av_frame_unref(shown.get());
            av_frame_move_ref(shown.get(), frame.get());
            haveFrame = true;
            // A frame without a timestamp cannot end the search, but it still becomes the one
            // shown.
            if (ts != AV_NOPTS_VALUE && ts >= target) {
                reached = true;
                break;
            }
        }
    }
    if (!haveFrame)
        return grab;
    grab.frame = scaled(shown.get(), request.size);
    if (!grab.frame.isNull())
        grab.result = FrameGrab::Result::Ok;
    return grab;
}

} // namespace platform::video
