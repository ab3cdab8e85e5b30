#include "Halvex.h"
#include "DisplayLauncher.h"
#include "EndPrograms.h"
#include "Paths.h"
#include "Process.h"
#include "Seams.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

// A suite folder of its own with a settings file.
struct SuiteFixture : ::testing::Test {
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;

    void SetUp() override
    {
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        platform::setSuiteDir(suite.path());
    }
    void TearDown() override
    {
        // Stopping comes first, so the launcher can't start another program after the sweep below.
        // It is one instance shared by the tests of a process and must take jobs again after a
        // stop.
        halvex::DisplayLauncher::instance().stop();
        // Only the stand-ins this test started, from its own suite folder.
        testsupport::endProgramsFrom(
            suite.path(),
            {QStringLiteral("Sorvane"), QStringLiteral("Dunmere"), QStringLiteral("Zephane")});
    }
    void config(const QByteArray& text)
    {
        // ASSERT_TRUE in a helper returns from the helper only; the calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(writeFile(suite.filePath(QStringLiteral("Bin/config.ini")), text));
    }
    // A stand-in display program (logs what it receives to received.log).
    void install(const QString& name)
    {
        // QFile::copy doesn't overwrite, so installing the same name twice in one test fails.
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLATFORM_PEER), suite.filePath(name)));
    }
    QString received() const
    {
        return QString::fromUtf8(readFile(suite.filePath(QStringLiteral("received.log"))));
    }
};

} // namespace

TEST(LanguageTable, EveryTextIsThereAndFitsItsUse)
{
    LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
    static const QRegularExpression percent(QStringLiteral("%[^%]|%$"));
    for (int id = 1; id <= 137; ++id)
        EXPECT_FALSE(GetLanStr(id).trimmed().isEmpty()) << id;
    EXPECT_EQ(GetLanStr(56), QStringLiteral("签到照片"));
    // This text is a format for two numbers, so a translation has to keep both %d marks.
    EXPECT_EQ(GetLanStr(101).count(QStringLiteral("%d")), 2);
    // The text overload ignores blanks around the number.
    EXPECT_EQ(GetLanStr(QStringLiteral(" 56 ")), GetLanStr(56));
    EXPECT_TRUE(GetLanStr(138).isEmpty());
    // Prize level names become folder names.
    for (int id = 23; id <= 30; ++id)
        EXPECT_FALSE(GetLanStr(id).contains(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]"))))
            << id;
    EXPECT_TRUE(GetLanStr(54).contains(u'\n'));
}

TEST_F(SuiteFixture, DisplayTypeIsKeptInTheSettingsFile)
{
    // An empty file gives 1. The section name also matches in capitals, and blanks around key and
    // value are ignored. Reading does no range check: a stored 0 or 9 comes back as it is.
    struct Case {
        const char* file;
        int expected;
    } cases[] = {{"", 1},
                 {"[version]\ndisplaytype=5\n", 5},
                 {"[VERSION]\n displaytype = 2\n", 2},
                 {"[version]\ndisplaytype=0\n", 0},
                 {"[version]\ndisplaytype=9\n", 9}};
    for (const auto& c : cases) {
        config(c.file);
        EXPECT_EQ(GetDisPlayType(), c.expected) << c.file;
    }
    config("[version]\ndisplaytype=1\n");
    // Values outside 1 to 5 are not kept.
    const std::pair<int, int> steps[] = {{3, 3}, {0, 3}, {6, 3}, {-1, 3}, {5, 5}};
    // The order matters: 3 is stored first, so the refused 0, 6 and -1 must each leave 3 in place
    // until 5 replaces it.
    for (const auto& [set, kept] : steps) {
        SetDisplayType(set);
        EXPECT_EQ(GetDisPlayType(), kept) << set;
    }
}

TEST_F(SuiteFixture, PhotoSizeAndShownPicture)
{
    // The percentage is a margin taken off both sides: 10 leaves 80 percent, so 1920 x 1080 gives
    // 1536 x 864. The value 30 still counts, while 0 and 31 fall back to 10.
    struct Case {
        QSize screen;
        int percent;
        QSize expected;
    } cases[] = {{{1920, 1080}, 10, {1536, 864}}, {{1920, 1080}, 5, {1728, 972}},
                 {{1920, 1080}, 30, {768, 432}},  {{1920, 1080}, 0, {1536, 864}},
                 {{1920, 1080}, 31, {1536, 864}}, {{1280, 1024}, 25, {640, 512}}};
    for (const auto& c : cases)
        EXPECT_EQ(AdjustPhotoSizeFor(c.screen, c.percent), c.expected) << c.percent;

    platform::seams().monitors =
        platform::makeForcedMonitors(QStringLiteral("1280x1024,1920x1080"));
    config("[connect]\npercent=5\n");
    EXPECT_EQ(GetAdjustPhotoSize(), QSize(1728, 972)); // the extended screen
    platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1280x1024"));
    // Without a second screen the only one is measured; 1024 x 0.9 = 921.6 is cut to 921.
    EXPECT_EQ(GetAdjustPhotoSize(), QSize(1152, 921));

    EXPECT_EQ(IsSendNoTemplate(), 0);
    config("[Halvex]\nSendNoTemplate=7\n");
    EXPECT_EQ(IsSendNoTemplate(), 1);
}

TEST_F(SuiteFixture, MonitorManagerFollowsTheScreens)
{
    platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1366x768"));
    CMonitorManager* m = GetMonitorManager();
    QRect r(1, 2, 3, 4);
    EXPECT_FALSE(m->IsExtendMonitor());
    EXPECT_FALSE(m->GetExtendRect(r));
    // On failure the caller's rectangle must stay untouched.
    EXPECT_EQ(r, QRect(1, 2, 3, 4));
    EXPECT_EQ(m->m_rcScreen, QRect(0, 0, 1366, 768));

    platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1366x768,1920x1080"));
    m = GetMonitorManager();
    EXPECT_TRUE(m->IsExtendMonitor());
    ASSERT_TRUE(m->GetExtendRect(r));
    EXPECT_EQ(r, QRect(1366, 0, 1920, 1080));
    int w = 0, h = 0;
    m->GetPrimaryMonitor(w, h);
    EXPECT_EQ(QSize(w, h), QSize(1366, 768));
}

TEST_F(SuiteFixture, FolderCopyAndDelete)
{
    QDir(suite.path()).mkpath(QStringLiteral("3Dtemplatebk/sub"));
    writeFile(suite.filePath(QStringLiteral("3Dtemplatebk/1.jpg")), "one");
    writeFile(suite.filePath(QStringLiteral("3Dtemplatebk/sub/2.jpg")), "two");
    writeFile(suite.filePath(QStringLiteral("keep.txt")), "keep");

    // The name differs from the folder on disk in the case of one letter, and the copy must still
    // find it.
    EXPECT_TRUE(
        _FILE::CDirectry(QStringLiteral("3DtemplateBk")).Copy(QStringLiteral("3Dtemplatebk_bak")));
    EXPECT_EQ(readFile(suite.filePath(QStringLiteral("3Dtemplatebk_bak/sub/2.jpg"))),
              QByteArray("two"));
    // Copying onto an existing backup must replace files already in it.
    writeFile(suite.filePath(QStringLiteral("3Dtemplatebk/1.jpg")), "new");
    EXPECT_TRUE(
        _FILE::CDirectry(QStringLiteral("3Dtemplatebk")).Copy(QStringLiteral("3Dtemplatebk_bak")));
    EXPECT_EQ(readFile(suite.filePath(QStringLiteral("3Dtemplatebk_bak/1.jpg"))),
              QByteArray("new"));

    EXPECT_TRUE(_FILE::CDirectry(QStringLiteral("3Dtemplatebk_bak")).Delete());
    EXPECT_FALSE(QFile::exists(suite.filePath(QStringLiteral("3Dtemplatebk_bak"))));
    // An empty path is never the working folder.
    EXPECT_FALSE(_FILE::CDirectry(QString()).Delete());
    EXPECT_FALSE(_FILE::CDirectry(QStringLiteral("  ")).Delete());
    // Names are taken relative to the suite folder; had a blank path meant that folder, this file
    // would be gone.
    EXPECT_TRUE(QFile::exists(suite.filePath(QStringLiteral("keep.txt"))));
    EXPECT_FALSE(_FILE::CDirectry(QStringLiteral("missing")).Copy(QStringLiteral("x")));

    InitStoragePath(QStringLiteral("/srv/签到照片/"));
    EXPECT_EQ(GetStoragePath(), QStringLiteral("/srv/签到照片/"));
}

TEST_F(SuiteFixture, DisplayProgramsAreStartedAndFedTheirFolder)
{
    install(QStringLiteral("Sorvane"));
    ShowPictureBy3D(QStringLiteral("/srv/签到照片/Storage/2026-3-7/WithTemplate"), 0);
    halvex::DisplayLauncher::instance().drain();
    // The log holds the start without arguments, then the folder frame with the call's second
    // argument, 0, between bars.
    EXPECT_EQ(received(),
              QStringLiteral("started \n|0|/srv/签到照片/Storage/2026-3-7/WithTemplate\n"));
    EXPECT_EQ(FindProcess(QStringLiteral("Sorvane.exe")), 1);

    // A running wall gets the next folder and is raised; no second copy is started.
    ShowPictureBy3D(QStringLiteral("3Dtemplate"), 0);
    ShowPictureBy3D(QString(), 0);
    halvex::DisplayLauncher::instance().drain();
    // Only the two calls made while the wall runs raise it; the first start logged no activate
    // line.
    EXPECT_TRUE(waitFor([&] { return received().count(QStringLiteral("activate")) == 2; }));
    EXPECT_EQ(received().count(QStringLiteral("started")), 1);
    EXPECT_TRUE(received().contains(QStringLiteral("|0|3Dtemplate\n")));
    EXPECT_EQ(platform::findProcesses(QStringLiteral("Sorvane")).size(), 1);
}

TEST_F(SuiteFixture, ZephaneGetsItsSwitchAndMissingProgramsAreSkipped)
{
    install(QStringLiteral("Zephane"));
    ShowLeafByZephane(QStringLiteral("-PhotoWall"));
    BeginDunmere(QString()); // not installed: nothing happens
    halvex::DisplayLauncher::instance().drain();
    EXPECT_TRUE(waitFor([&] { return received() == QStringLiteral("started -PhotoWall\n"); }))
        << received().toStdString();
    EXPECT_EQ(FindProcess(QStringLiteral("Dunmere.exe")), 0);
}

TEST_F(SuiteFixture, LauncherStopsPromptlyWhileWaitingForAWindow)
{
    // A program that never opens its window: the launcher waits for it, and stop ends the wait.
    ASSERT_TRUE(writeFile(suite.filePath(QStringLiteral("Dunmere")),
                          "#!/bin/sh\ntouch started\nsleep 2\n"));
    QFile::setPermissions(suite.filePath(QStringLiteral("Dunmere")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
    BeginDunmere(QStringLiteral("/srv/x"));
    // The script touches the file in its working folder, so this also shows that it runs in the
    // suite folder. Waiting for it makes sure stop() meets a launcher whose program is already
    // running.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(suite.filePath(QStringLiteral("started"))); }));
    QElapsedTimer t;
    t.start();
    halvex::DisplayLauncher::instance().stop();
    // Without the stop the launcher would wait out its whole window time.
    EXPECT_LT(t.elapsed(), halvex::DisplayLauncher::kWindowWaitMs / 10);
}

TEST(Tstring, NarrowWideAndFormatting)
{
    tstring s(" 签到 ");
    EXPECT_EQ(s.Trim(), QStringLiteral("签到"));
    // The blanks are gone here too, so Trim() changes the string itself besides returning it.
    EXPECT_EQ(s.ToMultiByte(), std::string("签到"));
    EXPECT_EQ(tstring(L"abc").Find(QStringLiteral("c")), 2);
    EXPECT_EQ(tstring().Format("%d×%d", 1536, 864), QStringLiteral("1536×864"));
}
