/*
 * Turns one picture into a short video file by encoding the same YUV frame again and again. The
 * solid-colour entry point only paints an image and passes it on. The main routine sets up muxer,
 * encoder and stream, writes the header, converts the picture once, then sends each numbered frame
 * and moves the finished packets into the file. A last flush and the trailer complete it. Guards
 * free the FFmpeg objects on every return.
 */
#include "ClipWriter.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <cmath>
#include <cstring>
#include <memory>

namespace testsupport {
namespace {

// Full-size luma and quarter-size chroma, rows packed without padding: a 4x2 picture gives 8, 2
// and 2 bytes.
struct Planes {
    QByteArray y, u, v;
};

// Limited range, with the matrix a player assumes for an untagged clip of this size.
Planes toYuv420(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    const int w = rgb.width(), h = rgb.height();
    // 640x480 takes the BT.601 weights, 1280x720 the BT.709 ones.
    const bool hd = w >= 1280 || h > 576;
    const double kr = hd ? 0.2126 : 0.299;
    const double kb = hd ? 0.0722 : 0.114;
    Planes out{QByteArray(w * h, 0), QByteArray(w * h / 4, 0), QByteArray(w * h / 4, 0)};
    for (int y = 0; y < h; y += 2) {
        for (int x = 0; x < w; x += 2) {
            double pb = 0, pr = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb c = rgb.pixel(x + dx, y + dy);
                    const double r = qRed(c) / 255.0, g = qGreen(c) / 255.0, b = qBlue(c) / 255.0;
                    const double luma = kr * r + (1 - kr - kb) * g + kb * b;
                    // Black gives 16 and white 235. Values above 127 wrap in a signed char but
                    // keep their byte.
                    out.y[(y + dy) * w + x + dx] = char(std::lround(16 + 219 * luma));
                    // Each pixel adds a quarter, so the sum is the block's mean, within -0.5 to
                    // 0.5. Pure blue gives 0.5 and is stored as 128 + 112 = 240.
                    pb += (b - luma) / (2 * (1 - kb)) / 4;
                    pr += (r - luma) / (2 * (1 - kr)) / 4;
                }
            }
            out.u[(y / 2) * (w / 2) + x / 2] = char(std::lround(128 + 224 * pb));
            out.v[(y / 2) * (w / 2) + x / 2] = char(std::lround(128 + 224 * pr));
        }
    }
    return out;
}

// Writes out every packet the encoder has ready. True means it wants another frame or, after the
// flush, has ended; only real errors give false.
bool drain(AVCodecContext* codec, AVFormatContext* out, AVStream* stream, AVPacket* packet)
{
    for (;;) {
        const int r = avcodec_receive_packet(codec, packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        // The encoder counts in frames, while the muxer may have picked another time base for the
        // stream when the header was written.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // This takes over the packet's data and leaves the packet blank, so the loop can reuse it.
        if (av_interleaved_write_frame(out, packet) < 0)
            return false;
    }
}

} // namespace

bool writeSolidClip(const QString& path, QSize size, QColor colour, int frames, int fps)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return writeClip(path, picture, frames, fps);
}

bool writeClip(const QString& path, const QImage& picture, int frames, int fps)
{
    const QSize size = picture.size();
    // Chroma is made from 2x2 blocks, so an odd side would read past the picture's edge. A null
    // image is refused here too.
    if (size.isEmpty() || size.width() % 2 || size.height() % 2)
        return false;
    const QByteArray file = QFile::encodeName(path);
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", file.constData()) < 0)
        return false;
    // Freeing the context does not close its file, so that is done first.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> outGuard(
        out, [](AVFormatContext* o) {
            if (o->pb)
                avio_closep(&o->pb);
            avformat_free_context(o);
        });
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVStream* stream = encoder ? avformat_new_stream(out, nullptr) : nullptr;
    AVCodecContext* codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    // The guard holds the variable's address because FFmpeg's free function takes a pointer to the
    // pointer.
    std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> codecGuard(&codec,
                                                                            avcodec_free_context);
    if (!stream || !codec)
        return false;
    codec->width = size.width();
    codec->height = size.height();
    codec->time_base = AVRational{1, fps};
    codec->framerate = AVRational{fps, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->gop_size = fps;
    codec->bit_rate = 400000;
    // Must be set before the encoder is opened, which is when it decides where its headers go.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(codec, encoder, nullptr) < 0 ||
        avcodec_parameters_from_context(stream->codecpar, codec) < 0)
        return false;
    // Only a request: writing the header may change it.
    stream->time_base = codec->time_base;
    if (avio_open(&out->pb, file.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out, nullptr) < 0)
        return false;

    AVFrame* frame = av_frame_alloc();
    std::unique_ptr<AVFrame*, void (*)(AVFrame**)> frameGuard(&frame, av_frame_free);
    AVPacket* packet = av_packet_alloc();
    std::unique_ptr<AVPacket*, void (*)(AVPacket**)> packetGuard(&packet, av_packet_free);
    if (!frame || !packet)
        return false;
    frame->format = codec->pix_fmt;
    frame->width = codec->width;
    frame->height = codec->height;
    if (av_frame_get_buffer(frame, 0) < 0)
        return false;
    const Planes yuv = toYuv420(picture);
    const int w = size.width(), h = size.height();
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold the buffer of the frame sent before, so it must not be
        // overwritten while shared.
        if (av_frame_make_writable(frame) < 0)
            return false;
        // Copied row by row because FFmpeg may pad its lines beyond the picture's width.
        for (int y = 0; y < h; ++y)
            std::memcpy(frame->data[0] + y * frame->linesize[0], yuv.y.constData() + y * w,
                        size_t(w));
        for (int y = 0; y < h / 2; ++y) {
            std::memcpy(frame->data[1] + y * frame->linesize[1], yuv.u.constData() + y * (w / 2),
                        size_t(w / 2));
            std::memcpy(frame->data[2] + y * frame->linesize[2], yuv.v.constData() + y * (w / 2),
                        size_t(w / 2));
        }
        // Counted in units of 1/fps: at 25 fps, frame 50 is shown at 2 seconds.
        frame->pts = i;
        if (avcodec_send_frame(codec, frame) < 0 || !drain(codec, out, stream, packet))
            return false;
    }
    // A null frame tells the encoder that no more follow, so it gives up the packets it held back.
    if (avcodec_send_frame(codec, nullptr) < 0 || !drain(codec, out, stream, packet))
        return false;
    return av_write_trailer(out) == 0;
}

} // namespace testsupport
