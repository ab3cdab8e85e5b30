// Every writer of a whole file on a disk that fills up: each either writes the whole file or
// leaves the file as it was and says so.
#include "Autostart.h"
#include "CBitmapEx.h"
#include "Ini.h"
#include "Settings.h"
#include "SignSaver.h"
#include "SmallDisk.h"
#include "Sound.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using testsupport::readFile;

namespace {

// Noise, so the encoded picture is as large as its pixels (and still smaller than a file
// buffer, where a failed flush went unnoticed); `version` changes every pixel.
QImage noise(int version)
{
    QImage image(40, 40, QImage::Format_RGB32);
    QRandomGenerator random{quint32(version)};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    }
    return image;
}

struct Writer {
    const char* name;
    QString file; // below the disk
    // Writes version 1 (the old file) or 2 (the new one) to `path`.
    std::function<bool(const QString& path, int version)> write;
};

const Writer kWriters[] = {
    {"settings", "Bin/config.ini",
     [](const QString& path, int v) {
         return platform::IniFile(path).writeString(u"FTP_Setting", u"ftpurl",
                                                    QStringLiteral("ftp%1.example.org").arg(v));
     }},
    {"settings defaults", "Defaults/config.ini",
     [](const QString& path, int v) { return v == 1 || settings::ensureSettingsFile(path); }},
    {"autostart entry", "config/autostart/Tessaly.desktop",
     [](const QString& path, int v) {
         const QString configHome = QFileInfo(path).dir().absolutePath().chopped(10);
         testsupport::ScopedEnv env("XDG_CONFIG_HOME", configHome.toLocal8Bit());
         return platform::enableAutoStart(QStringLiteral("/opt/suite%1/Tessaly").arg(v),
                                          QStringLiteral("Tessaly"));
     }},
    {"voice note", "Audio/14-5-7.wav",
     [](const QString& path, int v) {
         return platform::wav::write(path, {16000, 1}, QByteArray(2000, char(v)));
     }},
    {"frozen photo", "temp.jpg",
     [](const QString& path, int v) {
         return SignSaver::writePicture(path, noise(v), nullptr, SignSaver::Keep::Scratch);
     }},
    {"copy with the QR code", "TwoCodeImg/14-5-7.jpg",
     [](const QString& path, int v) { return SignSaver::writePicture(path, noise(v)); }},
    {"print copy", "TempSaveImg.bmp",
     [](const QString& path, int v) { return SignSaver::writePicture(path, noise(v)); }},
    {"bitmap", "Bitmap/back.bmp",
     [](const QString& path, int v) {
         CBitmapEx bitmap;
         bitmap.setImage(noise(v));
         return bitmap.SaveBitmap(path, 24);
     }},
};

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

std::optional<QByteArray> contentOf(const QString& path)
{
    return QFileInfo::exists(path) ? std::optional(readFile(path)) : std::nullopt;
}

} // namespace

TEST(FullDisk, EveryWriterWritesTheWholeFileOrLeavesTheOldOne)
{
    for (const bool useTmpfs : {true, false}) {
        SCOPED_TRACE(useTmpfs ? "full tmpfs" : "file size limit");
        testsupport::SmallTmpfs disk(2048);
        if (useTmpfs && !disk.mounted)
            continue; // not root here: the file size limit covers the same writes
        QTemporaryDir roomy;
        for (const Writer& w : kWriters) {
            const QString path = disk.dir.filePath(w.file);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            ASSERT_TRUE(w.write(path, 1)) << w.name;
        }
        {
            std::optional<testsupport::FileSizeLimit> limit;
            if (useTmpfs)
                disk.fill();
            else
                limit.emplace(16);
            for (const Writer& w : kWriters) {
                SCOPED_TRACE(w.name);
                const QString path = disk.dir.filePath(w.file);
                const auto before = contentOf(path);
                const QStringList folderBefore = entries(QFileInfo(path).absolutePath());
                EXPECT_FALSE(w.write(path, 2));
                EXPECT_EQ(contentOf(path), before);
                EXPECT_EQ(entries(QFileInfo(path).absolutePath()), folderBefore);
            }
        }
        QFile::remove(disk.dir.filePath(QStringLiteral(".filler")));
        for (const Writer& w : kWriters) {
            SCOPED_TRACE(w.name);
            // What the same writer makes of the old file on a disk with room.
            const QString path = disk.dir.filePath(w.file);
            const QString reference = roomy.filePath(w.file);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(reference).absolutePath()));
            if (QFileInfo::exists(path)) {
                ASSERT_TRUE(QFile::copy(path, reference));
            }
            ASSERT_TRUE(w.write(reference, 2));
            EXPECT_TRUE(w.write(path, 2));
            EXPECT_EQ(contentOf(path), contentOf(reference));
            EXPECT_GT(QFileInfo(path).size(), 16);
        }
    }
}
