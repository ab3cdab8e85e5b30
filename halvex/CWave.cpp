/*
 * Plays and records WAV sound through platform::sound(). Play first checks the file's headers,
 * while a recording lives in m_recording from StartRecord until StopRecord takes it out.
 */
#include "CWave.h"

#include "Paths.h"

#include <QFile>
#include <QtEndian>

namespace {

// Walks the chunk headers up to the samples, so a long voice note is not read to be checked.
bool IsPcm16Wav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray riff = file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        return false;
    bool pcm16 = false;
    qint64 pos = 12;
    while (pos + 8 <= file.size()) {
        if (!file.seek(pos))
            return false;
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            return false;
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + 4);
        if (head.startsWith("fmt ")) {
            const QByteArray fmt = file.read(16);
            // Format tag 1 at offset 0 is PCM; offset 14 holds the bits per sample.
            pcm16 = fmt.size() == 16 && qFromLittleEndian<quint16>(fmt.constData()) == 1 &&
                    qFromLittleEndian<quint16>(fmt.constData() + 14) == 16;
        } else if (head.startsWith("data")) {
            // The samples end the walk, so the format chunk must come before them; empty data is
            // refused.
            return pcm16 && size > 0;
        }
        // Chunks are padded to even length: size 5 advances 8 + 5 + 1 = 14 bytes. 64-bit sums keep
        // huge sizes from wrapping.
        pos += 8 + qint64(size) + qint64(size & 1);
    }
    return false;
}

} // namespace

CWave::CWave() = default;
CWave::~CWave() = default;

bool CWave::Play(const QString& path)
{
    const QString file = platform::suitePath(path);
    if (!IsPcm16Wav(file))
        return false;
    platform::sound().play(file);
    return true;
}

bool CWave::StartRecord(QObject* window, platform::PcmFormat format)
{
    if (m_recording)
        return false;
    m_window = window;
    m_recording = platform::sound().record(format);
    return m_recording != nullptr;
}

bool CWave::StopRecord(const QString& path)
{
    if (!m_recording)
        return false;
    // Taken out first, so a new recording can start even if writing fails.
    const std::unique_ptr<platform::SoundRecording> take = std::move(m_recording);
    const QByteArray pcm = take->stop();
    if (path.isEmpty())
        return true;
    return platform::wav::write(platform::suitePath(path), take->format(), pcm);
}
