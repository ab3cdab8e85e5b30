// The start window offscreen: its faces and layout, keys, the quit corner, and the programs
// its buttons start (stand-ins in the test's suite folder).
#include "CDlgManageSheet.h"
#include "CParamDialog.h"
#include "CStartUpDlg.h"
#include "DisplayLauncher.h"
#include "EndPrograms.h"
#include "ProgramLauncher.h"
#include "SigningTestFixture.h"
#include "StartLayout.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

// Counts the actions that open the station's modal windows instead of running them.
class CountingStart : public CStartUpDlg {
public:
    using CStartUpDlg::CStartUpDlg;
    void OnSignButton() override { ++sign; }
    void OnLotteryButton() override { ++lottery; }
    void OpenSettings() override
    {
        ++settings;
        // Restarted at each opening, so `settingsAt.elapsed()` is the age of the latest one.
        // SettingsOpenHalfASecondAfterTheLastA reads it after `settings` has become 1, because
        // before that the timer has not been started.
        settingsAt.start();
    }
    void Show3DWall() override { ++wall; }
    int sign = 0, lottery = 0, settings = 0, wall = 0;
    QElapsedTimer settingsAt;
};

// The faces the shipped skins hold.
const char* const kShippedFaces[] = {"sign.jpg",      "lottery.jpg", "manage.jpg",   "quit.jpg",
                                     "photowall.jpg", "dunmere.jpg", "mutiphoto.jpg"};

// A suite folder whose start-window faces a test may delete or add to before it calls start().
// `suite`, `app`, `boxes` and config() come from SigningFixture, so its SetUp has to run first and
// its TearDown last.
struct StartFixture : SigningFixture {
    QString faces;

    void SetUp() override
    {
        SigningFixture::SetUp();
        // Its own start-window faces; the rest of the skins are the shipped ones.
        QFile::remove(suite.filePath(QStringLiteral("images")));
        const QString wedding = suite.filePath(QStringLiteral("images/wedding/"));
        faces = wedding + QStringLiteral("MainWindow/");
        // Creates the whole chain down to MainWindow. QFile::link and QFile::copy do not make
        // missing folders, so this has to come before them.
        QDir().mkpath(faces);
        const QString shipped = QStringLiteral(SUITE_DIR "/images/wedding/");
        // Links do for what the tests leave alone. The background and the faces below are copies,
        // because tests delete some of them and the shipped files must stay as they are.
        for (const char* f : {"CapWindow", "Gif", "help.jpg", "vedio"})
            QFile::link(shipped + QLatin1String(f), wedding + QLatin1String(f));
        QFile::copy(shipped + QStringLiteral("background.jpg"),
                    wedding + QStringLiteral("background.jpg"));
        // A fatal failure here makes gtest skip the test body, so no test runs with half its
        // faces. TearDown still runs.
        for (const char* f : kShippedFaces)
            ASSERT_TRUE(QFile::copy(shipped + QStringLiteral("MainWindow/") + QLatin1String(f),
                                    faces + QLatin1String(f)));
    }
    void TearDown() override
    {
        halvex::DisplayLauncher::instance().stop();
        testsupport::endProgramsFrom(
            suite.path(),
            {QStringLiteral("Sorvane"), QStringLiteral("Dunmere"), QStringLiteral("Lumbrix")});
        SigningFixture::TearDown();
    }
    // OnInitDialog is called by hand because the window is shown without exec(), which leaves the
    // test in control of the event loop. Faces and background have to be in their final state
    // before this call.
    std::unique_ptr<CountingStart> start()
    {
        auto dlg = std::make_unique<CountingStart>(app.get());
        dlg->OnInitDialog();
        dlg->show();
        return dlg;
    }
    void install(const QString& name)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLATFORM_PEER), suite.filePath(name)));
    }
    QString received() const
    {
        return QString::fromUtf8(readFile(suite.filePath(QStringLiteral("received.log"))));
    }
};

} // namespace

TEST_F(StartFixture, FullScreenFacesInTheirScaledPlacesMissingFacesHide)
{
    // Seven faces are copied in SetUp. With this one gone and 1084 hidden in spite of its face,
    // five buttons remain to be shown: 1, 5, 2, 1053 and 1097.
    QFile::remove(faces + QStringLiteral("lottery.jpg"));
    auto dlg = start();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("签到启动窗口"));
    EXPECT_EQ(dlg->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_FALSE(dlg->m_backgroundImage.isNull());
    // Hidden buttons are checked too: a missing face changes whether a button shows, not where it
    // is placed.
    for (const startwindow::ButtonSpec& b : startwindow::Buttons()) {
        EXPECT_EQ(dlg->Button(b.id)->geometry(), startwindow::ScreenRect(b.id, {1920, 1080}))
            << b.id;
    }
    // Shown: the faces that exist. 1084 keeps its template's hidden state with its face.
    for (int id : {1, 5, 2, 1053, 1097})
        EXPECT_FALSE(dlg->Button(id)->isHidden()) << id;
    for (int id : {1052, 1084, 1077, 1080, 1086, 1082})
        EXPECT_TRUE(dlg->Button(id)->isHidden()) << id;
    EXPECT_EQ(dlg->m_skins.at(1).image().size(), startwindow::ScreenRect(1, {1920, 1080}).size());

    // The window paints the background under the buttons.
    const QImage shot = dlg->grab().toImage();
    const QImage background = dlg->m_backgroundImage.scaled(1920, 1080);
    // The point lies 40 pixels above the bottom edge, halfway across. The tolerance of 16 absorbs
    // scaling differences, as QImage::scaled uses its fast method by default.
    EXPECT_LE(testsupport::colourDistance(shot.pixel(960, 1040), background.pixel(960, 1040)), 16);

    // Removing the lottery face hides the button, but the remote key still opens the lottery.
    config("[config]\ncontrol=1\n");
    // The setting was written after the window opened and still counts for this key, so a test can
    // switch `control` without building a new window.
    QTest::keyClick(dlg.get(), Qt::Key_N);
    EXPECT_TRUE(waitFor([&] { return dlg->lottery == 1; }));

    // Without a background the window keeps its plain look.
    QFile::remove(suite.filePath(QStringLiteral("images/wedding/background.jpg")));
    EXPECT_TRUE(start()->m_backgroundImage.isNull());
}

TEST_F(StartFixture, KeysByRemoteSetting)
{
    // One key press and what it must cause: calls of each action, message boxes shown, and whether
    // the settings timer is running right afterwards. For example {1, Z, 0, 0, 0, 1, false} means
    // one box and nothing else.
    struct Row {
        int control;
        Qt::Key key;
        int sign, lottery, wall, boxes;
        bool settingsTimer;
    } rows[] = {
        {0, Qt::Key_Escape, 0, 0, 0, 0, false}, {0, Qt::Key_Space, 0, 0, 0, 0, false},
        {0, Qt::Key_Return, 1, 0, 0, 0, false}, {0, Qt::Key_Enter, 1, 0, 0, 0, false},
        {0, Qt::Key_A, 0, 0, 0, 0, true},       {0, Qt::Key_D, 0, 0, 0, 0, false},
        {0, Qt::Key_N, 0, 0, 0, 0, false},      {0, Qt::Key_Z, 0, 0, 0, 0, false},
        {1, Qt::Key_Escape, 0, 0, 0, 0, false}, {1, Qt::Key_A, 0, 0, 0, 0, true},
        {1, Qt::Key_D, 0, 0, 1, 0, false},      {2, Qt::Key_N, 0, 1, 0, 0, false},
        {1, Qt::Key_Z, 0, 0, 0, 1, false},      {1, Qt::Key_X, 0, 0, 0, 0, false},
        {1, Qt::Key_Return, 1, 0, 0, 0, false},
    };
    for (const Row& r : rows) {
        config(QStringLiteral("[config]\ncontrol=%1\n").arg(r.control).toUtf8());
        boxes->shown.clear();
        boxes->answers = {platform::MsgAnswer::No};
        // A new window for each row starts its counters at zero and has no settings timer left
        // from the row before.
        auto dlg = start();
        QTest::keyClick(dlg.get(), r.key);
        QCoreApplication::processEvents();
        const std::string row =
            std::to_string(r.control) + "/" + QKeySequence(r.key).toString().toStdString();
        EXPECT_EQ(dlg->sign, r.sign) << row;
        EXPECT_EQ(dlg->lottery, r.lottery) << row;
        EXPECT_EQ(dlg->wall, r.wall) << row;
        // Zero in the A rows as well: the key has started the timer, and half a second has not yet
        // passed.
        EXPECT_EQ(dlg->settings, 0) << row;
        EXPECT_EQ(dlg->SettingsTimerRunning(), r.settingsTimer) << row;
        // Fatal, because the checks below index `shown[0]`, which does not exist if no box came.
        ASSERT_EQ(boxes->shown.size(), r.boxes) << row;
        if (r.boxes) {
            EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("Tips"));
            EXPECT_EQ(boxes->shown[0].text, QStringLiteral("是否确认退出?"));
            EXPECT_EQ(boxes->shown[0].buttons, platform::MsgButtons::YesNo);
            EXPECT_EQ(boxes->shown[0].icon, platform::MsgIcon::Warning);
        }
        // This covers the Escape rows too, where a plain QDialog would have closed itself. In the
        // Z row the window stays because the box was answered No.
        EXPECT_TRUE(dlg->isVisible()) << row;
    }

    // Z answered Yes ends the window.
    config("[config]\ncontrol=1\n");
    boxes->answers = {platform::MsgAnswer::Yes};
    auto dlg = start();
    QTest::keyClick(dlg.get(), Qt::Key_Z);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
}

TEST_F(StartFixture, SettingsOpenHalfASecondAfterTheLastA)
{
    auto dlg = start();
    // Twice at once, then again a little later: one opening, timed from the last press.
    QTest::keyClick(dlg.get(), Qt::Key_A);
    QTest::keyClick(dlg.get(), Qt::Key_A);
    // A condition that is never true makes waitFor a plain delay. At 200 ms the timer of the first
    // two presses is still running when the third press comes.
    waitFor([] { return false; }, 200);
    QElapsedTimer sinceLast;
    QTest::keyClick(dlg.get(), Qt::Key_A);
    sinceLast.start();
    ASSERT_TRUE(waitFor([&] { return dlg->settings == 1; }, 15000));
    // The difference is the time from the last press to the opening, however late waitFor noticed
    // it: 620 ms since the press less 110 ms since the opening gives 510. The limit is below 500
    // because `sinceLast` starts just after the key was sent.
    EXPECT_GE(sinceLast.elapsed() - dlg->settingsAt.elapsed(), 450);
    // Longer than the half second, so a second opening left over from the earlier presses would
    // show up here.
    waitFor([] { return false; }, 700);
    EXPECT_EQ(dlg->settings, 1);
}

TEST_F(StartFixture, QuitCornerAsksOnlyInsideTheFirstHundredPixels)
{
    auto dlg = start();
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(boxes->shown.isEmpty());
    // Used up in order: No for the click at (99, 99), which keeps the window, then Yes for (0,
    // 99), which closes it.
    boxes->answers = {platform::MsgAnswer::No, platform::MsgAnswer::Yes};
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(99, 99));
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].text, QStringLiteral("是否确认退出?"));
    EXPECT_TRUE(dlg->isVisible());
    // Left and top edges belong to the corner (QTest takes (0, 0) for the window's centre).
    QTest::mouseClick(dlg.get(), Qt::LeftButton, {}, QPoint(0, 99));
    EXPECT_FALSE(dlg->isVisible());

    // The quit button closes at once, without a question.
    auto again = start();
    QTest::mouseClick(again->Button(2), Qt::LeftButton);
    EXPECT_FALSE(again->isVisible());
    // Still the two questions from the corner clicks; the quit button added none.
    EXPECT_EQ(boxes->shown.size(), 2);
}

TEST_F(StartFixture, MessageBoardStartsOnceAndDisplayButtonsReachTheirPrograms)
{
    // Button 1082 is hidden in the shipped set for want of this face, so the test supplies one
    // before the window is built.
    ASSERT_TRUE(
        QFile::copy(faces + QStringLiteral("sign.jpg"), faces + QStringLiteral("message.jpg")));
    for (const char* program : {"Lumbrix", "Sorvane", "Dunmere"})
        install(QString::fromLatin1(program));
    auto dlg = start();
    ASSERT_FALSE(dlg->Button(1082)->isHidden());

    // The second press finds the first copy running.
    QElapsedTimer starting;
    starting.start();
    QTest::mouseClick(dlg->Button(1082), Qt::LeftButton);
    QTest::mouseClick(dlg->Button(1082), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return received().contains(QStringLiteral("started ")); }));
    // Here success is running out of time: a second "started " line would end the wait early and
    // fail the test.
    EXPECT_FALSE(waitFor([&] { return received().count(QStringLiteral("started ")) > 1; },
                         testsupport::watchMs(starting.elapsed(), 500)));
    EXPECT_EQ(received(), QStringLiteral("started \n"));
    EXPECT_EQ(platform::findProcesses(QStringLiteral("Lumbrix"), suite.path()).size(), 1);

    // Emptied so that the counts below cover the two display buttons alone.
    QFile::remove(suite.filePath(QStringLiteral("received.log")));
    QTest::mouseClick(dlg->Button(1053), Qt::LeftButton);
    QTest::mouseClick(dlg->Button(1097), Qt::LeftButton);
    halvex::DisplayLauncher::instance().drain();
    // Both programs write to one log and may do so in either order, so the wait looks for the
    // message and counts the start lines instead of comparing the whole text.
    EXPECT_TRUE(waitFor([&] {
        return received().contains(QStringLiteral("|0|3Dtemplate\n")) &&
               received().count(QStringLiteral("started \n")) == 2;
    })) << received();
    EXPECT_EQ(platform::findProcesses(QStringLiteral("Sorvane"), suite.path()).size(), 1);
    EXPECT_EQ(platform::findProcesses(QStringLiteral("Dunmere"), suite.path()).size(), 1);
}

TEST_F(StartFixture, OutsideProgramsOnlyFromTheSuiteFolder)
{
    install(QStringLiteral("Lumbrix"));
    QFile::setPermissions(suite.filePath(QStringLiteral("Lumbrix")), QFileDevice::ReadOwner);
    const QString folder = suite.filePath(QStringLiteral("bin"));
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(QStringLiteral(PLATFORM_PEER), folder + QStringLiteral("/Quorvik")));
    // Each name fails for its own reason: Lumbrix is present but not executable, Quorvik lies in a
    // subfolder and not in the suite folder itself, two names carry a path, and the last is empty.
    for (const char* name : {"Lumbrix.exe", "Quorvik.exe", "bin/Quorvik", "../Lumbrix", ""})
        EXPECT_FALSE(ProgramLauncher::StartIfNotRunning(QString::fromLatin1(name))) << name;
    waitFor([] { return false; }, 300);
    EXPECT_EQ(received(), QString());
}

TEST_F(StartFixture, EachGuestGetsANewSigningWindowAndKeysStayWithIt)
{
    CStartUpDlg dlg(app.get());
    dlg.OnInitDialog();
    dlg.show();
    QList<int> penWidths;
    // Runs while the signing window is modal, inside the key or mouse call that opened it. That
    // call returns once reject() ends the window, so whenModal has to be set up before each
    // opening.
    auto close = [&](CTessalyDlg* signing) {
        penWidths << signing->m_penWidth;
        // A key meant for the signing window never reaches the start window's table.
        QTest::keyClick(signing, Qt::Key_A);
        EXPECT_FALSE(dlg.SettingsTimerRunning());
        signing->reject();
    };
    config("[config]\nDefaultPenWidth=5\n");
    testsupport::whenModal<CTessalyDlg>(close);
    QTest::keyClick(&dlg, Qt::Key_Return);
    config("[config]\nDefaultPenWidth=7\n");
    testsupport::whenModal<CTessalyDlg>(close);
    QTest::mouseClick(dlg.Button(1), Qt::LeftButton);
    // 5 then 7 shows that the second guest's window took the width written between the two
    // openings.
    EXPECT_EQ(penWidths, (QList<int>{5, 7}));
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(StartFixture, ManageButtonAndKeyAOpenTheSettingsWindow)
{
    CStartUpDlg dlg(app.get());
    dlg.OnInitDialog();
    dlg.show();
    int opened = 0;
    const auto close = [&](CDlgManageSheet* sheet) {
        ++opened;
        sheet->close();
    };
    testsupport::whenModal<CDlgManageSheet>(close);
    QTest::mouseClick(dlg.Button(5), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    testsupport::whenModal<CDlgManageSheet>(close);
    QTest::keyClick(&dlg, Qt::Key_A);
    // The button opened the sheet within its click, so its count could be checked at once. Key A
    // goes through the half-second timer and needs a wait.
    EXPECT_TRUE(waitFor([&] { return opened == 2; }));
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(StartFixture, LotteryButtonAndRemoteKeyNOpenTheLottery)
{
    // Needed for the N key further down; with `control=0` N does nothing, as the key table shows.
    // The button works from the click alone.
    config("[config]\ncontrol=1\n");
    CStartUpDlg dlg(app.get());
    dlg.OnInitDialog();
    dlg.show();
    int opened = 0;
    const auto close = [&](CParamDialog* lottery) {
        ++opened;
        lottery->reject();
    };
    testsupport::whenModal<CParamDialog>(close);
    QTest::mouseClick(dlg.Button(1052), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    testsupport::whenModal<CParamDialog>(close);
    QTest::keyClick(&dlg, Qt::Key_N);
    EXPECT_TRUE(waitFor([&] { return opened == 2; }));
    EXPECT_TRUE(dlg.isVisible());
}
