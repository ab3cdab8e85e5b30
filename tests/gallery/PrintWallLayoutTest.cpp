// The print wall's grid geometry and paging, as plain values.
#include "PrintWallLayout.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Empty when from is greater than to; range(10, 12) holds 10, 11 and 12.
std::vector<int> range(int from, int to) // inclusive
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

// The first list is taken by value, so the caller's own list stays as it was.
std::vector<int> concat(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Counts the pictures one at a time, as they reach a wall, so the paging passes through every
// smaller total on its way to the one wanted.
PrintWallPaging counted(int pageSize, int pictures)
{
    PrintWallPaging paging(pageSize);
    for (int i = 0; i < pictures; ++i)
        paging.Count();
    return paging;
}

} // namespace

// List indexes shown per slot; index 0 is the newest picture.
TEST(PrintWallPaging, PagesShowTheListEntriesOfTheExamples)
{
    struct Case {
        const char* name;
        int columns, rows, pictures, pageStart;
        int lastPageStart;
        std::vector<int> shown;
    };
    // The last page starts at pictures / pageSize * pageSize, so 23 pictures at ten a page give
    // 20. After page 0, the first pictures % pageSize slots show the page's own entries and the
    // other slots show entries one page lower. On page 10 of 23 that is 10 to 12 in three slots,
    // then 13 - 10 = 3 up to 9. A remainder of 0 makes page 10 of 10 repeat page 0.
    const std::vector<Case> cases = {
        {"7 of 10: all on page 0", 5, 2, 7, 0, 0, range(0, 6)},
        {"10 of 10: page 0", 5, 2, 10, 0, 10, range(0, 9)},
        {"10 of 10: page 10 repeats page 0", 5, 2, 10, 10, 10, range(0, 9)},
        {"23: page 0", 5, 2, 23, 0, 20, range(0, 9)},
        {"23: page 10", 5, 2, 23, 10, 20, concat(range(10, 12), range(3, 9))},
        {"23: page 20", 5, 2, 23, 20, 20, concat(range(20, 22), range(13, 19))},
        {"30 of 12: page 12", 4, 3, 30, 12, 24, concat(range(12, 17), range(6, 11))},
        {"30 of 12: page 24", 4, 3, 30, 24, 24, concat(range(24, 29), range(18, 23))},
        {"empty wall", 4, 3, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        const PrintWallPaging paging = counted(c.columns * c.rows, c.pictures);
        EXPECT_EQ(paging.LastPageStart(), c.lastPageStart) << c.name;
        EXPECT_EQ(paging.PageEntries(c.pageStart, c.pictures), c.shown) << c.name;
    }
}

TEST(PrintWallPaging, ButtonsStopAtTheFirstAndLastPage)
{
    struct Case {
        int pageSize, pictures, from, next, previous;
    };
    // Both buttons stop at the ends and do not wrap round: with 30 pictures at twelve a page, next
    // on page 24 stays at 24 and previous goes to 12.
    const std::vector<Case> cases = {
        {10, 7, 0, 0, 0},   // one page: next does nothing
        {10, 10, 0, 10, 0}, // a full page makes a second
        {10, 23, 10, 20, 0}, {10, 23, 20, 20, 10}, {12, 30, 24, 24, 12},
    };
    for (const Case& c : cases) {
        const PrintWallPaging paging = counted(c.pageSize, c.pictures);
        EXPECT_EQ(paging.Next(c.from), c.next) << c.pictures << " from " << c.from;
        EXPECT_EQ(paging.Previous(c.from), c.previous) << c.pictures << " from " << c.from;
    }
}

// Entry numbers count the order pictures were put in (0 = first); list index = N - 1 - number.
TEST(PrintWallPaging, AShownPageKeepsItsPicturesWhenOneArrives)
{
    // List indexes shift with each arrival because the newest picture is index 0, whereas entry
    // numbers stay with their pictures. With 23 pictures, index 20 is entry 23 - 1 - 20 = 2. A set
    // is used because the slot order does change.
    auto numbers = [](const PrintWallPaging& paging, int pageStart) {
        std::set<int> shown;
        const int n = paging.Counted();
        for (int idx : paging.PageEntries(pageStart, n))
            shown.insert(n - 1 - idx);
        return shown;
    };
    PrintWallPaging paging = counted(10, 23);
    const std::set<int> before = numbers(paging, 20);
    EXPECT_EQ(before, std::set<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // From 24 to 29 the remainder grows from 4 to 9: each new picture gives page 20 one more slot
    // of its own and takes one from the borrowed entries. At 24 the indexes are 20 to 23 and 14 to
    // 19, which are still entries 0 to 9.
    for (int more = 24; more <= 29; ++more) {
        paging.Count();
        EXPECT_EQ(numbers(paging, 20), before) << more << " pictures";
    }
    paging.Count(); // 30: every page from 10 on moves by one block
    EXPECT_EQ(numbers(paging, 20), std::set<int>({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(paging.LastPageStart(), 30);
}

TEST(PrintWallLayout, GridFallsBackToTheAreaBelowTheTopBar)
{
    const QSize client(1920, 1080);
    const QRect fallback(0, 100, 1920, 980);
    struct Case {
        const char* name;
        int left, top, right, bottom;
        QRect expected;
    };
    // Right and bottom are edges, not last pixels: 1920 and 1080 are accepted, 1921 and 1081 are
    // not, and a width is right - left, here 1910 - 10 = 1900. One bad edge discards all four, so
    // a valid left of 10 does not survive a top inside the bar.
    const std::vector<Case> cases = {
        {"inside", 10, 120, 1910, 1070, QRect(10, 120, 1900, 950)},
        {"whole area", 0, 100, 1920, 1080, fallback},
        {"top in the bar", 10, 50, 1910, 1070, fallback},
        {"left outside", -1, 120, 1910, 1070, fallback},
        {"right outside", 0, 120, 1921, 1070, fallback},
        {"bottom outside", 0, 120, 1900, 1081, fallback},
        {"missing keys", 0, 0, 0, 0, fallback},
        {"right before left", 900, 120, 100, 1070, fallback},
        {"bottom above top", 0, 900, 1900, 300, fallback},
    };
    for (const Case& c : cases) {
        PrintWallLayout::Settings s;
        s.left = c.left, s.top = c.top, s.right = c.right, s.bottom = c.bottom;
        s.columns = 4, s.rows = 3;
        EXPECT_EQ(PrintWallLayout::GridRect(s, client), c.expected) << c.name;
    }
}

TEST(PrintWallLayout, FirstCellAndGridOfAtLeastOneColumnAndRow)
{
    struct Case {
        int columns, rows;
        QRect firstCell;
        int pageSize;
    };
    // Cell sides are whole numbers, rounded down: 980 / 3 gives 326, which leaves two pixels
    // unused at the bottom. A column or row count below 1 is taken as 1 for the cell and the page
    // size alike, which avoids a division by zero and an empty page.
    const std::vector<Case> cases = {
        {4, 3, QRect(0, 100, 480, 326), 12},   {5, 2, QRect(0, 100, 384, 490), 10},
        {0, 3, QRect(0, 100, 1920, 326), 3}, // missing col_num
        {4, 0, QRect(0, 100, 480, 980), 4},  // missing row_num
        {-2, -1, QRect(0, 100, 1920, 980), 1},
    };
    for (const Case& c : cases) {
        PrintWallLayout::Settings s{0, 100, 1920, 1080, c.columns, c.rows, 10, 10};
        const PrintWallLayout layout(s, QSize(1920, 1080));
        EXPECT_EQ(layout.FirstCell(), c.firstCell) << c.columns << "x" << c.rows;
        EXPECT_EQ(layout.PageSize(), c.pageSize) << c.columns << "x" << c.rows;
    }
}

TEST(PrintWallLayout, MarginsFitTheFirstPictureIntoTheInsetCell)
{
    struct Case {
        const char* name;
        QSize first;
        QPoint margins;
        QSize thumbnail;
    };
    // Cell 480 x 326, box 460 x 306.
    const std::vector<Case> cases = {
        {"4:3 limited by height", QSize(800, 600), QPoint(36, 10), QSize(408, 306)},
        {"3:4 narrow", QSize(600, 800), QPoint(125, 10), QSize(230, 306)},
        {"wide limited by width", QSize(4600, 1000), QPoint(10, 113), QSize(460, 100)},
        {"unreadable: the inset box", QSize(), QPoint(10, 10), QSize(460, 306)},
    };
    for (const Case& c : cases) {
        PrintWallLayout layout({0, 100, 1920, 1080, 4, 3, 10, 10}, QSize(1920, 1080));
        layout.ComputeCellScale(c.first);
        EXPECT_EQ(layout.Margins(), c.margins) << c.name;
        EXPECT_EQ(layout.ThumbnailSize(), c.thumbnail) << c.name;
    }
}

TEST(PrintWallLayout, SlotsGoRowByRowInsideTheirCells)
{
    PrintWallLayout layout({0, 100, 1920, 1080, 4, 3, 10, 10}, QSize(1920, 1080));
    // The margins come from this call, so it has to precede SlotRect(); a 4:3 picture gives 36 and
    // 10.
    layout.ComputeCellScale(QSize(800, 600));
    EXPECT_EQ(layout.SlotRect(0), QRect(36, 110, 408, 306));
    EXPECT_EQ(layout.SlotRect(3), QRect(3 * 480 + 36, 110, 408, 306));
    // Slot 5 is column 5 % 4 = 1 and row 5 / 4 = 1, so it starts at x = 480 + 36 = 516 and y = 100
    // + 326 + 10 = 436.
    EXPECT_EQ(layout.SlotRect(5), QRect(480 + 36, 100 + 326 + 10, 408, 306));
    EXPECT_EQ(layout.SlotRect(11), QRect(3 * 480 + 36, 100 + 2 * 326 + 10, 408, 306));
}
