/*
 * Checks how the station starts, in two ways. AppFixture calls the start-up code inside the test
 * process, with the folder picker, monitors and clock replaced through platform::seams(), while
 * StationProcessFixture runs a copy of the program as a process of its own. Both work in a
 * temporary suite folder whose Bin/config.ini carries the state: a test writes its settings there
 * first, then runs the code and reads the outcome from that file, from the app object or from a
 * log in the suite folder. Role flags such as g_clientConnected are global and outlive a test, so
 * a test that sets one has to reset it.
 */
#include "CTessalyApp.h"
#include "DisplayLauncher.h"
#include "EndPrograms.h"
#include "Halvex.h"
#include "Paths.h"
#include "Process.h"
#include "RecordingMessageBoxes.h"
#include "Seams.h"
#include "Settings.h"
#include "StationRole.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>

using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

// The folder name that start-up adds to a storage root lacking it: a picked /x becomes /x/签到照片/,
// while a path that already contains the name is kept.
const QString kName = QStringLiteral("签到照片");

// Plays back prepared answers, one for each call, and records the titles so that a test can check
// both the number of calls and the text. An empty answer stands for a cancelled picker.
class CountingPicker final : public platform::FolderPicker {
public:
    explicit CountingPicker(QStringList answers) : m_answers(std::move(answers)) {}
    QString pickFolder(QWidget*, const QString& title) override
    {
        titles << title;
        // When the answers run out, the path returned matches no root a test expects, so a call
        // too many is noticed.
        return m_answers.isEmpty() ? QStringLiteral("/nowhere/left") : m_answers.takeFirst();
    }
    QStringList titles;

private:
    QStringList m_answers;
};

// Google Test builds a new fixture for each test, so both folders start empty. The picker pointer
// does not own its object: the seam does, and the pointer is good only until the next usePicker().
struct AppFixture : ::testing::Test {
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QTemporaryDir disk; // where chosen storage folders live
    CountingPicker* picker = nullptr;

    void SetUp() override
    {
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        platform::setSuiteDir(suite.path());
        LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
        // No answers are prepared by default. A test that expects no picker checks that the list
        // of titles is still empty.
        usePicker({});
        platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
        // A fixed date with a one-digit month and day shows that day folders are named without
        // leading zeros: 2026-3-7.
        platform::seams().clock =
            platform::makeFixedClock(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 7)));
    }
    // Ends the display programs started from the suite folder before the fixture's destructor
    // removes that folder. DisplayProgramByType also calls this by hand after each program, so it
    // has to work more than once in a test.
    void TearDown() override
    {
        halvex::DisplayLauncher::instance().stop();
        testsupport::endProgramsFrom(
            suite.path(),
            {QStringLiteral("Sorvane"), QStringLiteral("Dunmere"), QStringLiteral("Zephane")});
    }
    void usePicker(QStringList answers)
    {
        auto p = std::make_unique<CountingPicker>(std::move(answers));
        // Taken before the move, which leaves p empty.
        picker = p.get();
        platform::seams().folderPicker = std::move(p);
    }
    QString configPath() const { return suite.filePath(QStringLiteral("Bin/config.ini")); }
    // The text becomes the whole file; nothing of earlier settings is kept.
    void config(const QString& text) { ASSERT_TRUE(writeFile(configPath(), text.toUtf8())); }
    // Opens the file anew on each call, so it shows what the app has really written to disk.
    QString lastPath() const
    {
        return platform::IniFile(configPath()).readString(u"STORAGEPATH", u"LastPath");
    }
    // One and the same test program is installed under whatever name is asked for. It logs
    // "started " with its arguments to received.log, followed by what it is sent.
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

TEST_F(AppFixture, StoredRootThatExistsIsUsedAsItIs)
{
    // These folders must exist beforehand, because a stored root that is missing brings up the
    // picker instead.
    QDir(disk.path()).mkpath(QStringLiteral("pics/") + kName);
    QDir(disk.path()).mkpath(kName + QStringLiteral("/events"));
    QDir(suite.path()).mkpath(QStringLiteral("Data/") + kName);
    struct Case {
        QString lastPath;
        QString root;
    } cases[] = {
        // Stored with "\" by an old installation: still found, and not rewritten.
        {QString(disk.path() + QStringLiteral("/pics")).replace(u'/', u'\\'),
         disk.path() + QStringLiteral("/pics/") + kName + u'/'},
        {disk.path() + u'/' + kName + QStringLiteral("/events"),
         disk.path() + u'/' + kName + QStringLiteral("/events/")},
        {QStringLiteral("Data/") + kName + u'/',
         suite.path() + QStringLiteral("/Data/") + kName + u'/'},
    };
    // The first path ends in pics, so the name is added; the second has it in the middle and gets
    // only a final slash; the third is relative and is taken from the suite folder. In each case
    // LastPath must stay exactly as it was written, backslashes included.
    for (const auto& c : cases) {
        config(QStringLiteral("[STORAGEPATH]\nLastPath=") + c.lastPath + u'\n');
        CTessalyApp app;
        app.InitStorageRoot();
        EXPECT_EQ(app.StorageRoot(), c.root) << c.lastPath.toStdString();
        EXPECT_EQ(GetStoragePath(), c.root);
        EXPECT_EQ(lastPath(), c.lastPath);
        EXPECT_TRUE(picker->titles.isEmpty());
    }
}

TEST_F(AppFixture, MissingRootBringsThePickerUntilAFolderIsMade)
{
    const QString chosen = disk.path() + QStringLiteral("/chosen");
    QDir().mkpath(chosen);
    // The answers are used up in order, so pickerCalls equals their number: two cancels and one
    // folder make 3. /proc/self/nope fails even for root, since no folder can be made in /proc.
    // The slash at the end of the answer after it must not be doubled in the root.
    struct Case {
        QString lastPath;
        QStringList answers;
        int pickerCalls;
        QString root;
    } cases[] = {
        {QString(), {chosen}, 1, chosen + u'/' + kName + u'/'},
        // A drive path from an old installation, cancelled twice.
        {QStringLiteral("D:\\pics"),
         {QString(), QString(), chosen},
         3,
         chosen + u'/' + kName + u'/'},
        // A root that cannot be made is not stored; the picker comes back.
        {QStringLiteral("/no/such/place"),
         {QStringLiteral("/proc/self/nope"), chosen + u'/'},
         2,
         chosen + u'/' + kName + u'/'},
        // The chosen folder already carries the name.
        {QString(), {disk.path() + u'/' + kName}, 1, disk.path() + u'/' + kName + u'/'},
    };
    for (const auto& c : cases) {
        config(QStringLiteral("[STORAGEPATH]\nLastPath=") + c.lastPath + u'\n');
        // A new picker for each case starts the count of titles at 0 again.
        usePicker(c.answers);
        CTessalyApp app;
        app.InitStorageRoot();
        EXPECT_EQ(app.StorageRoot(), c.root) << c.lastPath.toStdString();
        EXPECT_EQ(picker->titles.size(), c.pickerCalls);
        // value(0) gives an empty string when the picker was never called, so the comparison fails
        // instead of the test crashing.
        EXPECT_EQ(picker->titles.value(0), GetLanStr(57));
        EXPECT_TRUE(QFileInfo(c.root).isDir());
        // The stored value is the full root with the added name and the final slash, not the
        // folder as picked.
        EXPECT_EQ(lastPath(), c.root);
    }
}

TEST_F(AppFixture, DayFolderIsMadeWithTheDateOrLeftOut)
{
    CTessalyApp app;
    app.SetStorageRoot(disk.path() + u'/');
    EXPECT_EQ(app.GetDayFolder(), disk.path() + QStringLiteral("/Storage/2026-3-7"));
    EXPECT_TRUE(QFileInfo(disk.path() + QStringLiteral("/Storage/2026-3-7")).isDir());
    // With this flag the date level is dropped and pictures of all days share the Storage folder.
    app.m_saveOneFolder = 1;
    EXPECT_EQ(app.GetDayFolder(), disk.path() + QStringLiteral("/Storage"));
}

TEST_F(AppFixture, DisplayProgramByType)
{
    // All three programs are present, so types 0 and 6 start nothing because of their type and not
    // because a file is missing.
    for (const char* program : {"Sorvane", "Dunmere", "Zephane"})
        install(QString::fromLatin1(program));
    const QString day = disk.path() + QStringLiteral("/Storage/2026-3-7/WithTemplate");
    // Type 1 with autoShow gets the day's template folder sent after its start, as "|0|" and the
    // path; with autoShow 0 nothing is sent. Types 2, 3 and 4 share one program and differ only in
    // its argument.
    struct Case {
        int type;
        int autoShow;
        const char* program;
        QString log;
    } cases[] = {
        {1, 1, "Sorvane", QStringLiteral("started \n|0|") + day + u'\n'},
        {1, 0, "Sorvane", QStringLiteral("started \n")},
        {2, 1, "Zephane", QStringLiteral("started \n")},
        {3, 1, "Zephane", QStringLiteral("started -PhotoWall\n")},
        {4, 1, "Zephane", QStringLiteral("started -NonRegular\n")},
        {5, 1, "Dunmere", QStringLiteral("started \n")},
        {0, 1, nullptr, QString()},
        {6, 1, nullptr, QString()},
    };
    for (const auto& c : cases) {
        // The log is compared as a whole, so the lines of the case before must go.
        QFile::remove(suite.filePath(QStringLiteral("received.log")));
        config(QStringLiteral("[version]\ndisplaytype=%1\n").arg(c.type));
        CTessalyApp app;
        app.SetStorageRoot(disk.path() + u'/');
        app.m_autoShow3DFolder = c.autoShow;
        CTessalyApp::StartDisplayProgram(&app);
        // The start is handed to the launcher, so its queue is emptied before the result is looked
        // at. The program still writes its log in its own time, which is why the check below
        // polls.
        halvex::DisplayLauncher::instance().drain();
        if (c.program) {
            EXPECT_TRUE(waitFor([&] { return received() == c.log; }))
                << c.type << ": " << received().toStdString();
            EXPECT_EQ(app.ActivateDisplayProgram(), 1);
            EXPECT_TRUE(waitFor([&] { return received().endsWith(QStringLiteral("activate\n")); }));
            // Ends the running program, so that activating it must now report 0 and the next case
            // starts with none left over.
            TearDown();
            EXPECT_EQ(app.ActivateDisplayProgram(), 0) << c.type;
        } else {
            // The condition is never true, which makes this a plain wait of 300 ms: time for a
            // program started by mistake to write its log.
            waitFor([] { return false; }, 300);
            EXPECT_EQ(received(), QString()) << c.type;
            EXPECT_EQ(app.ActivateDisplayProgram(), 0) << c.type;
        }
    }
}

TEST_F(AppFixture, AutomaticFolderToggleIsNotStored)
{
    config(QStringLiteral("[config]\nautoshow3d=1\n"));
    // Read before the app is constructed, so a change made by the constructor would be noticed
    // too.
    const QByteArray before = readFile(configPath());
    CTessalyApp app;
    EXPECT_EQ(app.m_autoShow3DFolder, 1);
    app.ToggleAuto3DFolder();
    EXPECT_EQ(app.m_autoShow3DFolder, 0);
    app.ToggleAuto3DFolder();
    EXPECT_EQ(app.m_autoShow3DFolder, 1);
    EXPECT_EQ(readFile(configPath()), before);
}

TEST_F(AppFixture, AServerThatCannotStartFallsBackToStandaloneAClientStaysAClient)
{
    // The station port is taken by another program: the server cannot start.
    QTcpServer blocker;
    // The system picks a free port and the blocker keeps it for the whole test. Way 2 is the
    // server, 1 the client and 0 standalone, so a failed server start must change the stored 2 to
    // 0.
    ASSERT_TRUE(blocker.listen(QHostAddress::Any));
    config(QStringLiteral("[connect]\nway=2\nport=%1\n").arg(blocker.serverPort()));
    ApplyStationRole(nullptr, 2);
    EXPECT_EQ(g_serverRunning, 0);
    EXPECT_EQ(platform::IniFile(configPath()).readInt(u"connect", u"way"), 0);

    // Nothing answers at the stored server address: the station stays its client, its
    // sign-ins kept until the server is back.
    QTcpServer probe;
    // Listening for a moment yields a port that was free; once it is closed, a connection to it is
    // refused at once.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();
    config(QStringLiteral("[connect]\nway=1\nport=%1\nlastip=127.0.0.1\n").arg(closed));
    // Unlike the server, the client role succeeds although nothing answers, and the stored way and
    // address stay as they are.
    EXPECT_TRUE(ApplyStationRole(nullptr, 1));
    EXPECT_EQ(g_clientConnected, 1);
    EXPECT_EQ(platform::IniFile(configPath()).readInt(u"connect", u"way"), 1);
    EXPECT_EQ(platform::IniFile(configPath()).readString(u"connect", u"lastip"),
              QStringLiteral("127.0.0.1"));
    // The link and the flag are global and would otherwise carry over into the next test in this
    // process.
    CloseStationLink();
    g_clientConnected = 0;
}

TEST_F(AppFixture, MissingSettingsFileIsCreatedFromTheShippedDefaults)
{
    ASSERT_FALSE(QFile::exists(configPath()));
    ASSERT_TRUE(settings::ensureSettingsFile(configPath()));
    const platform::IniFile ini(configPath());
    EXPECT_EQ(ini.readInt(u"config", u"autoshow3d"), 1);
    EXPECT_EQ(ini.readInt(u"version", u"displaytype"), 1);
    EXPECT_EQ(ini.readString(u"STORAGEPATH", u"LastPath"), QStringLiteral("Data/") + kName + u'/');
    // The new file must not be readable by the group or by others: both bits are masked out and
    // have to be 0.
    EXPECT_EQ(QFileInfo(configPath()).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              0);
    // An existing file is left alone.
    config(QStringLiteral("[config]\nx=1\n"));
    // Success here means that a file is in place, so an existing one also returns true and keeps
    // its bytes.
    ASSERT_TRUE(settings::ensureSettingsFile(configPath()));
    EXPECT_EQ(readFile(configPath()), QByteArray("[config]\nx=1\n"));
}

namespace {

// A suite folder with a copy of the station, its language table and a storage root.
struct StationProcessFixture : ::testing::Test {
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    // Has to be declared after suite, whose path it uses. The log lies in the suite folder itself,
    // so a listing of that folder contains it once a box was shown.
    QString log = suite.filePath(QStringLiteral("boxes.log"));

    // The shipped LastPath is Data/签到照片/, relative to the suite folder. Making that folder here
    // lets the station start without asking for one.
    void SetUp() override
    {
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        QDir(suite.path()).mkpath(QStringLiteral("Data/") + kName);
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Tessaly"),
                                suite.filePath(QStringLiteral("Tessaly"))));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Bin/language.ini"),
                                suite.filePath(QStringLiteral("Bin/language.ini"))));
    }
    // Returns without waiting for the start. QProcess kills its process when destroyed, so a test
    // that leaves early at an assertion leaves no station running.
    std::unique_ptr<QProcess> station(const QProcessEnvironment& env)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(QDir::tempPath()); // the station moves to its own folder
        p->start(suite.filePath(QStringLiteral("Tessaly")), {});
        return p;
    }
    // The offscreen platform needs no display, and message boxes are written to the log instead of
    // waiting for a click that never comes.
    QProcessEnvironment scripted() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), log);
        env.insert(QStringLiteral("SUITE_FOLDER_PICKS"), QString());
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
        return env;
    }
};

} // namespace

TEST_F(StationProcessFixture, SecondCopyShowsTheMessageAndTouchesNothing)
{
    const QString configPath = suite.filePath(QStringLiteral("Bin/config.ini"));
    auto first = station(scripted());
    // The first copy creates the settings file from the shipped defaults once it holds the lock.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(configPath); }, 10000));
    // Waits 300 ms and then checks that the first copy is still running. The snapshot follows only
    // after this pause, so writes from its start are not blamed on the second copy.
    ASSERT_TRUE(waitFor([&] { return false; }, 300) || first->state() == QProcess::Running);
    const QByteArray settingsBefore = readFile(configPath);
    const QDateTime modifiedBefore = QFileInfo(configPath).lastModified();
    const QStringList filesBefore =
        QDir(suite.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    auto second = station(scripted());
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 1);
    // One line for each box, its fields separated by tabs, with the title first and then the text.
    EXPECT_EQ(QString::fromUtf8(readFile(log)),
              QStringLiteral("Tips\t软件已启动,可能在连接,请稍后\tok\tok\n"));
    EXPECT_TRUE(second->readAllStandardError().isEmpty());
    EXPECT_EQ(readFile(configPath), settingsBefore);
    // The time is compared as well as the bytes, since rewriting the file with the same content
    // would change only the time.
    EXPECT_EQ(QFileInfo(configPath).lastModified(), modifiedBefore);
    QStringList filesAfter = QDir(suite.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The second copy's message created this file, the one addition that is expected.
    filesAfter.removeAll(QStringLiteral("boxes.log"));
    EXPECT_EQ(filesAfter, filesBefore);

    EXPECT_EQ(first->state(), QProcess::Running);
    // kill() gives the process no chance to clean up, so the third start also shows that no stale
    // lock is left behind.
    first->kill();
    first->waitForFinished();
    // With the first copy gone, a new one starts (the lock died with it).
    auto third = station(scripted());
    // False means that it was still running after 1.5 seconds, while a refused copy exits by
    // itself with code 1. The log still holding one line confirms that no further box was shown.
    EXPECT_FALSE(third->waitForFinished(1500));
    third->kill();
    third->waitForFinished();
    EXPECT_EQ(readFile(log).count('\n'), 1);
}

TEST_F(StationProcessFixture, WithoutADisplayItSaysSoInOneLine)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables Qt has neither a display to connect to nor a platform forced on it.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    auto p = station(env);
    ASSERT_TRUE(p->waitForFinished(10000));
    EXPECT_EQ(p->exitCode(), 2);
    const QByteArray err = p->readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1);
    EXPECT_TRUE(err.contains("xvfb-run")) << err.constData();
    // The display is checked before the settings file is made, so a failed start leaves nothing in
    // Bin.
    EXPECT_FALSE(QFile::exists(suite.filePath(QStringLiteral("Bin/config.ini"))));
}

TEST_F(StationProcessFixture, EndOfSessionSignalsCloseTheWindowAsItsOwnExitDoes)
{
    const QString configPath = suite.filePath(QStringLiteral("Bin/config.ini"));
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        // No pen settings yet: only the window's closing steps write them.
        ASSERT_TRUE(writeFile(configPath, QStringLiteral("[STORAGEPATH]\nLastPath=Data/%1/\n"
                                                         "[version]\ndisplaytype=0\n")
                                              .arg(kName)
                                              .toUtf8()));
        // A new folder for each signal, so the line logged for SIGTERM cannot satisfy the check
        // for SIGHUP.
        QTemporaryDir state;
        QProcessEnvironment env = scripted();
        env.insert(QStringLiteral("SUITE_CAMERA"), QStringLiteral("synthetic"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        auto p = station(env);
        // The signal is sent only once the station has a handler for it. Sent earlier, it would
        // end the process by default, and exitStatus() would report a crash.
        ASSERT_TRUE(
            waitFor([&] { return testsupport::catchesSignal(p->processId(), signal); }, 15000));
        ::kill(pid_t(p->processId()), signal);
        ASSERT_TRUE(p->waitForFinished(15000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        const platform::IniFile ini(configPath);
        // The settings written above lack these keys, so finding them proves that the closing
        // steps ran and the process did not just exit with 0.
        for (const char* key : {"delayPhoto", "defaultColor", "penType"})
            EXPECT_TRUE(ini.hasKey(u"config", QString::fromLatin1(key))) << key;
        EXPECT_TRUE(readFile(state.filePath(QStringLiteral("Tavrin/Tessaly.log")))
                        .contains(signal == SIGTERM ? "ending on SIGTERM" : "ending on SIGHUP"));
    }
}
