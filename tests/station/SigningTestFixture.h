/*
 * Builds a signing window that a test can drive without real devices and whose effects it can read
 * back. SetUp fills the suite folder, replaces the platform's screens, message boxes, sound and
 * clock with fakes, and then creates the application with its storage in a second temporary
 * folder. A test writes its settings with config() first, then calls open(), moves the time with
 * at() and reads the results from boxes, sounds and the saved files.
 */
#pragma once

// A signing window in a temporary suite folder with the shipped skins and templates, the
// synthetic camera, one 1920x1080 screen, recorded message boxes and sounds, a fixed clock.

#include "CDLgCamPreview.h"
#include "CTessalyApp.h"
#include "CTessalyDlg.h"
#include "DeviceSelect.h"
#include "FtpSettings.h"
#include "Language.h"
#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "RecordingSound.h"
#include "Seams.h"
#include "Sound.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct SigningFixture : ::testing::Test {
    testsupport::PrivateRuntime runtime;
    testsupport::ScopedEnv camera{"SUITE_CAMERA", "synthetic"};
    QTemporaryDir suite;
    QTemporaryDir disk;
    platform::fake::RecordingMessageBoxes* boxes = nullptr;
    platform::fake::RecordingSound* sounds = nullptr;
    // Declared last, so it is destroyed first, while the temporary folders still exist.
    std::unique_ptr<CTessalyApp> app;

    void SetUp() override
    {
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        QDir(suite.path()).mkpath(QStringLiteral("template"));
        for (const char* f : {"template/1.png", "template/2.png", "Bin/language.ini"})
            QFile::copy(QStringLiteral(SUITE_DIR "/") + QLatin1String(f),
                        suite.filePath(QLatin1String(f)));
        QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));
        QFile::link(QStringLiteral(SUITE_DIR "/Sound"), suite.filePath(QStringLiteral("Sound")));
        platform::setSuiteDir(suite.path());
        LoadLanguageTable(suite.filePath(QStringLiteral("Bin/language.ini")));
        platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
        auto b = std::make_unique<platform::fake::RecordingMessageBoxes>();
        // The plain pointer is taken before ownership moves to the platform; it is for looking
        // only and must not be deleted here.
        boxes = b.get();
        platform::seams().messageBoxes = std::move(b);
        auto s = std::make_unique<platform::fake::RecordingSound>();
        sounds = s.get();
        platform::setSound(std::move(s));
        at(9, 0, 0);
        // These globals outlive a test, so a value left by an earlier one is reset.
        g_ftpEnabled = false;
        g_countdownRunning = false;
        config("");
        app = std::make_unique<CTessalyApp>();
        app->SetStorageRoot(disk.path() + u'/');
    }
    void TearDown() override { platform::setSound(platform::makeSilentSound()); }

    static void at(int h, int m, int s)
    {
        platform::seams().clock =
            platform::makeFixedClock(QDateTime(QDate(2026, 3, 7), QTime(h, m, s)));
    }
    static void screens(const QString& spec)
    {
        platform::seams().monitors = platform::makeForcedMonitors(spec);
    }
    // Asks isHidden rather than isVisible, which would be false for a control whose window has not
    // been shown.
    static bool shown(CTessalyDlg& d, int id) { return !d.Control(id)->isHidden(); }
    void config(const QByteArray& text)
    {
        ASSERT_TRUE(testsupport::writeFile(suite.filePath(QStringLiteral("Bin/config.ini")), text));
    }
    std::unique_ptr<CTessalyDlg> open()
    {
        auto dlg = std::make_unique<CTessalyDlg>(app.get());
        // The chooser is in place before OnInitDialog runs. The window is not shown here; a test
        // that needs it visible calls show() itself.
        dlg->SetDeviceChooser(std::make_unique<ScriptedDeviceChooser>());
        dlg->OnInitDialog();
        return dlg;
    }
    // The sounds played, by file name.
    QStringList played() const
    {
        QStringList names;
        for (const QString& p : sounds->played)
            names << QFileInfo(p).fileName();
        return names;
    }
};
