#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace platform {

// 16-bit little-endian PCM as stored in a WAV file.
struct PcmFormat {
    int rate = 16000;
    int channels = 1;
};

// A running recording. stop() ends it and hands back the samples; destroying it discards.
class SoundRecording {
public:
    virtual ~SoundRecording() = default;
    virtual QByteArray stop() = 0;
    virtual PcmFormat format() const = 0;
};

// Plays and records sound. play() returns at once; a new play() cuts the running one.
// Without a device everything quietly does nothing. GUI thread.
class Sound {
public:
    virtual ~Sound() = default;
    virtual void play(const QString& wavPath) = 0;
    // Null when no capture device can be opened.
    virtual std::unique_ptr<SoundRecording> record(const PcmFormat& format) = 0;
};

// ALSA on `device` ("default" unless SUITE_SOUND names another; SUITE_SOUND=none: silent).
std::unique_ptr<Sound> makeAlsaSound(const QString& device);
std::unique_ptr<Sound> makeSilentSound();

// The process-wide sound service (ALSA unless replaced).
Sound& sound();
void setSound(std::unique_ptr<Sound> replacement);

namespace wav {

// A 44-byte RIFF/WAVE header for `dataBytes` of 16-bit PCM.
QByteArray header(const PcmFormat& format, quint32 dataBytes);
// Writes the whole WAV file or, on any failure (a full disk included), leaves the old file
// as it was and returns false.
bool write(const QString& path, const PcmFormat& format, const QByteArray& pcm);

struct Parsed {
    PcmFormat format;
    int bitsPerSample = 0;
    QByteArray pcm;
};
// Reads a PCM WAV (any chunk order, odd chunks padded). False when it is not one.
bool parse(const QByteArray& file, Parsed& out);

} // namespace wav
} // namespace platform
