#pragma once

// The lottery on a temporary suite folder and storage root: today's "WithTemplate" folder with
// pictures made by the test, recorded message boxes and sounds, a fixed clock.

#include "Language.h"
#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "RecordingSound.h"
#include "Seams.h"
#include "Sound.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct LotteryFixture : ::testing::Test {
    QTemporaryDir suite;
    QTemporaryDir disk;
    QString root; // the storage root, ending with "/"
    QString day;  // today's day folder
    QString pool; // its "WithTemplate"
    platform::fake::RecordingMessageBoxes* boxes = nullptr;
    platform::fake::RecordingSound* sounds = nullptr;

    void SetUp() override
    {
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        QFile::copy(QStringLiteral(SUITE_DIR "/Bin/language.ini"),
                    suite.filePath(QStringLiteral("Bin/language.ini")));
        QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));
        QFile::link(QStringLiteral(SUITE_DIR "/Sound"), suite.filePath(QStringLiteral("Sound")));
        platform::setSuiteDir(suite.path());
        LoadLanguageTable(suite.filePath(QStringLiteral("Bin/language.ini")));
        platform::seams().clock =
            platform::makeFixedClock(QDateTime(QDate(2026, 3, 7), QTime(9, 30, 0)));
        platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
        auto b = std::make_unique<platform::fake::RecordingMessageBoxes>();
        boxes = b.get();
        platform::seams().messageBoxes = std::move(b);
        auto s = std::make_unique<platform::fake::RecordingSound>();
        sounds = s.get();
        platform::setSound(std::move(s));
        config("");
        root = disk.path() + u'/';
        day = root + QStringLiteral("Storage/2026-3-7");
        pool = day + QStringLiteral("/WithTemplate");
        QDir().mkpath(pool);
    }
    void TearDown() override { platform::setSound(platform::makeSilentSound()); }

    void config(const QByteArray& text)
    {
        ASSERT_TRUE(testsupport::writeFile(suite.filePath(QStringLiteral("Bin/config.ini")), text));
    }
    // A picture below the pool folder in one colour (a 16:9 photo unless a size is given).
    void picture(const QString& relative, QColor colour, QSize size = QSize(192, 108))
    {
        const QString path = pool + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(path, "JPG", 95)) << relative;
    }
    // Today's prize folder of a level name.
    QString prizeFolder(const QString& level) const
    {
        return root + QStringLiteral("lottery/2026-3-7/") + level;
    }
    QStringList prizeFiles(const QString& level) const
    {
        return platform::listFolder(prizeFolder(level), platform::ListWhat::Files);
    }
    // The sounds played, by file name.
    QStringList played() const
    {
        QStringList names;
        for (const QString& p : sounds->played)
            names << QFileInfo(p).fileName();
        return names;
    }
    static QString level(int index) { return GetLanStr(23 + index); }
};
