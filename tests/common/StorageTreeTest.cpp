/*
 * Fixes the file and folder names of the picture store by comparing them with literal paths. The
 * names are built from dates and times, the folders from a root, and the root from a stored path
 * and a folder name.
 */
#include "StorageTree.h"
#include "Paths.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace storage;

TEST(StorageTree, NamesHaveNoZeroPadding)
{
    const QDateTime t(QDate(2026, 3, 7), QTime(14, 5, 7));
    EXPECT_EQ(dayName(t.date()), QStringLiteral("2026-3-7"));
    EXPECT_EQ(dayName(QDate(2026, 12, 31)), QStringLiteral("2026-12-31"));
    EXPECT_EQ(timeName(t.time()), QStringLiteral("14-5-7"));
    EXPECT_EQ(timeName(QTime(0, 0, 0)), QStringLiteral("0-0-0"));
    EXPECT_EQ(uploadName(QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7))),
              QStringLiteral("3-9-14-5-7.jpg"));
    // Unlike the names above, this path pads month, day and time to two digits.
    EXPECT_EQ(snapshotRelativePath(t), QStringLiteral("2026-03-07/14-05-07.jpg"));
}

TEST(StorageTree, DayAndSubFolders)
{
    const QString root = QStringLiteral("/srv/签到照片/");
    const QDate day(2026, 3, 7);
    EXPECT_EQ(dayFolder(root, day, false), QStringLiteral("/srv/签到照片/Storage/2026-3-7"));
    // With true the day level is left out, and subFolder then appends its name directly.
    EXPECT_EQ(dayFolder(root, day, true), QStringLiteral("/srv/签到照片/Storage"));
    EXPECT_EQ(subFolder(dayFolder(root, day, true), kWithTemplate),
              QStringLiteral("/srv/签到照片/Storage/WithTemplate"));
    EXPECT_EQ(lotteryFolder(root, day, QStringLiteral("一等奖")),
              QStringLiteral("/srv/签到照片/lottery/2026-3-7/一等奖"));
}

TEST(StorageTree, RootFromStoredOrChosenFolder)
{
    // Set before the table runs, because the relative path in its last row is resolved against
    // this folder.
    platform::setSuiteDir(QStringLiteral("/opt/suite"));
    const QString name = QStringLiteral("签到照片");
    // Blank input gives an empty root. Otherwise backslashes become slashes, the name is appended
    // unless the path already contains it, and the result ends in one slash.
    struct Case {
        const char* lastPath;
        const char* root;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"/srv/pics", "/srv/pics/签到照片/"},
        {"/srv/pics/", "/srv/pics/签到照片/"},
        {"/srv/签到照片/", "/srv/签到照片/"},
        {"/srv/签到照片", "/srv/签到照片/"},
        {"/mnt/签到照片/2026", "/mnt/签到照片/2026/"}, // named anywhere: no second copy
        {"D:\\pics", "D:/pics/签到照片/"},
        {"\\srv\\pics\\", "/srv/pics/签到照片/"},
        {"Data/签到照片/", "/opt/suite/Data/签到照片/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rootFromLastPath(QString::fromUtf8(c.lastPath), name), QString::fromUtf8(c.root))
            << c.lastPath;
}
