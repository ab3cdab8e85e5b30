#pragma once

#include "MessageBox.h"

#include <QString>

#include <optional>

class CWave;
class QObject;

// The record and record-again buttons of the signing window on its recorder: a voice note
// needs a frozen photo, runs until the save writes it (or a reset or record-again drops it),
// and a second press while one runs changes nothing. GUI thread.
class VoiceNote {
public:
    enum class Step { NeedPhoto, AlreadyRecording, NoDevice, Started };

    explicit VoiceNote(CWave& recorder) : m_recorder(recorder) {}

    Step Record(bool photoFrozen, QObject* window);
    // Drops a running recording; false when none ran.
    bool ReRecord();

    // What the guest is told after a press; nothing after a start.
    static std::optional<platform::MsgBox> Message(Step step);

    static const QString kRecordingFace; // button face while recording
    static const QString kIdleFace;
    static const QString kNoDevice;

private:
    CWave& m_recorder;
};
