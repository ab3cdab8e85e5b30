/*
 * Decides what a press of the record buttons does and which message follows. Record returns a
 * Step, which Message turns into a box or nothing; the only state is the recorder's own, so its
 * IsRecording answer decides both buttons.
 */
#include "VoiceNote.h"

#include "CWave.h"
#include "Language.h"

const QString VoiceNote::kRecordingFace = QStringLiteral("recording.jpg");
const QString VoiceNote::kIdleFace = QStringLiteral("record.jpg");
const QString VoiceNote::kNoDevice = QStringLiteral("没有找到可用的麦克风，无法录音。");

VoiceNote::Step VoiceNote::Record(bool photoFrozen, QObject* window)
{
    // Checked first, so without a frozen photo the recorder is not touched and the guest hears
    // about the photo.
    if (!photoFrozen)
        return Step::NeedPhoto;
    if (m_recorder.IsRecording())
        return Step::AlreadyRecording;
    return m_recorder.StartRecord(window) ? Step::Started : Step::NoDevice;
}

bool VoiceNote::ReRecord()
{
    // Returning false tells the caller that there was nothing to drop.
    if (!m_recorder.IsRecording())
        return false;
    m_recorder.StopRecord(QString());
    return true;
}

std::optional<platform::MsgBox> VoiceNote::Message(Step step)
{
    // Caption and icon are shared by the three refusals; each case adds its text. Started leaves
    // the switch and the prepared box is discarded.
    platform::MsgBox box;
    box.caption = QStringLiteral("tips");
    box.icon = platform::MsgIcon::Warning;
    switch (step) {
    case Step::NeedPhoto:
        box.text = GetLanStr(10);
        return box;
    case Step::AlreadyRecording:
        box.text = GetLanStr(11);
        return box;
    case Step::NoDevice:
        box.text = kNoDevice;
        return box;
    case Step::Started:
        break;
    }
    return std::nullopt;
}
