/*
 * Keeps the process-wide sound service and reads and writes 16-bit PCM WAV data. The service is
 * made on the first call of sound(), from SUITE_SOUND, unless setSound put one in place before.
 * The wav functions are independent of it and work on byte arrays, with all numbers little-endian
 * whatever the machine's byte order.
 */
#include "Sound.h"
#include "SafeWrite.h"

#include <QFile>
#include <QtEndian>

namespace platform {

namespace {

class SilentSound final : public Sound {
public:
    void play(const QString&) override {}
    // Null is also the answer for a missing capture device, so callers need no special case.
    std::unique_ptr<SoundRecording> record(const PcmFormat&) override { return nullptr; }
};

std::unique_ptr<Sound>& slot()
{
    static std::unique_ptr<Sound> s;
    return s;
}

void put16(QByteArray& b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray& b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

quint32 get32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}
quint16 get16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

} // namespace

std::unique_ptr<Sound> makeSilentSound()
{
    return std::make_unique<SilentSound>();
}

Sound& sound()
{
    auto& s = slot();
    if (!s) {
        const QString device = qEnvironmentVariable("SUITE_SOUND", QStringLiteral("default"));
        s = device == QLatin1String("none") ? makeSilentSound() : makeAlsaSound(device);
    }
    return *s;
}

// Destroys the previous service, so references from sound() end here. After a null replacement the
// next sound() builds one from SUITE_SOUND again.
void setSound(std::unique_ptr<Sound> replacement)
{
    slot() = std::move(replacement);
}

namespace wav {

QByteArray header(const PcmFormat& format, quint32 dataBytes)
{
    const quint16 channels = quint16(format.channels);
    const quint32 rate = quint32(format.rate);
    QByteArray h;
    h.reserve(44);
    h.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
    put32(h, 36 + dataBytes);
    h.append("WAVEfmt ", 8);
    put32(h, 16);
    put16(h, 1);
    put16(h, channels);
    put32(h, rate);
    // Bytes per second: 16000 Hz mono gives 32000. The next field is the bytes of one frame, 2 for
    // mono.
    put32(h, rate * channels * 2);
    put16(h, quint16(channels * 2));
    put16(h, 16);
    h.append("data", 4);
    put32(h, dataBytes);
    return h;
}

bool write(const QString& path, const PcmFormat& format, const QByteArray& pcm)
{
    // Whole frames only; a torn last frame would shift every later sample.
    const qsizetype frame = qsizetype(format.channels) * 2;
    if (frame <= 0 || format.rate <= 0)
        return false;
    // In stereo a frame is 4 bytes, so 10 bytes of samples are cut to 8.
    const qsizetype bytes = pcm.size() - pcm.size() % frame;
    return writeWholeFile(path, header(format, quint32(bytes)) + pcm.left(bytes));
}

// Walks the chunks from byte 12, skipping unknown ones, and stops at "data", which must come after
// a usable "fmt ". `out` may be partly filled when false is returned.
bool parse(const QByteArray& file, Parsed& out)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return false;
    bool haveFormat = false;
    qsizetype pos = 12;
    while (pos + 8 <= file.size()) {
        const QByteArray id = file.mid(pos, 4);
        const quint32 size = get32(file.constData() + pos + 4);
        const qsizetype body = pos + 8;
        // Compared with the bytes left, so a damaged size cannot lead past the end.
        if (quint64(size) > quint64(file.size() - body))
            return false;
        if (id == "fmt ") {
            if (size < 16 || get16(file.constData() + body) != 1)
                return false;
            out.format.channels = get16(file.constData() + body + 2);
            out.format.rate = int(get32(file.constData() + body + 4));
            out.bitsPerSample = get16(file.constData() + body + 14);
            haveFormat = out.format.channels > 0 && out.format.rate > 0;
        } else if (id == "data") {
            if (!haveFormat)
                return false;
            out.pcm = file.mid(body, qsizetype(size));
            return true;
        }
        // Chunks start at even offsets: a size of 5 moves on by 6.
        pos = body + qsizetype(size) + qsizetype(size & 1);
    }
    return false;
}

} // namespace wav
} // namespace platform
