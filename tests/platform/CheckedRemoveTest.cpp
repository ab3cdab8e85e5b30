// Removing a file only when it is the one examined, reached without following a link.
#include "CheckedRemove.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using End = platform::CheckedRemoval::End;

namespace {

// Compares the whole head, so the result depends on how many bytes the caller asks for. With 4, a
// file holding "ours, all of it" is accepted, and one holding only "ou" is not.
bool isOurs(const QByteArray& head)
{
    return head == "ours";
}

} // namespace

TEST(CheckedRemove, OnlyTheAcceptedRegularFileAtARealPathGoes)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    ASSERT_TRUE(QDir().mkpath(d + "/real"));
    ASSERT_TRUE(QFile::link(d + "/real", d + "/via"));
    ASSERT_TRUE(testsupport::writeFile(d + "/real/ours", "ours, all of it"));
    ASSERT_TRUE(testsupport::writeFile(d + "/real/theirs", "theirs"));
    ASSERT_TRUE(testsupport::writeFile(d + "/real/short", "ou"));
    ASSERT_TRUE(testsupport::writeFile(d + "/real/target", "ours"));
    ASSERT_TRUE(QFile::link(d + "/real/target", d + "/real/link"));
    // Opening a pipe for reading normally blocks until a writer comes, so this entry also shows
    // that the examination does not hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(d + "/real/pipe").constData(), 0600), 0);
    // The row that removes the file has to stay last, because the first row needs real/ours to
    // exist behind the linked folder. A relative folder, a ".." in the folder and a name with a
    // slash all end as Failed, even though they would lead to an acceptable file.
    const struct {
        QString folder;
        QString name;
        End end;
    } rows[] = {
        {d + "/via", "ours", End::Link},
        {d + "/real", "link", End::Link},
        {d + "/real", "theirs", End::Refused},
        {d + "/real", "short", End::Refused},
        {d + "/real", "pipe", End::Refused},
        {d + "/real", "none", End::Missing},
        {d + "/none", "ours", End::Missing},
        {d + "/real/ours", "x", End::Missing},
        {"real", "ours", End::Failed},
        {d + "/real/../real", "ours", End::Failed},
        {d + "/real", "../real/ours", End::Failed},
        {d + "/real", "ours", End::Removed},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE((r.folder + " " + r.name).toStdString());
        EXPECT_EQ(int(platform::removeCheckedFile(r.folder, r.name, 4, isOurs).end), int(r.end));
    }
    // QDir::System is needed to have the pipe listed. Only "ours" is gone, and the link's target
    // is still there.
    EXPECT_EQ(QDir(d + "/real").entryList(QDir::Files | QDir::System, QDir::Name),
              QStringList({"link", "pipe", "short", "target", "theirs"}));
    EXPECT_TRUE(QFileInfo(d + "/real/link").isSymLink());
}

// Another file put at the name while the first was examined stays.
TEST(CheckedRemove, AFileSwappedInWhileExaminedStays)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    ASSERT_TRUE(testsupport::writeFile(d + "/ours", "ours"));
    ASSERT_TRUE(testsupport::writeFile(d + "/other", "the user's"));
    // The check itself makes the swap: it accepts the head, deletes the examined file and renames
    // the other one to its name. The removal must therefore compare the file again after the check
    // returns.
    const platform::CheckedRemoval removal =
        platform::removeCheckedFile(d, "ours", 4, [&](const QByteArray& head) {
            return isOurs(head) && QFile::remove(d + "/ours") &&
                   QFile::rename(d + "/other", d + "/ours");
        });
    EXPECT_EQ(int(removal.end), int(End::Changed));
    EXPECT_EQ(testsupport::readFile(d + "/ours"), QByteArray("the user's"));
}
