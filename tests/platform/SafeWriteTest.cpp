// The whole-file writer on a disk that fills: the old file stays, nothing is left behind, and
// the log says the system's reason.
#include "SafeWrite.h"

#include "SmallDisk.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

using testsupport::readFile;
using testsupport::writeFile;

TEST(SafeWrite, FullDiskIsLoggedWithTheSystemsReason)
{
    testsupport::SmallTmpfs disk(256);
    const QString path = disk.dir.filePath(QStringLiteral("config.ini"));
    ASSERT_TRUE(writeFile(path, "[a]\nx=1\n"));
    // Without a disk of its own (not root), a file size limit fills the disk instead.
    std::optional<testsupport::FileSizeLimit> limit;
    if (!disk.mounted)
        limit.emplace(50);
    const QString reason = QString::fromLocal8Bit(std::strerror(disk.mounted ? ENOSPC : EFBIG));

    const struct {
        const char* what;
        qsizetype size;
        bool fillFirst;
    } cases[] = {
        // The system takes part of it before it says no.
        {"more than the room left", 1024 * 1024, false},
        {"a full disk", 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fillFirst && disk.mounted)
            disk.fill();
        const QByteArray bytes(c.size, 'x');
        {
            testsupport::LogCapture log;
            EXPECT_FALSE(platform::writeWholeFile(path, bytes));
            EXPECT_EQ(log.text(), QStringLiteral("cannot write %1: %2").arg(path, reason));
        }
        QString told;
        EXPECT_FALSE(platform::writeWholeFile(path, bytes, {}, &told));
        EXPECT_EQ(told, reason);
        EXPECT_EQ(readFile(path), QByteArray("[a]\nx=1\n"));
        QStringList left = QDir(disk.dir.path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(QStringLiteral(".filler"));
        EXPECT_EQ(left, QStringList{QStringLiteral("config.ini")});
    }

    // Room again: the next write succeeds.
    QFile::remove(disk.dir.filePath(QStringLiteral(".filler")));
    limit.reset();
    EXPECT_TRUE(platform::writeWholeFile(path, "[a]\nx=2\n"));
    EXPECT_EQ(readFile(path), QByteArray("[a]\nx=2\n"));
}
