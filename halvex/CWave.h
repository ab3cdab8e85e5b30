#pragma once

#include "Sound.h"

#include <QString>

#include <memory>

class QObject;

// Halvex's sound helper: plays WAV files and records voice notes as 16-bit PCM WAV files.
// Without a sound device it does nothing and says so through its return values. GUI thread.
class CWave {
public:
    CWave();
    ~CWave();
    CWave(const CWave&) = delete;
    CWave& operator=(const CWave&) = delete;

    // Plays a WAV file (relative paths below the suite folder); returns at once. False when the
    // file is missing or not a 16-bit PCM WAV, so the caller can play another sound instead.
    static bool Play(const QString& path);

    // Starts recording (mono, 16 kHz unless given). The window is kept for the caller's
    // notifications and may be null. False when no capture device opens or one runs.
    bool StartRecord(QObject* window = nullptr, platform::PcmFormat format = {});
    // Ends the recording and writes it as a WAV file; an empty path discards it. False when
    // nothing was recording or the file could not be written.
    bool StopRecord(const QString& path);
    bool IsRecording() const { return m_recording != nullptr; }

private:
    std::unique_ptr<platform::SoundRecording> m_recording;
    QObject* m_window = nullptr;
};
