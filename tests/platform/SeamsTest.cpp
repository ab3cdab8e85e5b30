#include "Seams.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(MessageBoxLog, RecordsEachBoxAndAnswersFromTheScript)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("boxes.log"));
    auto boxes = makeLoggingMessageBoxes(log, QStringLiteral("no, cancel,bogus"));
    MsgBox ask{nullptr,           QStringLiteral("Tips"), QStringLiteral("是否需要下次继续书写"),
               MsgIcon::Question, MsgButtons::YesNo,      0};
    // Each box takes the next entry of the script, and the blank before "cancel" does not count.
    EXPECT_EQ(boxes->show(ask), MsgAnswer::No);
    MsgBox three{nullptr,       QStringLiteral("提示"),  QStringLiteral("a\tb\nc\\d"),
                 MsgIcon::None, MsgButtons::YesNoCancel, 1};
    EXPECT_EQ(boxes->show(three), MsgAnswer::Cancel);
    // An answer the box has no button for, then an empty script: the default button.
    EXPECT_EQ(boxes->show(three), MsgAnswer::No);
    MsgBox ok{nullptr,          QStringLiteral("Tips"), QStringLiteral("x"),
              MsgIcon::Warning, MsgButtons::Ok,         0};
    EXPECT_EQ(boxes->show(ok), MsgAnswer::Ok);
    // A log line holds caption, text, buttons offered and answer, split by tabs. Tab, line feed
    // and backslash inside a text are escaped, so one box stays one line.
    EXPECT_EQ(QString::fromUtf8(testsupport::readFile(log)),
              QStringLiteral("Tips\t是否需要下次继续书写\tyes,no\tno\n"
                             "提示\ta\\tb\\nc\\\\d\tyes,no,cancel\tcancel\n"
                             "提示\ta\\tb\\nc\\\\d\tyes,no,cancel\tno\n"
                             "Tips\tx\tok\tok\n"));
}

TEST(ForcedMonitors, ParsesScreensLeftToRight)
{
    auto two = makeForcedMonitors(QStringLiteral("1920x1080, 1280X1024"));
    ASSERT_TRUE(two);
    // The second screen starts at x = 1920, where the first ends.
    EXPECT_EQ(two->screens(), (QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}));
    for (const char* bad : {"", "1920", "1920x", "0x100", "axb", "1920x1080,", "999999x1"})
        EXPECT_EQ(makeForcedMonitors(QString::fromLatin1(bad)), nullptr) << bad;
}

TEST(Random15, ClassicSequenceAndDrawRange)
{
    Random15 r;
    r.seed(1);
    // The numbers the Microsoft C runtime's rand() gives after srand(1).
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int e : expected)
        EXPECT_EQ(r.next(), e);
    r.seed(12345);
    for (int i = 0; i < 10000; ++i) {
        const int v = r.draw(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
    }
    EXPECT_EQ(r.draw(0), 0);
}

TEST(SeamsFromEnvironment, FixedClockAndForcedScreens)
{
    testsupport::ScopedEnv clock("SUITE_CLOCK", "2026-03-07T14:05:07");
    testsupport::ScopedEnv screens("SUITE_SCREENS", "1920x1080,1920x1080");
    installSeamsFromEnvironment();
    EXPECT_EQ(seams().clock->now(), QDateTime(QDate(2026, 3, 7), QTime(14, 5, 7)));
    EXPECT_EQ(seams().monitors->screens().size(), 2);
}

TEST(SeamsFromEnvironment, ScriptedFilePicks)
{
    testsupport::ScopedEnv picks("SUITE_FILE_PICKS", "/a/1.jpg|/b/2.jpg,,/c/3.jpg");
    installSeamsFromEnvironment();
    FilePicker& picker = *seams().filePicker;
    // A comma ends one pick and a bar splits the files within it, so the empty middle entry is a
    // pick of no files.
    EXPECT_EQ(picker.pickFiles(nullptr, {}, {}, {}), QStringList({"/a/1.jpg", "/b/2.jpg"}));
    EXPECT_EQ(picker.pickFiles(nullptr, {}, {}, {}), QStringList());
    EXPECT_EQ(picker.pickFiles(nullptr, {}, {}, {}), QStringList{"/c/3.jpg"});
}
