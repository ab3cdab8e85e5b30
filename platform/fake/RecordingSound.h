/*
 * Stands in for a sound device in tests: playing a file only notes its path, and recording hands
 * back a take that already holds its data.
 */
#pragma once

#include "Sound.h"

#include <QStringList>

namespace platform::fake {

// Notes every file played; records `samples` (silence unless set) when recording is allowed.
class RecordingSound final : public Sound {
public:
    void play(const QString& wavPath) override { played << wavPath; }
    std::unique_ptr<SoundRecording> record(const PcmFormat& format) override
    {
        if (!canRecord)
            return nullptr;
        struct Take final : SoundRecording {
            PcmFormat f;
            QByteArray data;
            QByteArray stop() override { return data; }
            PcmFormat format() const override { return f; }
        };
        auto take = std::make_unique<Take>();
        take->f = format;
        take->data = samples;
        // Refused attempts have returned by now, so this counts granted takes; each take keeps its
        // own copy of `samples` as set at this moment.
        ++recordings;
        return take;
    }

    QStringList played;
    bool canRecord = true;
    QByteArray samples = QByteArray(3200, '\0');
    int recordings = 0;
};

} // namespace platform::fake
