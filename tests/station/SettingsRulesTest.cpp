// The settings pages' rules without their widgets: the resolution table, where the add-photos
// dialog starts, the typed values, and the predetermined winners' file.
#include "Paths.h"
#include "PresetWinners.h"
#include "SettingsPageRules.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace settings_page;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Runs the settings rules as plain calls, mostly by passing a table of inputs and expected results
// through one function per test. The tests for resolutions, folders, typed values, addresses and
// radios touch no disk. The winners' tests share the level names below, where a level is the
// 1-based place in the list, so 3 stands for 三等奖. Those that use the ini file work in a temporary
// suite folder and compare the records read back, the raw bytes on disk, or both.
const QStringList kLevels = {"一等奖", "二等奖", "三等奖", "四等奖",
                             "五等奖", "六等奖", "幸运奖", "纪念奖"};

} // namespace

// The index is also the position in Resolutions(), so the order of that table matters: 1920 sits
// at 5 and 1600 at 6, which is not sorted by width.
TEST(SettingsRules, ResolutionTableBothWays)
{
    const struct {
        int width;
        int index;
        const char* item;
        QSize size;
    } cases[] = {
        {320, 0, "320*240", {320, 240}},      {640, 1, "640*480", {640, 480}},
        {800, 2, "800*600", {800, 600}},      {1024, 3, "1024*768", {1024, 768}},
        {1280, 4, "1280*720", {1280, 720}},   {1920, 5, "1920*1080", {1920, 1080}},
        {1600, 6, "1600*1200", {1600, 1200}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolutionIndexForWidth(c.width), c.index) << c.width;
        EXPECT_STREQ(Resolutions()[size_t(c.index)].item, c.item);
        EXPECT_EQ(Resolutions()[size_t(c.index)].size, c.size) << c.item;
    }
    // A width outside the table falls back to index 1, 640*480. 720 and 1080 occur in the table
    // only as heights, so a lookup that also matched heights would fail here, as would one that
    // dropped the sign of -640.
    for (int other : {0, 1, 720, 1080, -640})
        EXPECT_EQ(ResolutionIndexForWidth(other), 1) << other;
}

TEST(SettingsRules, AddPhotosDialogStartsInTheDaysPictures)
{
    // Month and day have one digit each, so zero padding would show: the folder is 2026-3-7, not
    // 2026-03-07.
    const QDate day(2026, 3, 7);
    // Doubled slashes collapse inside a path, but the leading pair of a network share has to
    // survive. With oneFolder set, the day's folder is left out.
    const struct {
        QString root;
        bool oneFolder;
        QString folder;
    } cases[] = {
        {"/srv/签到照片/", false, "/srv/签到照片/Storage/2026-3-7/WithTemplate"},
        {"/srv//签到照片//", false, "/srv/签到照片/Storage/2026-3-7/WithTemplate"},
        {"/srv/签到照片/", true, "/srv/签到照片/Storage/WithTemplate"},
        {"//host/share/签到照片/", false, "//host/share/签到照片/Storage/2026-3-7/WithTemplate"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddPhotosFolder(c.root, day, c.oneFolder), c.folder) << c.root;
}

TEST(SettingsRules, TypedValues)
{
    // Each text goes through two parsers. DwellTime wants a whole number from 4 to 30 and gives
    // nullopt otherwise. ZoomPercent reads the leading digits, so "1x" gives 1 and "x15" gives 0,
    // caps a huge number at 1000000000, and leaves the range to a separate check.
    const struct {
        const char* text;
        std::optional<int> dwell;
        int zoom;
    } cases[] = {
        {"", std::nullopt, 0},
        {"3", std::nullopt, 3},
        {"4", 4, 4},
        {"30", 30, 30},
        {"31", std::nullopt, 31},
        {"05", 5, 5},
        {"1x", std::nullopt, 1},
        {"x15", std::nullopt, 0},
        {"99999999999", std::nullopt, 1000000000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DwellTime(QString::fromLatin1(c.text)), c.dwell) << c.text;
        EXPECT_EQ(ZoomPercent(QString::fromLatin1(c.text)), c.zoom) << c.text;
    }
    // The text has 101 characters. Cut after 99 it holds only zeros and gives 0; read whole it
    // would give 15.
    EXPECT_EQ(ZoomPercent(QString(99, u'0') + QStringLiteral("15")), 0) << "only 99 characters";
    // The lower limit differs from the dwell time's: 4 is a valid dwell time but too small as a
    // percentage.
    for (int p : {5, 10, 30})
        EXPECT_TRUE(ZoomPercentInRange(p));
    for (int p : {0, 4, 31})
        EXPECT_FALSE(ZoomPercentInRange(p));
}

TEST(SettingsRules, StoredServerAddress)
{
    using Octets = std::array<int, 4>;
    const struct {
        const char* text;
        std::optional<Octets> octets;
    } cases[] = {
        {"192.168.1.20", Octets{192, 168, 1, 20}},
        {" 10.0.0.9 ", Octets{10, 0, 0, 9}},
        {"0.0.0.0", Octets{0, 0, 0, 0}},
        {"300.1.1.1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"a.b.c.d", std::nullopt},
        {"", std::nullopt},
        {"1.2.3.-4", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DottedAddress(QString::fromLatin1(c.text)), c.octets) << c.text;
    // Checked apart from the table, whose texts are read as Latin-1 and cannot hold this
    // character. A Unicode-wide digit test such as QChar::isDigit would accept it.
    EXPECT_EQ(DottedAddress(QStringLiteral("１.2.3.4")), std::nullopt) << "full-width digit";
}

TEST(SettingsRules, DisplayRadios)
{
    const struct {
        int type;
        int radio;
    } cases[] = {{-1, 1078}, {0, 1078}, {1, 1078}, {2, 1079}, {3, 1081},
                 {4, 1085},  {5, 1096}, {6, 0},    {99, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(DisplayRadioForType(c.type), c.radio) << c.type;
        // Types -1, 0 and 1 share radio 1078, which maps back to 1, so the round trip holds only
        // from type 1 up. Radio 0 means that the type has no button.
        if (c.type >= 1 && c.radio) {
            EXPECT_EQ(DisplayTypeOfRadio(c.radio), c.type);
        }
    }
}

namespace {

// GoogleTest builds a new fixture for each test, so each gets its own folder. SetUp makes it the
// suite folder, where the bare name given to PresetWinnerFile is looked up; path() names the same
// file for raw access.
struct PresetFixture : ::testing::Test {
    QTemporaryDir suite;
    QString path() const { return suite.filePath(QStringLiteral("SetInfo.ini")); }
    void SetUp() override { platform::setSuiteDir(suite.path()); }
};

} // namespace

TEST_F(PresetFixture, LoadKeepsKeyOrderAndSkipsWhatNamesNoLevel)
{
    ASSERT_TRUE(writeFile(path(), "[CheatInfo]\n"
                                  "9-0-7.jpg=三等奖\n"
                                  "9-1-2.jpg=特等奖\n" // no such level
                                  "9-0-1.jpg=一等奖\n"
                                  "9-0-1.JPG=二等奖\n"   // the same ini entry as the one above
                                  "a/9-2-0.jpg=一等奖\n" // not a bare name
                                  "9-3-3.jpg=一等奖 \n"  // blanks around a value are no part of it
                                  "[Other]\nx.jpg=一等奖\n"));
    // Six entries leave three records, in file order and not sorted by level. For the two
    // spellings of 9-0-1 the first one counts, so its level stays 1.
    const std::vector<PresetWinner> expected = {
        {3, "9-0-7.jpg"}, {1, "9-0-1.jpg"}, {1, "9-3-3.jpg"}};
    EXPECT_EQ(PresetWinnerFile(QStringLiteral("SetInfo.ini")).load(kLevels), expected);
    EXPECT_TRUE(PresetWinnerFile(QStringLiteral("SetInfo.ini")).exists());
    EXPECT_FALSE(PresetWinnerFile(QStringLiteral("none.ini")).exists());
    EXPECT_TRUE(PresetWinnerFile(QStringLiteral("none.ini")).load(kLevels).empty());
}

TEST_F(PresetFixture, ListAddsBareNamesOnceAndRefusesWhatTheFileCannotHold)
{
    PresetWinnerList list(kLevels);
    // The rows share one list, so their order matters: 9-0-7.jpg is Listed in the second row only
    // because the first row added it. Folders, either kind of slash and letter case make no
    // difference to that match. Level 9 is refused because kLevels has eight names.
    const struct {
        int level;
        QString path;
        PresetWinnerList::Added result;
    } cases[] = {
        {1, "/srv/签到照片/Storage/2026-3-7/WithTemplate/9-0-7.jpg",
         PresetWinnerList::Added::Added},
        {2, "D:\\pics\\Storage\\2026-3-6\\WithTemplate\\9-0-7.jpg",
         PresetWinnerList::Added::Listed},
        {2, "/other/day/9-0-7.JPG", PresetWinnerList::Added::Listed},
        {8, "/x/10-0-0.jpg", PresetWinnerList::Added::Added},
        {1, "/x/a=b.jpg", PresetWinnerList::Added::Refused},
        {1, "/x/[a].jpg", PresetWinnerList::Added::Refused},
        {1, "/x/a].jpg", PresetWinnerList::Added::Refused},
        {1, "/x/a;b.jpg", PresetWinnerList::Added::Refused},
        {1, "/x/a\nb.jpg", PresetWinnerList::Added::Refused},
        {1, "/x/ a.jpg", PresetWinnerList::Added::Refused},
        {1, "/x/a.jpg ", PresetWinnerList::Added::Refused},
        {1, "/x/#a.jpg", PresetWinnerList::Added::Refused},
        {1, "/x/", PresetWinnerList::Added::Refused},
        {9, "/x/b.jpg", PresetWinnerList::Added::Refused},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.add(c.level, c.path), c.result) << c.path;
    // Listing a name again does not change its level: 9-0-7.jpg keeps 1 although 2 was asked for
    // later.
    const std::vector<PresetWinner> expected = {{1, "9-0-7.jpg"}, {8, "10-0-0.jpg"}};
    EXPECT_EQ(list.records(), expected);

    EXPECT_FALSE(list.remove(QStringLiteral("9-0-7.JPG"))) << "removal is by the exact name";
    EXPECT_TRUE(list.remove(QStringLiteral("9-0-7.jpg")));
    EXPECT_EQ(list.records().size(), 1u);
    list.clear();
    EXPECT_TRUE(list.records().empty());
}

TEST_F(PresetFixture, SaveReplacesTheFileWholeAndReadsBack)
{
    const PresetWinnerFile file(QStringLiteral("SetInfo.ini"));
    // The old entry is there to expose a save that merges: it must be gone afterwards.
    ASSERT_TRUE(writeFile(path(), "[CheatInfo]\nold.jpg=一等奖\n"));
    const std::vector<PresetWinner> records = {{3, "9-0-7.jpg"}, {1, "9-0-1.jpg"}};
    ASSERT_TRUE(file.save(records, kLevels));
    EXPECT_EQ(readFile(path()),
              QStringLiteral("[CheatInfo]\n9-0-7.jpg=三等奖\n9-0-1.jpg=一等奖\n").toUtf8());
    EXPECT_EQ(file.load(kLevels), records);

    // An empty list still writes the section header, so clearing all winners replaces the old
    // entries instead of leaving the file alone.
    ASSERT_TRUE(file.save({}, kLevels));
    EXPECT_EQ(readFile(path()), QByteArray("[CheatInfo]\n"));
    // Nothing else is left beside it.
    EXPECT_EQ(QDir(suite.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("SetInfo.ini")});
}

TEST_F(PresetFixture, FailedSaveKeepsTheOldFile)
{
    const QByteArray old = "[CheatInfo]\nold.jpg=一等奖\n";
    ASSERT_TRUE(writeFile(path(), old));
    std::vector<PresetWinner> many;
    for (int i = 0; i < 100; ++i)
        many.push_back({2, QStringLiteral("9-0-%1.jpg").arg(i)});
    {
        const testsupport::FileSizeLimit full(64); // the disk fills up while writing
        EXPECT_FALSE(PresetWinnerFile(QStringLiteral("SetInfo.ini")).save(many, kLevels));
    }
    // The old bytes must survive whole, so a save may not truncate or overwrite the file before
    // the new content is complete. The folder listing then shows that no half-written file stays
    // behind.
    EXPECT_EQ(readFile(path()), old);
    EXPECT_EQ(QDir(suite.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("SetInfo.ini")});
}
