/*
 * Checks how paths written in Windows style, or in the wrong letter case, are turned into ones
 * that work on a file system that tells cases apart. Each test compares results with fixed
 * expectations, the later two against a temporary folder.
 */
#include "Paths.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace platform;

TEST(Paths, SlashesAndAbsoluteness)
{
    EXPECT_EQ(toSlashes(QStringLiteral("D:\\pics\\签到照片\\")),
              QStringLiteral("D:/pics/签到照片/"));
    struct Case {
        const char* path;
        // A drive needs a letter, a colon and a slash: "3Dtemplate", "1:/x" and ":x" each lack
        // part of that.
        bool absolute;
    } cases[] = {{"/srv/x", true},      {"D:/pics", true}, {"d:\\pics", true}, {"pics/x", false},
                 {"3Dtemplate", false}, {"", false},       {"1:/x", false},    {":x", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isAbsolutePath(toSlashes(QString::fromUtf8(c.path))), c.absolute) << c.path;
}

TEST(Paths, FoldersSpelledInTwoCasesResolveToTheOneOnDisk)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("template/sub"));
    QDir(dir.path()).mkpath(QStringLiteral("3DtemplateBk"));
    QDir(dir.path()).mkpath(QStringLiteral("vedio"));
    const QString base = dir.path();
    // Parts with no match on disk stay as asked. The files named here are never created, and
    // "missing/Template" keeps its capital because "template" exists only at the top.
    struct Case {
        const char* asked;
        const char* found;
    } cases[] = {
        {"Template/1.png", "template/1.png"},  {"template/1.png", "template/1.png"},
        {"TEMPLATE/SUB/", "template/sub/"},    {"3Dtemplatebk", "3DtemplateBk"},
        {"Vedio/clip.mp4", "vedio/clip.mp4"},  {"missing/Template", "missing/Template"},
        {"Template\\x.png", "template/x.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolveCase(base, QString::fromUtf8(c.asked)),
                  base + u'/' + QString::fromUtf8(c.found))
            << c.asked;

    // Sets the folder that suitePath starts from; the test does not set it back.
    setSuiteDir(base);
    EXPECT_EQ(suitePath(QStringLiteral("Template/a.png")),
              base + QStringLiteral("/template/a.png"));
    EXPECT_EQ(suitePath(QStringLiteral("/abs/Template")), QStringLiteral("/abs/Template"));
}

TEST(Paths, ListingsAreSortedAndFilteredWithoutCase)
{
    QTemporaryDir dir;
    for (const char* name : {"b.PNG", "a.png", "c.jpg", "d.txt", "z.Jpg"})
        testsupport::writeFile(dir.filePath(QString::fromLatin1(name)), "x");
    // A folder with a picture's extension shows that the kind of entry decides, not its name.
    QDir(dir.path()).mkdir(QStringLiteral("folder.png"));
    EXPECT_EQ(listFolder(dir.path(), ListWhat::Files),
              (QStringList{"a.png", "b.PNG", "c.jpg", "d.txt", "z.Jpg"}));
    EXPECT_EQ(listFolder(dir.path(), ListWhat::Folders), QStringList{"folder.png"});
    // "png" also finds b.PNG and "jpg" finds z.Jpg, while d.txt and the folder are left out.
    EXPECT_EQ(listFilesWithExtensions(dir.path(), {"png", "jpg"}),
              (QStringList{"a.png", "b.PNG", "c.jpg", "z.Jpg"}));
}
