// The settings window offscreen: the sheet's tabs, the management page and the help page,
// driven through their controls.
#include "DisplayLauncher.h"
#include "EndPrograms.h"
#include "SettingsPageRules.h"
#include "SettingsTemplates.h"
#include "SettingsTestFixture.h"
#include "Storage.h"
#include "StorageTree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

// Joins the two columns with a bar, top row first, so the level and the file name are compared
// together. Both cells of a row must hold an item, because item() returns null for an empty cell
// and the result is used directly.
QStringList rows(QTableWidget* list)
{
    QStringList out;
    for (int r = 0; r < list->rowCount(); ++r)
        out << list->item(r, 0)->text() + u'|' + list->item(r, 1)->text();
    return out;
}

} // namespace

TEST_F(SettingsFixture, SheetShowsOnePageAtATime)
{
    // open() also shows the sheet. This matters here because isVisible() is false for a child of a
    // hidden window, so no page would pass the check below on an unshown sheet.
    auto sheet = open();
    EXPECT_EQ(sheet->size(), QSize(593, 379));
    ASSERT_EQ(sheet->Tabs()->count(), 3);
    EXPECT_EQ(sheet->Tabs()->tabText(0), lan(59));
    EXPECT_EQ(sheet->Tabs()->tabText(1), lan(60));
    EXPECT_EQ(sheet->Tabs()->tabText(2), lan(127));
    QWidget* pages[] = {sheet->ManagerPage(), sheet->ConnectPage(), sheet->HelpPage()};
    for (QWidget* page : pages)
        EXPECT_EQ(page->geometry(), QRect(5, 25, 583, 349));
    // The order covers a step to the next tab, a jump back from the last to the first and a jump
    // from the first to the last. After a click exactly the page with the clicked index may be
    // visible.
    for (int tab : {1, 2, 0, 2}) {
        clickTab(*sheet, tab);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pages[i]->isVisible(), i == tab) << "tab " << tab << " page " << i;
    }
}

TEST_F(SettingsFixture, TextsFitTheirControls)
{
    // The configuration has to be written before open(), because the pages take up their stored
    // settings while the window is initialised.
    config(QByteArray(kQuiet) + "[version]\nhelp=\n");
    auto sheet = open();
    const struct {
        QWidget* page;
        const std::vector<settings_templates::ControlSpec>& controls;
    } pages[] = {{sheet->ManagerPage(), settings_templates::Management()},
                 {sheet->ConnectPage(), settings_templates::Connection()},
                 {sheet->HelpPage(), settings_templates::Help()}};
    for (const auto& p : pages) {
        for (const auto& spec : p.controls) {
            QWidget* w = GetDlgItem(p.page, spec.id);
            const QString t = text(p.page, spec.id);
            // Skips what has no fixed text to measure. Control 1034 shows the storage root, whose
            // length depends on the temporary folder, and a line edit can scroll a text longer
            // than itself.
            if (t.isEmpty() || spec.id == 1034 || qobject_cast<QLineEdit*>(w))
                continue;
            const QRect r = w->geometry();
            // A wrapping label may use several lines, so its width is given and the height needed
            // at that width is the limit. The one-line checks below would wrongly reject it.
            if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(r.width()), r.height()) << spec.id;
                continue;
            }
            // sizeHint() covers the control's own margins and indicator as well as the text, so
            // this is stricter than measuring the string alone.
            EXPECT_LE(w->sizeHint().width(), r.width()) << spec.id << " " << t;
            EXPECT_LE(w->fontMetrics().height(), r.height()) << spec.id << " " << t;
        }
    }
    // The helper text() knows labels, buttons and line edits, so a group box yields an empty
    // string and is skipped by the loop above. Its title is measured here, with 20 pixels kept
    // free for the frame.
    auto* group = qobject_cast<QGroupBox*>(GetDlgItem(sheet->ManagerPage(), 1049));
    EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()), group->width() - 20);
    for (int i = 0; i < 3; ++i) {
        QTabBar* bar = sheet->Tabs()->tabBar();
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)));
    }
}

TEST_F(SettingsFixture, ClosingAServerStationStartsItsDisplayProgram)
{
    // A test program is copied under the name the station starts, into the temporary suite folder.
    // The log it leaves there is the proof that it ran.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(PLATFORM_PEER), suite.filePath(QStringLiteral("Dunmere"))));
    const QString log = suite.filePath(QStringLiteral("received.log"));
    // The round without a server has to come first. It expects that no log exists, and the log
    // written in the server round would still be there afterwards.
    for (int server : {0, 1}) {
        config("[version]\ndisplaytype=5\n[connect]\nway=2\ntime=5\npercent=10\n");
        auto sheet = open();
        // Set after open() and before close(), so the state at closing time decides whether the
        // display program is started.
        g_serverRunning = server;
        sheet->close();
        // The launcher must finish its pending work before the log is checked, or the check for a
        // missing log could pass too early.
        halvex::DisplayLauncher::instance().drain();
        // The started program writes the log in its own time, so the server round waits for the
        // content. The other round has to sit out its whole limit of 500 to show that nothing
        // appears.
        if (server)
            EXPECT_TRUE(waitFor([&] { return readFile(log) == "started \n"; }));
        else
            EXPECT_FALSE(waitFor([&] { return QFile::exists(log); }, 500));
        // The preset list is written when the window closes.
        EXPECT_EQ(readFile(presetPath()), QByteArray("[CheatInfo]\n"));
    }
    // The copy runs from the suite folder, so it is ended here and does not outlive the test and
    // its temporary folder.
    halvex::DisplayLauncher::instance().stop();
    testsupport::endProgramsFrom(suite.path(), {QStringLiteral("Dunmere")});
}

TEST_F(SettingsFixture, ManagementPageOpensOnTheStoredSettings)
{
    // Rows worth knowing: largescreen=2 matches neither radio, so none is checked and the expected
    // id is 0. A width without a height is enough to choose an entry, as 1600 gives index 6. The
    // unlisted width 1366 ends at index 1, the same as no camera section at all.
    const struct {
        const char* config;
        int screenRadio;
        int resolution;
        int remoteCaption;
    } cases[] = {
        {"", 1073, 1, 77},
        {"[config]\nlargescreen=1\ncontrol=1\n[camera]\nwidth=1600\n", 1074, 6, 78},
        {"[config]\nlargescreen=2\ncontrol=0\n[camera]\nwidth=1920\nheight=1200\n", 0, 5, 77},
        {"[camera]\nwidth=1366\n", 1073, 1, 77},
    };
    for (const auto& c : cases) {
        config(QByteArray(kQuiet) + c.config);
        auto sheet = open();
        CManagerDialog* page = sheet->ManagerPage();
        EXPECT_EQ(checkedOf(page, {1073, 1074}), c.screenRadio) << c.config;
        EXPECT_EQ(qobject_cast<QComboBox*>(page->Control(1030))->currentIndex(), c.resolution)
            << c.config;
        EXPECT_EQ(text(page, 1064), lan(c.remoteCaption)) << c.config;
        EXPECT_EQ(text(page, 1034), root());
        EXPECT_EQ(text(page, 1043), lan(2));
        EXPECT_EQ(qobject_cast<QGroupBox*>(page->Control(1049))->title(), lan(36));
        auto* levels = qobject_cast<QComboBox*>(page->Control(1029));
        ASSERT_EQ(levels->count(), 8);
        EXPECT_EQ(levels->itemText(0), lan(23));
        EXPECT_EQ(levels->itemText(7), lan(30));
        EXPECT_EQ(levels->currentIndex(), 0);
        QTableWidget* list = page->PresetList();
        EXPECT_EQ(list->horizontalHeaderItem(0)->text(), lan(12));
        EXPECT_EQ(list->horizontalHeaderItem(1)->text(), lan(31));
        // Integer division decides the exact widths. For a list 300 wide the columns get 100 and 2
        // * 300 / 3 - 5 = 195, which leaves 5 pixels unused.
        EXPECT_EQ(list->columnWidth(0), list->width() / 3);
        EXPECT_EQ(list->columnWidth(1), 2 * list->width() / 3 - 5);
        EXPECT_EQ(list->rowCount(), 0);
        EXPECT_TRUE(boxes->shown.isEmpty());
    }
}

TEST_F(SettingsFixture, PresetsAreListedNewestOnTopAndWrittenInOrder)
{
    // The middle entry has a value that is not one of the level captions. It is dropped on
    // loading, so two rows remain, and it is also missing from the file written at the end.
    ASSERT_TRUE(writeFile(presetPath(), QStringLiteral("[CheatInfo]\n9-0-1.jpg=%1\n"
                                                       "9-0-2.jpg=头奖\n9-0-3.jpg=%2\n")
                                            .arg(lan(25), lan(30))
                                            .toUtf8()));
    auto sheet = open();
    CManagerDialog* page = sheet->ManagerPage();
    EXPECT_EQ(rows(page->PresetList()),
              QStringList({lan(30) + "|9-0-3.jpg", lan(25) + "|9-0-1.jpg"}));

    const QString day = root() + QStringLiteral("Storage/2026-3-7/WithTemplate/");
    // Six picks give two new rows. 9-0-1.jpg is already listed and keeps its old level; 10-0-0.JPG
    // from another folder counts as a repeat of 10-0-0.jpg, since folder and letter case are
    // ignored. The names with an equals sign and a leading space are refused, as neither would
    // survive as a key in the preset file.
    files->answers << QStringList{day + "10-0-0.jpg",    day + "10-0-1.jpg", day + "9-0-1.jpg",
                                  "/old/day/10-0-0.JPG", day + "a=b.jpg",    day + " c.jpg"};
    // Index 1 of the level box is caption 24, because the captions start at 23. The rows added by
    // the next click carry this level.
    qobject_cast<QComboBox*>(page->Control(1029))->setCurrentIndex(1);
    button(page, 1043)->click();
    ASSERT_EQ(files->folders.size(), 1);
    // The day comes from the fixed clock and is written without leading zeros, so 7 March 2026
    // becomes 2026-3-7.
    EXPECT_EQ(files->folders[0], root() + QStringLiteral("Storage/2026-3-7/WithTemplate"));
    EXPECT_EQ(files->filters[0], QStringLiteral("jpg文件(*.jpg)"));
    EXPECT_EQ(rows(page->PresetList()),
              QStringList({lan(24) + "|10-0-1.jpg", lan(24) + "|10-0-0.jpg", lan(30) + "|9-0-3.jpg",
                           lan(25) + "|9-0-1.jpg"}));
    ASSERT_EQ(boxes->shown.size(), 1) << "the refused names are told once";
    EXPECT_TRUE(boxes->shown[0].text.contains(QStringLiteral("a=b.jpg")));
    EXPECT_TRUE(boxes->shown[0].text.contains(QStringLiteral(" c.jpg")));

    // A cancelled dialog adds nothing.
    button(page, 1043)->click();
    EXPECT_EQ(page->PresetList()->rowCount(), 4);

    sheet->close();
    // The file runs oldest first, the reverse of the list on screen. Loading it again therefore
    // gives the same rows in the same places.
    EXPECT_EQ(readFile(presetPath()),
              QStringLiteral("[CheatInfo]\n9-0-1.jpg=%1\n9-0-3.jpg=%2\n10-0-0.jpg=%3\n"
                             "10-0-1.jpg=%3\n")
                  .arg(lan(25), lan(30), lan(24))
                  .toUtf8());

    // With one folder for every day the dialog starts below "Storage" itself.
    app->m_saveOneFolder = 1;
    auto again = open();
    button(again->ManagerPage(), 1043)->click();
    EXPECT_EQ(files->folders.last(), root() + QStringLiteral("Storage/WithTemplate"));
}

TEST_F(SettingsFixture, DeletingRowsAndClosingLeavesTheHeaderAlone)
{
    ASSERT_TRUE(writeFile(
        presetPath(),
        QStringLiteral("[CheatInfo]\n1.jpg=%1\n2.jpg=%1\n3.jpg=%1\n").arg(lan(23)).toUtf8()));
    auto sheet = open();
    CManagerDialog* page = sheet->ManagerPage();
    QTableWidget* list = page->PresetList();
    button(page, 1044)->click();
    EXPECT_EQ(list->rowCount(), 3) << "nothing selected, nothing deleted";

    list->selectRow(1); // "2.jpg": the rows run 3, 2, 1
    button(page, 1044)->click();
    EXPECT_EQ(rows(list), QStringList({lan(23) + "|3.jpg", lan(23) + "|1.jpg"}));
    // The records keep file order while the rows are reversed: row r of n rows belongs to record n
    // - 1 - r. With two left, 3.jpg is row 0 and record 1, so deleting must convert the index.
    ASSERT_EQ(page->m_presets.records().size(), 2u);
    EXPECT_EQ(page->m_presets.records()[1].photoFileName, QStringLiteral("3.jpg"));

    // Control 3 empties the list in memory. The file keeps its old entries until the window
    // closes, and then shrinks to the bare section header.
    button(page, 3)->click();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_NE(readFile(presetPath()), QByteArray("[CheatInfo]\n")) << "written only on close";
    sheet->close();
    EXPECT_EQ(readFile(presetPath()), QByteArray("[CheatInfo]\n"));
    EXPECT_TRUE(boxes->shown.isEmpty());
}

TEST_F(SettingsFixture, AFailedPresetWriteKeepsTheOldFileAndSaysSo)
{
    // Twenty entries make the file much longer than the 64 bytes allowed below, so the write at
    // closing must fail part of the way through.
    QByteArray old = "[CheatInfo]\n";
    for (int i = 0; i < 20; ++i)
        old += QStringLiteral("9-0-%1.jpg=%2\n").arg(i).arg(lan(23)).toUtf8();
    ASSERT_TRUE(writeFile(presetPath(), old));
    auto sheet = open();
    files->answers << QStringList{QStringLiteral("/d/10-0-0.jpg")};
    button(sheet->ManagerPage(), 1043)->click();
    {
        // The limit covers just the close. It ends with this block, so it cannot disturb later
        // writes of the test.
        const testsupport::FileSizeLimit full(64);
        sheet->close();
    }
    // The old bytes must be complete. Writing straight into the existing file would have left it
    // cut off at the limit.
    EXPECT_EQ(readFile(presetPath()), old);
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_TRUE(boxes->shown[0].text.contains(presetPath()));
}

TEST_F(SettingsFixture, StorageFolderChoice)
{
    const QString name = GetLanStr(56);
    QDir(disk.path()).mkpath(name + QStringLiteral("/2026"));
    // A picked path that already holds the storage folder name is used as it is, with a slash
    // added; otherwise the name is appended first. So "events" becomes "events/name/", while
    // "name/2026" stays. A folder whose name merely begins with it, "namex", also counts as
    // holding it.
    const struct {
        QString picked;
        QString root; // empty: unchanged
        bool told;
    } cases[] = {
        {QString(), QString(), false},
        {disk.path() + QStringLiteral("/events"), disk.path() + "/events/" + name + u'/', false},
        {disk.path() + u'/' + name + QStringLiteral("/2026"), disk.path() + u'/' + name + "/2026/",
         false},
        {disk.path() + u'/' + name + QStringLiteral("x"), disk.path() + u'/' + name + "x/", false},
        {QStringLiteral("/proc/no-such-folder"), QString(), true},
    };
    // The cases share one application object, so the root chosen in one is the starting root of
    // the next. The last case fails, which leaves "namex" as the root for the check after the
    // loop.
    for (const auto& c : cases) {
        // The result is ignored on purpose of the last case: no folder can be created below /proc,
        // even by root, and the page has to meet a folder it cannot use.
        if (!c.picked.isEmpty())
            QDir().mkpath(c.picked);
        const QString before = app->StorageRoot();
        // A known LastPath is written back before the window opens, so a cancelled or failed
        // choice can be told apart from one that rewrote the entry.
        config(QByteArray(kQuiet) + "[STORAGEPATH]\nLastPath=/before/\n");
        boxes->shown.clear();
        platform::seams().folderPicker = platform::makeScriptedFolderPicker({c.picked});
        auto sheet = open();
        CManagerDialog* page = sheet->ManagerPage();
        button(page, 1033)->click();
        const QString expected = c.root.isEmpty() ? before : c.root;
        EXPECT_EQ(app->StorageRoot(), expected) << c.picked;
        EXPECT_EQ(text(page, 1034), expected) << c.picked;
        EXPECT_EQ(ini().readString(u"STORAGEPATH", u"LastPath"),
                  c.root.isEmpty() ? QStringLiteral("/before/") : c.root);
        EXPECT_EQ(boxes->shown.size(), c.told ? 1 : 0) << c.picked;
        if (!c.root.isEmpty()) {
            EXPECT_TRUE(QFileInfo(c.root).isDir());
            EXPECT_EQ(GetStoragePath(), c.root) << "Halvex stores below the new root";
        }
    }
    // A later save of this run goes below the new root.
    EXPECT_TRUE(app->GetDayFolder().startsWith(disk.path() + u'/' + name + "x/Storage/"));
}

TEST_F(SettingsFixture, ResolutionScreenSizeAndRemoteKeysAreWrittenAtOnce)
{
    auto sheet = open();
    CManagerDialog* page = sheet->ManagerPage();
    auto* box = qobject_cast<QComboBox*>(page->Control(1030));
    // Index 4 comes twice to show that choosing the current entry again still writes the size and
    // shows the message, which makes four messages for four choices.
    for (int index : {4, 4, 6, 5}) {
        box->setCurrentIndex(index);
        // setCurrentIndex() does not send activated(), which Qt keeps for a choice by the user, so
        // the signal is sent by hand.
        emit box->activated(index);
        const QSize size = settings_page::Resolutions()[size_t(index)].size;
        EXPECT_EQ(ini().readInt(u"camera", u"width"), size.width());
        EXPECT_EQ(ini().readInt(u"camera", u"height"), size.height());
    }
    EXPECT_EQ(boxTexts(), QStringList(4, lan(44))) << "told every time";
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("Tips"));
    boxes->shown.clear();

    button(page, 1064)->click();
    EXPECT_EQ(text(page, 1064), lan(78));
    EXPECT_EQ(ini().readInt(u"config", u"control"), 1);
    button(page, 1064)->click();
    EXPECT_EQ(text(page, 1064), lan(77));
    EXPECT_EQ(ini().readInt(u"config", u"control"), 0);

    // With no stored value 1073 is the checked radio, so 1074 is clicked first. Going to 1 is
    // silent; going back to 0 shows the hint about larger buttons.
    QTest::mouseClick(button(page, 1074), Qt::LeftButton);
    EXPECT_EQ(ini().readInt(u"config", u"largescreen"), 1);
    EXPECT_TRUE(boxes->shown.isEmpty());
    QTest::mouseClick(button(page, 1073), Qt::LeftButton);
    EXPECT_EQ(ini().readInt(u"config", u"largescreen"), 0);
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("温馨提醒"));
    EXPECT_EQ(boxes->shown[0].text, QStringLiteral("小屏幕模式签到页面按钮放大\n方便在触摸屏点击"));
    EXPECT_EQ(boxes->shown[0].icon, platform::MsgIcon::None);
}

TEST_F(SettingsFixture, EnterEscAndSpaceDoNothingOnTheManagementPage)
{
    auto sheet = open();
    // Key focus needs an active window, and offscreen nothing else activates it. Without focus on
    // the button the key presses would prove little.
    QApplication::setActiveWindow(sheet.get());
    QAbstractButton* add = button(sheet->ManagerPage(), 1043);
    add->setFocus();
    // By Qt's defaults Space clicks a focused button, Enter presses a dialog's default button and
    // Escape closes a dialog. An unused picker and a visible window show that none of this
    // happened.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(add, key);
    EXPECT_TRUE(files->folders.isEmpty()) << "no key pressed the focused button";
    EXPECT_TRUE(sheet->isVisible()) << "no key closed the window";
    QTest::keyClick(add, Qt::Key_A);
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(SettingsFixture, HelpPage)
{
    // A page outside the sheet gives the support line as the template has it. The cases below
    // compare against it when the configured text is missing or blank.
    CDlgHelp bare;
    const QString templateLine = text(&bare, 1094);
    ASSERT_FALSE(templateLine.isEmpty());
    // The support text is trimmed, and one made of spaces counts as missing. The touch value 2
    // selects the same radio as 1, so it is read as zero or not zero.
    const struct {
        const char* config;
        QString support;
        int touchRadio;
        bool protect;
    } cases[] = {
        {"", templateLine, 1099, false},
        {"[version]\nhelp=   \n[config]\nbAllowMultiTouch=2\nScreenProtect=1\n", templateLine, 1098,
         true},
        {"[version]\nhelp= 服务电话 400-000 \n[config]\nbAllowMultiTouch=0\n",
         QStringLiteral("服务电话 400-000"), 1099, false},
        {"[config]\nbAllowMultiTouch=1\nScreenProtect=0\n", templateLine, 1098, false},
    };
    for (const auto& c : cases) {
        config(QByteArray(kQuiet) + c.config);
        auto sheet = open();
        CDlgHelp* page = sheet->HelpPage();
        EXPECT_EQ(text(page, 1094), c.support) << c.config;
        EXPECT_EQ(checkedOf(page, {1099, 1098}), c.touchRadio) << c.config;
        EXPECT_EQ(button(page, 1041)->isChecked(), c.protect) << c.config;
        EXPECT_EQ(text(page, 1104), lan(128));
        EXPECT_EQ(text(page, 1105), lan(132));
    }

    // The value 7 opens with 1098 already checked. The first click below must still replace it
    // with a plain 1.
    config(QByteArray(kQuiet) + "[config]\nbAllowMultiTouch=7\n");
    auto sheet = open();
    CDlgHelp* page = sheet->HelpPage();
    // The help page has to be in front, because the mouse clicks below are meant for visible
    // controls.
    clickTab(*sheet, 2);
    const struct {
        int id;
        const char16_t* key;
        int value;
    } clicks[] = {{1098, u"bAllowMultiTouch", 1},
                  {1099, u"bAllowMultiTouch", 0},
                  {1041, u"ScreenProtect", 1},
                  {1041, u"ScreenProtect", 0}};
    for (const auto& c : clicks) {
        QTest::mouseClick(button(page, c.id), Qt::LeftButton);
        // The default of -1 keeps a missing key apart from a stored 0.
        EXPECT_EQ(ini().readInt(u"config", c.key, -1), c.value) << c.id;
    }
    // The checked radio writes its value again.
    ASSERT_TRUE(platform::IniFile(configPath()).writeInt(u"config", u"bAllowMultiTouch", 5));
    // 1099 is still checked from the clicks above, while the file was changed to 5 behind the
    // page. The click changes no radio, yet 0 must be written.
    QTest::mouseClick(button(page, 1099), Qt::LeftButton);
    EXPECT_EQ(ini().readInt(u"config", u"bAllowMultiTouch"), 0);
}
