#include "CWave.h"

#include "Paths.h"

CWave::CWave() = default;
CWave::~CWave() = default;

void CWave::Play(const QString& path)
{
    platform::sound().play(platform::suitePath(path));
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
    const std::unique_ptr<platform::SoundRecording> take = std::move(m_recording);
    const QByteArray pcm = take->stop();
    if (path.isEmpty())
        return true;
    return platform::wav::write(platform::suitePath(path), take->format(), pcm);
}
