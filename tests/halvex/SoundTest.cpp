/*
 * Tests the WAV reader and writer, recording and playing through ALSA, and which files CWave
 * agrees to play. CWave works through the one sound service installed with platform::setSound, so
 * each test that needs one installs it through a SoundScope. File names given to CWave are
 * relative to the suite folder, which is why setSuiteDir is called before it is used.
 */
#include "Sound.h"
#include "CWave.h"
#include "Paths.h"
#include "RecordingSound.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

using platform::PcmFormat;
namespace wav = platform::wav;

namespace {

QByteArray le32(quint32 v)
{
    // WAV header numbers are little-endian; converting explicitly keeps the expected bytes the
    // same on any host.
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A fresh sound service for one test, put back afterwards.
struct SoundScope {
    explicit SoundScope(std::unique_ptr<platform::Sound> s) { platform::setSound(std::move(s)); }
    // A silent service is installed here, not the one that was set before the scope.
    ~SoundScope() { platform::setSound(platform::makeSilentSound()); }
};

} // namespace

TEST(WavFile, WritesHeaderAndWholeFramesThatReadBack)
{
    struct Case {
        PcmFormat format;
        qsizetype inBytes;
        qsizetype storedBytes;
    };
    // A frame is 2 bytes per channel. For stereo that is 4, so 4003 bytes hold 1000 whole frames
    // and 4000 bytes are stored.
    const Case cases[] = {
        {{16000, 1}, 3200, 3200},
        {{44100, 2}, 4003, 4000}, // a torn last frame is dropped
        {{8000, 1}, 0, 0},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        QByteArray pcm(c.inBytes, '\0');
        // Varying bytes make shifted or lost data show up; with a step of 7 the pattern repeats
        // only after 256 bytes.
        for (qsizetype i = 0; i < pcm.size(); ++i)
            pcm[i] = char(i * 7);
        const QString path = dir.filePath(QStringLiteral("a.wav"));
        ASSERT_TRUE(wav::write(path, c.format, pcm));
        const QByteArray file = testsupport::readFile(path);
        ASSERT_EQ(file.size(), 44 + c.storedBytes);
        EXPECT_EQ(file.left(4), "RIFF");
        // The RIFF size leaves out its own 8 leading bytes, so it is the 44-byte header less 8,
        // plus the data. The field at 28 is bytes per second: 44100 * 2 * 2 = 176400 for the
        // stereo case.
        EXPECT_EQ(file.mid(4, 4), le32(quint32(36 + c.storedBytes)));
        EXPECT_EQ(file.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(file.mid(28, 4), le32(quint32(c.format.rate * c.format.channels * 2)));
        EXPECT_EQ(file.mid(40, 4), le32(quint32(c.storedBytes)));
        wav::Parsed back;
        ASSERT_TRUE(wav::parse(file, back));
        EXPECT_EQ(back.format.rate, c.format.rate);
        EXPECT_EQ(back.format.channels, c.format.channels);
        EXPECT_EQ(back.bitsPerSample, 16);
        EXPECT_EQ(back.pcm, pcm.left(c.storedBytes));
    }
}

TEST(WavFile, RejectsDamagedFiles)
{
    const QByteArray good = wav::header({16000, 1}, 4) + QByteArray(4, '\1');
    QByteArray compressed = good;
    compressed[20] = 2; // not PCM
    QByteArray overlong = good;
    overlong.replace(40, 4, le32(1000)); // data size beyond the file
    QByteArray listFirst = good;
    // Offset 12 is just after "WAVE". The chunk declares 3 bytes but takes 4, and a parser that
    // ignored the padding would look for the next chunk one byte early. The RIFF size is left
    // unchanged, so parsing must not depend on it matching the file.
    listFirst.insert(12,
                     QByteArray("LIST") + le32(3) + QByteArray("abc\0", 4)); // odd chunk, padded
    wav::Parsed out;
    EXPECT_TRUE(wav::parse(good, out));
    EXPECT_TRUE(wav::parse(listFirst, out));
    EXPECT_EQ(out.pcm, QByteArray(4, '\1'));
    for (const QByteArray& bad :
         {good.left(30), compressed, overlong, QByteArray("RIFX") + good.mid(4), QByteArray()})
        EXPECT_FALSE(wav::parse(bad, out));
}

// ALSA's "null" device needs no sound hardware: a recording from it has real-time length.
TEST(AlsaSound, RecordsFromTheNullDeviceIntoAWavOfTheRecordedLength)
{
    QTemporaryDir dir;
    platform::setSuiteDir(dir.path());
    // Declared before the wave, so the wave is destroyed first, while the service is still
    // installed.
    SoundScope scope(platform::makeAlsaSound(QStringLiteral("null")));
    CWave wave;
    // Timed from before the start, so the recording lies wholly inside the measured span.
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(wave.StartRecord(nullptr, {16000, 1})) << "ALSA null device did not open";
    EXPECT_TRUE(wave.IsRecording());
    EXPECT_FALSE(wave.StartRecord()); // one at a time
    QThread::msleep(500);
    ASSERT_TRUE(wave.StopRecord(QStringLiteral("note.wav")));
    const qint64 ms = t.elapsed();
    EXPECT_FALSE(wave.IsRecording());

    wav::Parsed got;
    ASSERT_TRUE(wav::parse(testsupport::readFile(dir.filePath(QStringLiteral("note.wav"))), got));
    EXPECT_EQ(got.format.rate, 16000);
    EXPECT_EQ(got.format.channels, 1);
    EXPECT_EQ(got.bitsPerSample, 16);
    const qint64 frames = got.pcm.size() / 2;
    // The lower bound asks for 300 ms of the 500 slept, or 4800 frames, to allow for a slow start.
    // The upper bound is the measured time plus 100 ms; 520 ms would allow 9920 frames.
    EXPECT_GE(frames, 16000 * 300 / 1000);
    EXPECT_LE(frames, 16000 * (ms + 100) / 1000);
}

TEST(AlsaSound, DiscardsOnEmptyPathAndPlaysWithoutBlocking)
{
    constexpr int kPlaySeconds = 30;
    QTemporaryDir dir;
    platform::setSuiteDir(dir.path());
    ASSERT_TRUE(wav::write(dir.filePath(QStringLiteral("long.wav")), {8000, 1},
                           QByteArray(8000 * 2 * kPlaySeconds, '\0')));
    {
        SoundScope scope(platform::makeAlsaSound(QStringLiteral("null")));
        CWave wave;
        EXPECT_FALSE(wave.StopRecord(QString())); // nothing recording
        ASSERT_TRUE(wave.StartRecord());
        // An empty path ends the recording and still reports success, but leaves no file, as the
        // folder listing confirms.
        EXPECT_TRUE(wave.StopRecord(QString()));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"long.wav"});

        QElapsedTimer t;
        t.start();
        CWave::Play(QStringLiteral("long.wav"));
        CWave::Play(QStringLiteral("long.wav")); // cuts the first
        // A player that blocked would hold the caller for the whole file.
        EXPECT_LT(t.elapsed(), kPlaySeconds * 1000 / 10);
    } // the player stops and joins here, mid-file

    // A device that does not exist: silence, no recording, no crash.
    SoundScope none(platform::makeAlsaSound(QStringLiteral("no_such_device_h6")));
    CWave wave;
    CWave::Play(QStringLiteral("long.wav"));
    // With no recording started, stopping must fail too and must not create the file.
    EXPECT_FALSE(wave.StartRecord());
    EXPECT_FALSE(wave.StopRecord(QStringLiteral("x.wav")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.wav"))));
}

TEST(Wave, PlayReportsWhetherTheFileCanBePlayed)
{
    QTemporaryDir dir;
    platform::setSuiteDir(dir.path());
    ASSERT_TRUE(
        wav::write(dir.filePath(QStringLiteral("note.wav")), {16000, 1}, QByteArray(3200, '\0')));
    // A chunk before the format, as some recorders write, is stepped over.
    ASSERT_TRUE(testsupport::writeFile(
        dir.filePath(QStringLiteral("listed.wav")),
        "RIFF" + le32(0) + "WAVE" + "LIST" + le32(3) + "abc" + '\0' +
            testsupport::readFile(dir.filePath(QStringLiteral("note.wav"))).mid(12)));
    // One file has no WAV header at all; the other has a valid header but no samples. Both must be
    // refused.
    ASSERT_TRUE(testsupport::writeFile(dir.filePath(QStringLiteral("text.wav")), "hello"));
    ASSERT_TRUE(wav::write(dir.filePath(QStringLiteral("empty.wav")), {16000, 1}, QByteArray()));

    // The scope takes ownership; the raw pointer is kept to read what was played and is valid only
    // while the scope lasts.
    auto* sound = new platform::fake::RecordingSound;
    SoundScope scope{std::unique_ptr<platform::Sound>(sound)};
    const struct {
        const char* file;
        bool plays;
    } cases[] = {{"note.wav", true},
                 {"listed.wav", true},
                 {"missing.wav", false},
                 {"text.wav", false},
                 {"empty.wav", false}};
    for (const auto& c : cases)
        EXPECT_EQ(CWave::Play(QLatin1String(c.file)), c.plays) << c.file;
    // Only the playable files reach the service, in call order and with their full paths.
    EXPECT_EQ(sound->played, (QStringList{dir.filePath(QStringLiteral("note.wav")),
                                          dir.filePath(QStringLiteral("listed.wav"))}));
}
