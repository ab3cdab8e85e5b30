#pragma once

// The settings window in a temporary suite folder with the shipped language table, a
// storage root on a temporary disk, recorded message boxes, scripted pickers, a fixed clock,
// one 1920x1080 screen and a private autostart folder.

#include "CDlgConnect.h"
#include "CDlgHelp.h"
#include "CDlgManageSheet.h"
#include "CManagerDialog.h"
#include "CTessalyApp.h"
#include "Controls.h"
#include "Ini.h"
#include "Language.h"
#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "Seams.h"
#include "StationNetwork.h"
#include "StationRole.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

// Answers the open-file dialog from a queue and records where it started.
class RecordingFilePicker final : public platform::FilePicker {
public:
    QStringList pickFiles(QWidget*, const QString&, const QString& folder,
                          const QString& filter) override
    {
        folders << folder;
        filters << filter;
        return answers.isEmpty() ? QStringList() : answers.takeFirst();
    }
    QList<QStringList> answers;
    QStringList folders;
    QStringList filters;
};

struct SettingsFixture : ::testing::Test {
    // The shipped dwell time and zoom percent: the connection page opens without a message.
    static constexpr const char* kQuiet = "[connect]\ntime=5\npercent=10\n";

    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QTemporaryDir disk;
    QTemporaryDir xdgConfig;
    testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", xdgConfig.path().toLocal8Bit()};
    platform::fake::RecordingMessageBoxes* boxes = nullptr;
    RecordingFilePicker* files = nullptr;
    std::unique_ptr<CTessalyApp> app;

    void SetUp() override
    {
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        platform::setSuiteDir(suite.path());
        LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
        auto b = std::make_unique<platform::fake::RecordingMessageBoxes>();
        boxes = b.get();
        platform::seams().messageBoxes = std::move(b);
        auto f = std::make_unique<RecordingFilePicker>();
        files = f.get();
        platform::seams().filePicker = std::move(f);
        platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
        platform::seams().clock =
            platform::makeFixedClock(QDateTime(QDate(2026, 3, 7), QTime(9, 0, 0)));
        g_clientConnected = 0;
        g_serverRunning = 0;
        config(kQuiet);
        app = std::make_unique<CTessalyApp>();
        app->SetStorageRoot(root());
    }
    void TearDown() override { StopServer(); }

    QString root() const { return disk.path() + QStringLiteral("/签到照片/"); }
    QString configPath() const { return suite.filePath(QStringLiteral("Bin/config.ini")); }
    QString presetPath() const { return suite.filePath(QStringLiteral("SetInfo.ini")); }
    void config(const QByteArray& text) { ASSERT_TRUE(testsupport::writeFile(configPath(), text)); }
    platform::IniFile ini() const { return platform::IniFile(configPath()); }
    // The window as the start window opens it: initialised and shown.
    std::unique_ptr<CDlgManageSheet> open()
    {
        auto sheet = std::make_unique<CDlgManageSheet>(app.get());
        sheet->OnInitDialog();
        sheet->show();
        return sheet;
    }
    static void clickTab(CDlgManageSheet& sheet, int index)
    {
        QTabBar* bar = sheet.Tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    static QString lan(int id) { return GetLanStr(id); }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const auto& b : boxes->shown)
            texts << b.text;
        return texts;
    }
};

inline QAbstractButton* button(QWidget* page, int id)
{
    return qobject_cast<QAbstractButton*>(GetDlgItem(page, id));
}
inline QString text(QWidget* page, int id)
{
    QWidget* w = GetDlgItem(page, id);
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    return QString();
}
// The id of the checked radio among these, 0 for none.
inline int checkedOf(QWidget* page, std::initializer_list<int> ids)
{
    for (int id : ids) {
        if (button(page, id)->isChecked())
            return id;
    }
    return 0;
}
