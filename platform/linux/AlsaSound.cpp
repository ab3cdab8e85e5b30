/*
 * Plays WAV files and records PCM through ALSA, with the reading and writing on threads of their
 * own. The first play() starts one playback thread, which then waits for paths; a newer path
 * replaces a waiting one and cuts short the one being heard. m_mutex guards the handover of the
 * path and the quit flag, while the atomic m_cut lets the write loop notice a cut without taking
 * the lock. record() opens a capture device on the caller's thread and gives it to a recording,
 * which reads until stop() or destruction.
 */
#include "Sound.h"

#include <QFile>

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// ALSA prints to stderr on its own; a machine without sound is normal for the suite.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(quietAlsa); });
}

snd_pcm_t* openPcm(const QByteArray& device, snd_pcm_stream_t stream, const PcmFormat& f)
{
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device.constData(), stream, 0) < 0)
        return nullptr;
    // Software resampling is allowed (the 1), so a rate the hardware lacks can still be accepted;
    // the latency asked for is 100000 microseconds, 0.1 s.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           unsigned(f.channels), unsigned(f.rate), 1, 100000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

class AlsaRecording final : public SoundRecording {
public:
    AlsaRecording(snd_pcm_t* pcm, const PcmFormat& f) : m_pcm(pcm), m_format(f)
    {
        // Started in the body, when the members that run() uses have all been constructed.
        m_thread = std::thread([this] { run(); });
    }
    ~AlsaRecording() override { finish(); }

    QByteArray stop() override
    {
        // The thread is joined before the data is taken, because run() appends to m_data without a
        // lock.
        finish();
        return std::move(m_data);
    }
    PcmFormat format() const override { return m_format; }

private:
    // Runs for stop() and again for the destructor, so both steps check whether they are already
    // done. The device is closed after the join, as run() may still be reading from it.
    void finish()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_pcm) {
            snd_pcm_close(m_pcm);
            m_pcm = nullptr;
        }
    }

    void run()
    {
        using clock = std::chrono::steady_clock;
        // A fiftieth of a second per read, so a stop waits only about 20 ms for a running device.
        // At 48000 Hz that is 960 frames, or 3840 bytes in stereo.
        const snd_pcm_uframes_t period = snd_pcm_uframes_t(std::max(1, m_format.rate / 50));
        const qsizetype frameBytes = qsizetype(m_format.channels) * 2;
        QByteArray chunk(qsizetype(period) * frameBytes, '\0');
        const auto start = clock::now();
        qint64 frames = 0;
        while (!m_stop) {
            const snd_pcm_sframes_t got = snd_pcm_readi(m_pcm, chunk.data(), period);
            if (got < 0) {
                // An overrun or a suspended device can be recovered and read again; otherwise the
                // recording ends early and keeps what it has.
                if (snd_pcm_recover(m_pcm, int(got), 1) < 0)
                    break;
                continue;
            }
            m_data.append(chunk.constData(), qsizetype(got) * frameBytes);
            frames += got;
            // Devices without a clock (the null device) deliver at once: keep to real time.
            const auto due = start + std::chrono::microseconds(frames * 1000000 / m_format.rate);
            // Short sleeps of at most 5 ms let m_stop be noticed soon. At 16000 Hz, 8000 frames
            // are due 0.5 s after the start.
            while (!m_stop && clock::now() + std::chrono::milliseconds(1) < due)
                std::this_thread::sleep_for(
                    std::min<clock::duration>(due - clock::now(), std::chrono::milliseconds(5)));
        }
    }

    snd_pcm_t* m_pcm;
    PcmFormat m_format;
    QByteArray m_data;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class AlsaSound final : public Sound {
public:
    explicit AlsaSound(const QString& device) : m_device(device.toLocal8Bit())
    {
        silenceAlsaOnce();
    }
    ~AlsaSound() override
    {
        {
            // The flags change under the mutex so that the thread cannot miss the wake between
            // testing its condition and going to sleep.
            std::lock_guard lock(m_mutex);
            m_quit = true;
            m_cut = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    // An empty path only silences the current sound, since run() does not wake for it.
    void play(const QString& wavPath) override
    {
        std::lock_guard lock(m_mutex);
        m_pending = wavPath;
        m_cut = true;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_wake.notify_all();
    }

    std::unique_ptr<SoundRecording> record(const PcmFormat& format) override
    {
        if (format.rate <= 0 || format.channels <= 0)
            return nullptr;
        snd_pcm_t* pcm = openPcm(m_device, SND_PCM_STREAM_CAPTURE, format);
        if (!pcm)
            return nullptr;
        return std::make_unique<AlsaRecording>(pcm, format);
    }

private:
    void run()
    {
        for (;;) {
            QString path;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_quit || !m_pending.isEmpty(); });
                if (m_quit)
                    return;
                // Taking the path and clearing m_cut under one lock keeps the cut of a later
                // play() from being lost.
                path = std::exchange(m_pending, QString());
                m_cut = false;
            }
            playFile(path);
        }
    }

    void playFile(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        wav::Parsed w;
        if (!wav::parse(file.readAll(), w) || w.bitsPerSample != 16)
            return;
        snd_pcm_t* pcm = openPcm(m_device, SND_PCM_STREAM_PLAYBACK, w.format);
        if (!pcm)
            return;
        const qsizetype frameBytes = qsizetype(w.format.channels) * 2;
        const qsizetype total = w.pcm.size() / frameBytes;
        // Writing about 20 ms at a time gives the loop frequent chances to see m_cut.
        const qsizetype step = std::max(1, w.format.rate / 50);
        qsizetype done = 0;
        while (done < total && !m_cut) {
            const qsizetype n = std::min(step, total - done);
            const snd_pcm_sframes_t put =
                snd_pcm_writei(pcm, w.pcm.constData() + done * frameBytes, snd_pcm_uframes_t(n));
            if (put < 0) {
                if (snd_pcm_recover(pcm, int(put), 1) < 0)
                    break;
                continue;
            }
            done += put;
        }
        // A drop discards what the device still has buffered, so a cut is heard at once; a drain
        // waits until the last samples have been played.
        if (m_cut)
            snd_pcm_drop(pcm);
        else
            snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
    }

    QByteArray m_device;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_pending;
    bool m_quit = false;
    std::atomic<bool> m_cut{false};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<Sound> makeAlsaSound(const QString& device)
{
    return std::make_unique<AlsaSound>(device);
}

} // namespace platform
