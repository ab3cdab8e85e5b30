// The seat guide: the list file as operators write it, the search, and the dialog a guest
// types into.
#include "SeatGuide.h"
#include "Paths.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using testsupport::writeFile;

namespace {
// Chinese text arrives as the input method's commit.
void type(QWidget* w, const QString& text)
{
    // sendEvent delivers the event before it returns, so a test can check the result of the typing
    // on its next line.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(w, &commit);
}
} // namespace

TEST(SeatList, LinesAsOperatorsWriteThem)
{
    // The byte order mark and the carriage return must not end up in the first name or table.
    // Lines without a comma, a name or a table are dropped, and a last line without a newline
    // still counts. Blanks are trimmed at the ends but kept inside a name.
    const SeatList list = SeatList::Parse("\xEF\xBB\xBF"
                                          "张伟,1号桌\r\n"
                                          "\n"
                                          "  李 娜 ， 2号桌  \n"         // full-width comma, blanks
                                          "Anna Smith,Table 3, window\n" // the first comma splits
                                          "no table here\n"
                                          ",4号桌\n"
                                          "王芳,\n"
                                          "张伟强,5号桌");
    const std::vector<Seat> expected = {{"张伟", "1号桌"},
                                        {"李 娜", "2号桌"},
                                        {"Anna Smith", "Table 3, window"},
                                        {"张伟强", "5号桌"}};
    EXPECT_EQ(list.seats(), expected);

    // The search matches any part of a name and keeps the order of the list, so "张伟" finds the
    // first and the last seat. A blank query finds nothing rather than everything.
    const struct {
        const char* part;
        std::vector<Seat> found;
    } cases[] = {
        {"张伟", {expected[0], expected[3]}},
        {"伟强", {expected[3]}},
        {"李娜", {expected[1]}},   // blanks ignored on both sides
        {"anna s", {expected[2]}}, // case ignored
        {"  ", {}},
        {"", {}},
        {"赵", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.Find(QString::fromUtf8(c.part)), c.found) << c.part;
    // A file that cannot be read gives an empty list, not an error.
    EXPECT_TRUE(SeatList::Load(QStringLiteral("/nonexistent/seats.txt")).seats().empty());
}

TEST(SeatGuide, GuestTypesAPartOfTheNameAndSeesTheTable)
{
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    platform::setSuiteDir(suite.path());
    ASSERT_TRUE(writeFile(suite.filePath(QStringLiteral("Bin/config.ini")),
                          "[Halvex]\nseatlist=Bin\\seats.txt\n"));
    // The setting holds a relative path with a backslash; it must come back resolved against the
    // suite folder with forward slashes.
    EXPECT_EQ(SeatList::ConfiguredPath(), suite.filePath(QStringLiteral("Bin/seats.txt")));

    // No list yet: the guide says so.
    QWidget owner;
    ShowSearchDlg(&owner);
    QDialog* guide = SearchDlg();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->windowTitle(), QStringLiteral("引位"));
    // The widgets are looked up by object name, so renaming one in the dialog breaks this test.
    auto* query = guide->findChild<QLineEdit*>(QStringLiteral("query"));
    auto* found = guide->findChild<QTreeWidget*>(QStringLiteral("found"));
    auto* status = guide->findChild<QLabel*>(QStringLiteral("status"));
    ASSERT_TRUE(query && found && status);
    EXPECT_FALSE(status->text().isEmpty());

    // The list is read afresh at each opening; typing narrows it down.
    ASSERT_TRUE(writeFile(suite.filePath(QStringLiteral("Bin/seats.txt")),
                          "张伟,1号桌\n李娜,2号桌\n张伟强,5号桌\n"));
    ShowSearchDlg(&owner);
    EXPECT_EQ(SearchDlg(), guide) << "one guide, raised again";
    type(query, QStringLiteral("张"));
    // Rows hold the name in column 0 and the table in column 1, in list order.
    ASSERT_EQ(found->topLevelItemCount(), 2);
    EXPECT_EQ(found->topLevelItem(1)->text(1), QStringLiteral("5号桌"));
    // A commit is inserted at the cursor and replaces only selected text, whereas the setText
    // below replaces the whole query.
    type(query, QStringLiteral("伟强"));
    ASSERT_EQ(found->topLevelItemCount(), 1);
    EXPECT_EQ(found->topLevelItem(0)->text(0), QStringLiteral("张伟强"));
    query->setText(QStringLiteral("赵"));
    EXPECT_EQ(found->topLevelItemCount(), 0);
    EXPECT_FALSE(status->text().isEmpty());

    guide->close();
    // The guide may go away only some time after close(), so its pointer is polled until it is
    // null.
    EXPECT_TRUE(testsupport::waitFor([] { return SearchDlg() == nullptr; }));
}
