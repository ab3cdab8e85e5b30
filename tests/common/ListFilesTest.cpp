// The recursive folder lister shared by the print wall and the two-camera program.
#include "ListFilesRecursive.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// ASSERT_TRUE leaves only this helper when the write fails; the calling test goes on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(testsupport::writeFile(path, "x"));
}

} // namespace

TEST(ListFilesRecursive, WalksInNameOrderKeepingPicturesAtTheFront)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    for (const char* f : {"b.jpg", "a.PNG", "c.Jpg", "notes.txt", "noext", "sub/z.png",
                          "sub/deeper/y.jpg", ".hidden/h.jpg", "x.jpeg", "Zed/w.png"})
        touch(d + u'/' + QLatin1String(f));

    QStringList pictures;
    // Extensions match in either case, so a.PNG and c.Jpg count, while x.jpeg, notes.txt, noext
    // and the hidden folder's h.jpg stay out.
    ListFilesRecursive(d, pictures, ListKeep::Pictures);
    // Met in name order ("Zed" sorts before lower case), each put at the front.
    const QStringList met = {d + "/Zed/w.png",        d + "/a.PNG",    d + "/b.jpg", d + "/c.Jpg",
                             d + "/sub/deeper/y.jpg", d + "/sub/z.png"};
    // The last picture met, sub/z.png, ends up first, so the expected list is the walk reversed.
    QStringList expected(met.rbegin(), met.rend());
    EXPECT_EQ(pictures, expected);

    QStringList all{QStringLiteral("kept")};
    // AllFiles appends behind what the list already holds, and a trailing slash on the folder must
    // not double the separator in the paths.
    ListFilesRecursive(d + u'/', all, ListKeep::AllFiles);
    EXPECT_EQ(all, QStringList({"kept", d + "/Zed/w.png", d + "/a.PNG", d + "/b.jpg", d + "/c.Jpg",
                                d + "/noext", d + "/notes.txt", d + "/sub/deeper/y.jpg",
                                d + "/sub/z.png", d + "/x.jpeg"}));
}

TEST(ListFilesRecursive, MissingFolderAndLinkLoopsEndQuietly)
{
    QTemporaryDir dir;
    QStringList list;
    ListFilesRecursive(dir.filePath(QStringLiteral("none")), list);
    EXPECT_TRUE(list.isEmpty());

    touch(dir.filePath(QStringLiteral("loop/p.jpg")));
    // The link points back at the folder that holds it; following it would list p.jpg again under
    // loop/again, and so on without end.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("loop")),
                            dir.filePath(QStringLiteral("loop/again"))));
    ListFilesRecursive(dir.path(), list);
    EXPECT_EQ(list, QStringList{dir.filePath(QStringLiteral("loop/p.jpg"))});
}
