#pragma once

#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

// Test clips made with the ffmpeg command from colour sources: red for the first 10 s (or the
// whole clip when it is shorter), then blue.
namespace videoclips {

enum class Kind { AviMpeg4, Mp4H264, Wmv };

inline QStringList codecArguments(Kind kind)
{
    switch (kind) {
    case Kind::AviMpeg4:
        return {"-c:v", "mpeg4", "-q:v", "4"};
    case Kind::Mp4H264:
        return {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"};
    case Kind::Wmv:
        return {"-c:v", "wmv2", "-q:v", "4", "-f", "asf"};
    }
    return {};
}

// False when ffmpeg failed; its messages go to the test's output.
inline bool makeClip(const QString& path, Kind kind, int seconds, QSize size = QSize(320, 240),
                     int fps = 25)
{
    const auto source = [&](const char* colour, int lengthS) {
        return QStringLiteral("color=c=%1:s=%2x%3:r=%4:d=%5")
            .arg(QLatin1String(colour))
            .arg(size.width())
            .arg(size.height())
            .arg(fps)
            .arg(lengthS);
    };
    QStringList args{
        "-v", "error", "-y", "-f", "lavfi", "-i", source("red", std::min(seconds, 10))};
    if (seconds > 10)
        args << QStringList{"-f",
                            "lavfi",
                            "-i",
                            source("blue", seconds - 10),
                            "-filter_complex",
                            "[0:v][1:v]concat=n=2:v=1:a=0"};
    args << codecArguments(kind) << path;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// The clips the tests share, made once per test program: "clip.AVI", "a.mp4" and "b.wmv" of
// 30 s, "short.avi" of 5 s. Empty when ffmpeg failed.
inline QString sharedClips()
{
    static QTemporaryDir dir;
    static const bool made = dir.isValid() &&
                             makeClip(dir.filePath("clip.AVI"), Kind::AviMpeg4, 30) &&
                             makeClip(dir.filePath("a.mp4"), Kind::Mp4H264, 30) &&
                             makeClip(dir.filePath("b.wmv"), Kind::Wmv, 30) &&
                             makeClip(dir.filePath("short.avi"), Kind::AviMpeg4, 5);
    return made ? dir.path() : QString();
}

} // namespace videoclips
