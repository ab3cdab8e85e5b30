/*
 * Checks reading and writing of INI files by comparing both the values returned and the exact
 * bytes on disk. Most tests write a file into a fresh temporary folder, open an IniFile on it,
 * call it and read the file back. The byte comparisons matter because a write has to leave
 * unrelated lines, blank lines and line ends as they were. One test lets a second process change
 * the file while an IniFile is in use.
 */
#include "Ini.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

using platform::IniFile;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The order of the members matters, since path is initialised from dir. The folder is new for each
// test and is deleted with the fixture; config.ini does not exist until a test writes it.
struct IniFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("config.ini"));
};

// The encoder adds no byte order mark by default, so the mark is put in front by hand.
QByteArray utf16(const QString& text, bool bigEndian)
{
    QStringEncoder enc(bigEndian ? QStringEncoder::Utf16BE : QStringEncoder::Utf16LE);
    return (bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE")) + QByteArray(enc(text));
}

} // namespace

TEST_F(IniFixture, ReadsNamesWithoutCaseOrSurroundingBlanks)
{
    ASSERT_TRUE(writeFile(path, "[ Connect ]\ntime =12\n  WAY=2\n[config]\nsaveonefolder = 1 \n"));
    const IniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        int expected;
    } cases[] = {
        {"connect", "time", 12}, {"connect", "time ", 12},       {"CONNECT", " Time", 12},
        {"connect", "way", 2},   {"config", "SaveOneFolder", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readInt(QString::fromLatin1(c.section), QString::fromLatin1(c.key)),
                  c.expected)
            << c.section << "/" << c.key;
    EXPECT_EQ(ini.readString(u"config", u"saveonefolder"), QStringLiteral("1"));
}

TEST_F(IniFixture, MissingKeysReadTheirDefault)
{
    ASSERT_TRUE(writeFile(path, "[config]\na=1\n"));
    const IniFile ini(path);
    EXPECT_EQ(ini.readInt(u"config", u"missing"), 0);
    EXPECT_EQ(ini.readInt(u"config", u"autoshow3d", 1), 1);
    EXPECT_EQ(ini.readInt(u"nosection", u"a", 7), 7);
    EXPECT_EQ(ini.readString(u"config", u"missing"), QString());
    EXPECT_EQ(ini.readString(u"config", u"missing", QStringLiteral("806")), QStringLiteral("806"));
    // A file that does not exist reads like an empty one: defaults for values and no keys.
    const IniFile absent(dir.filePath(QStringLiteral("absent.ini")));
    EXPECT_EQ(absent.readInt(u"config", u"a", 5), 5);
    EXPECT_TRUE(absent.keys(u"config").isEmpty());
}

TEST(IniParse, IntegersAreSignedDecimalClampedToInt)
{
    // Reading stops at the first character that is not a digit, so "12abc" gives 12 and "0x10"
    // gives 0. Values out of range stop at the nearest limit: 2147483648 becomes 2147483647. The
    // lower limit is written as a subtraction because 2147483648 does not fit an int, and the
    // minus sign would be applied only afterwards.
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+3", 3},
        {" 15 ", 15},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"0x10", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IniFile::parseInt(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST_F(IniFixture, ReadsEveryEncodingAndLineEnd)
{
    // The value ends in a backslash right before the line end, so a backslash must be read as
    // plain text and neither escape anything nor join lines.
    const QString text =
        QStringLiteral("[STORAGEPATH]\r\nLastPath=D:\\图片\\签到照片\\\r\n[config]\r\nx=3\r\n");
    const QString expected = QStringLiteral("D:\\图片\\签到照片\\");
    const QByteArray variants[] = {text.toUtf8(), QByteArray("\xEF\xBB\xBF") + text.toUtf8(),
                                   utf16(text, false), utf16(text, true)};
    for (const QByteArray& bytes : variants) {
        ASSERT_TRUE(writeFile(path, bytes));
        const IniFile ini(path);
        EXPECT_EQ(ini.readString(u"STORAGEPATH", u"LastPath"), expected);
        EXPECT_EQ(ini.readInt(u"config", u"x"), 3);
    }
}

TEST_F(IniFixture, MalformedLinesAreSkippedAndKeptOnWrite)
{
    const QByteArray original =
        "orphan=1\n; a comment\n[broken\n[config]\nno equals sign\n=novalue\n"
        "control=1\n\x01\x02 binary\n";
    ASSERT_TRUE(writeFile(path, original));
    IniFile ini(path);
    EXPECT_EQ(ini.readInt(u"config", u"control"), 1);
    EXPECT_EQ(ini.keys(u"config"), QStringList{QStringLiteral("control")});
    EXPECT_EQ(ini.sections(), QStringList{QStringLiteral("config")});

    ASSERT_TRUE(ini.writeInt(u"config", u"control", 0));
    // Only the one value may differ. The comment, the broken header and the binary line must come
    // back byte for byte.
    QByteArray expected = original;
    expected.replace("control=1", "control=0");
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(IniFixture, WritesReplaceAddAndRemoveEntries)
{
    ASSERT_TRUE(writeFile(path, "[connect]\nway=0\n\n[config]\nshowstart=1\n"));
    IniFile ini(path);
    // The new entry goes after the last one of its section and before the blank line, with its
    // name trimmed to "time". The next write finds "way" without regard to case and keeps the
    // spelling in the file.
    ASSERT_TRUE(ini.writeInt(u"Connect", u"time ", 12)); // new key, existing section
    ASSERT_TRUE(ini.writeString(u"connect", u"WAY", QStringLiteral("2")));
    ASSERT_TRUE(ini.writeString(u"STORAGEPATH", u"LastPath", QStringLiteral("/srv/签到照片/")));
    // Removing the last key leaves the empty [config] header in place.
    ASSERT_TRUE(ini.removeKey(u"config", u"showstart"));
    EXPECT_EQ(readFile(path), QStringLiteral("[connect]\nway=2\ntime=12\n\n[config]\n\n"
                                             "[STORAGEPATH]\nLastPath=/srv/签到照片/\n")
                                  .toUtf8());
    EXPECT_EQ(ini.readInt(u"connect", u"time"), 12);
}

TEST_F(IniFixture, WriteIsAtomicPrivateAndKeepsLineEnds)
{
    ASSERT_TRUE(writeFile(path, "[a]\r\nx=1\r\n"));
    // The file starts out readable by group and others, so the check below shows that a write
    // narrows the access to the owner.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther | QFileDevice::ReadGroup);
    IniFile ini(path);
    ASSERT_TRUE(ini.writeInt(u"a", u"y", 2));
    // The added line takes the CRLF that the file already uses.
    EXPECT_EQ(readFile(path), QByteArray("[a]\r\nx=1\r\ny=2\r\n"));
    EXPECT_EQ(QFileInfo(path).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Nothing else is left in the folder (no temporary file).
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.ini"});
}

TEST_F(IniFixture, Utf16FileIsRewrittenAsUtf8)
{
    ASSERT_TRUE(writeFile(path, utf16(QStringLiteral("[config]\r\nname=签到\r\n"), false)));
    IniFile ini(path);
    // The whole file changes encoding with this one write, and no byte order mark is put at its
    // start.
    ASSERT_TRUE(ini.writeInt(u"config", u"n", 1));
    EXPECT_EQ(readFile(path), QStringLiteral("[config]\r\nname=签到\r\nn=1\r\n").toUtf8());
}

TEST_F(IniFixture, ValuesCannotAddLinesOrSections)
{
    ASSERT_TRUE(writeFile(path, "[config]\n"));
    IniFile ini(path);
    // Written as it stands, this value would add a section and a LastPath entry. It has to end up
    // on a single line, so that the file still has one section and one key.
    ASSERT_TRUE(ini.writeString(u"config", u"lastip",
                                QStringLiteral("1.2.3.4\n[STORAGEPATH]\nLastPath=/")));
    EXPECT_EQ(ini.sections(), QStringList{QStringLiteral("config")});
    EXPECT_EQ(ini.keys(u"config"), QStringList{QStringLiteral("lastip")});
    // A "=" in the key would move the point where the line is split, and a "]" would end the
    // header early, so such names are refused, not altered.
    EXPECT_FALSE(ini.writeString(u"config", u"a=b", QStringLiteral("1")));
    EXPECT_FALSE(ini.writeString(u"x]", u"a", QStringLiteral("1")));
}

TEST_F(IniFixture, FailedWriteLeavesTheFileAsItWas)
{
    ASSERT_TRUE(writeFile(path, "[a]\nx=1\n"));
    // The parent folders are missing, and the write must report failure instead of creating them.
    IniFile ini(dir.filePath(QStringLiteral("no/such/folder/config.ini")));
    EXPECT_FALSE(ini.writeInt(u"a", u"x", 2));
    EXPECT_EQ(readFile(path), QByteArray("[a]\nx=1\n"));
}

TEST_F(IniFixture, ReadSeesAnotherProcessWriteAtOnce)
{
    ASSERT_TRUE(writeFile(path, "[connect]\nway=0\n"));
    // The same object serves all the reads, so it must notice the change by itself. The file keeps
    // its length throughout, as each value has one digit, so the size alone would not reveal a
    // change.
    const IniFile ini(path);
    EXPECT_EQ(ini.readInt(u"connect", u"way"), 0);
    for (int value : {1, 2, 0, 2}) {
        // Waits for the helper process to end and gives its exit code, so the write is complete
        // before the next read.
        const int rc =
            QProcess::execute(QStringLiteral(PLATFORM_PEER),
                              {"ini-write", path, "connect", "way", QString::number(value)});
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(ini.readInt(u"connect", u"way"), value);
    }
}

TEST_F(IniFixture, SectionIsReplacedWholeInOneWrite)
{
    // The comment inside the section is replaced along with the old entry, while the blank line
    // before [Other] stays.
    ASSERT_TRUE(writeFile(path, "[CheatInfo]\r\nold.jpg=a\r\n; note\r\n\r\n[Other]\r\nx=1\r\n"));
    IniFile ini(path);
    EXPECT_EQ(ini.entries(u"cheatinfo"), (QList<std::pair<QString, QString>>{
                                             {QStringLiteral("old.jpg"), QStringLiteral("a")}}));
    // The line break in the second value is stored as a blank, giving "b c".
    ASSERT_TRUE(
        ini.replaceSection(u"CheatInfo", {{QStringLiteral("9-0-1.jpg"), QStringLiteral("一等奖")},
                                          {QStringLiteral("9-0-2.jpg"), QStringLiteral("b\nc")}}));
    EXPECT_EQ(readFile(path), QStringLiteral("[CheatInfo]\r\n9-0-1.jpg=一等奖\r\n9-0-2.jpg=b c\r\n"
                                             "\r\n[Other]\r\nx=1\r\n")
                                  .toUtf8());
    // An empty list clears the entries but keeps the header.
    ASSERT_TRUE(ini.replaceSection(u"CheatInfo", {}));
    EXPECT_EQ(readFile(path), QByteArray("[CheatInfo]\r\n\r\n[Other]\r\nx=1\r\n"));

    // A key the file cannot give back as written refuses the whole write.
    const QByteArray before = readFile(path);
    // Each of these would read back differently: "a=b" as key "a", "[a" as a header, ";a" and "#a"
    // as comments, and outer blanks would be trimmed away.
    for (const char* key : {"", "a=b", " a", "a ", "[a", ";a", "#a", "a\nb"}) {
        EXPECT_FALSE(IniFile::isStorableKey(QString::fromLatin1(key))) << key;
        EXPECT_FALSE(
            ini.replaceSection(u"CheatInfo", {{QString::fromLatin1(key), QStringLiteral("1")}}));
    }
    EXPECT_EQ(readFile(path), before);

    // Replacing a section in a file that does not exist creates the file, with plain LF as there
    // is no line end to follow.
    const QString fresh = dir.filePath(QStringLiteral("SetInfo.ini"));
    ASSERT_TRUE(IniFile(fresh).replaceSection(u"CheatInfo", {}));
    EXPECT_EQ(readFile(fresh), QByteArray("[CheatInfo]\n"));
}
