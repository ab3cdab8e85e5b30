/*
 * Tests how the user marks the part of the picture to save and how dragging that part away
 * triggers the save. SaveZone goes through startSelection, press, release and, if a question is
 * due, answer, which may write the zone to the ini file; loadZone reads it back and fits it to the
 * picture. DragToSave must be armed before a press counts; a move then follows the pointer or
 * starts a slide, which slideTo advances by elapsed time until it ends and disarms. Both work in
 * window pixels against the same picture rectangle.
 */
#include "SaveZone.h"
#include "DragToSave.h"
#include "Ini.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Right and bottom here mean x + width and y + height, as in the ini file; QRect::right() would
// return 899.
const QRect kPicture(100, 50, 800, 600); // window pixels; right 900, bottom 650

// GoogleTest builds a new fixture for each test, so each one gets its own directory, which is
// deleted with its contents afterwards.
struct ZoneFixture : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath("config.ini"); }
};

TEST_F(ZoneFixture, StoredZoneIsReadAndClamped)
{
    // Swapped edges are put in order before clamping: top=100, bottom=0 becomes 0 to 100, and the
    // picture's top edge at 50 leaves 50 to 100, a height of 50. A zone with no area left falls
    // back to the whole picture.
    struct Case {
        const char* ini;
        QRect zone;
    } cases[] = {
        {"", kPicture},
        {"[selectzone]\nleft=200\ntop=100\nright=600\nbottom=400\n", QRect(200, 100, 400, 300)},
        {"[selectzone]\nleft=0\nright=600\ntop=100\nbottom=0\n", QRect(100, 50, 500, 50)},
        {"[selectzone]\nleft=600\nright=200\ntop=400\nbottom=100\n", QRect(200, 100, 400, 300)},
        {"[selectzone]\nleft=300\nright=0\ntop=0\nbottom=0\n", kPicture}, // no top or bottom
        {"[selectzone]\nleft=50\nright=2000\ntop=-20\nbottom=300\n", QRect(100, 50, 800, 250)},
        {"[selectzone]\nleft=1000\nright=1200\ntop=700\nbottom=900\n", kPicture}, // wholly outside
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(path(), c.ini));
        EXPECT_EQ(SaveZone::loadZone(platform::IniFile(path()), kPicture), c.zone) << c.ini;
    }
}

TEST_F(ZoneFixture, SelectionTapsAnswersAndTheStoredOrder)
{
    // A release on the same x or y as the press spans no area and counts as a tap. No stores zeros
    // and ends the selection with the whole picture, while Cancel writes nothing and keeps
    // selecting.
    struct Case {
        const char* what;
        QPoint press, release;
        std::optional<platform::MsgAnswer> answer; // none: no question
        SaveZone::Release expected;
        bool selectingAfter;
        QRect zoneAfter;
        QByteArray ini; // empty: the file is not written
    } cases[] = {
        {"tap", {300, 300}, {300, 300}, {}, SaveZone::Release::Tap, true, kPicture, {}},
        {"zero width", {300, 200}, {300, 400}, {}, SaveZone::Release::Tap, true, kPicture, {}},
        {"zero height", {200, 300}, {400, 300}, {}, SaveZone::Release::Tap, true, kPicture, {}},
        {"release outside",
         {300, 300},
         {950, 400},
         {},
         SaveZone::Release::Ignored,
         true,
         kPicture,
         {}},
        {"yes, dragged up and left",
         {600, 400},
         {200, 100},
         platform::MsgAnswer::Yes,
         SaveZone::Release::Ask,
         false,
         QRect(200, 100, 400, 300),
         "[selectzone]\nleft=200\nright=600\ntop=100\nbottom=400\n"},
        {"no",
         {200, 100},
         {600, 400},
         platform::MsgAnswer::No,
         SaveZone::Release::Ask,
         false,
         kPicture,
         "[selectzone]\nleft=0\nright=0\ntop=0\nbottom=0\n"},
        {"cancel",
         {200, 100},
         {600, 400},
         platform::MsgAnswer::Cancel,
         SaveZone::Release::Ask,
         true,
         kPicture,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case wrote, so an empty result below means that this case left
        // the file unwritten.
        QFile::remove(path());
        platform::IniFile ini(path());
        SaveZone zone(kPicture, kPicture);
        zone.startSelection();
        ASSERT_TRUE(zone.press(c.press));
        EXPECT_EQ(zone.release(c.release), c.expected);
        if (c.answer)
            zone.answer(*c.answer, ini);
        EXPECT_EQ(zone.selecting(), c.selectingAfter);
        EXPECT_EQ(zone.zone(), c.zoneAfter);
        // Compares the whole file, so the key order left, right, top, bottom matters as well as
        // the values.
        EXPECT_EQ(readFile(path()), c.ini);
    }

    // A press outside the picture area or without a selection is not the zone's.
    SaveZone zone(kPicture, kPicture);
    EXPECT_FALSE(zone.press({300, 300}));
    zone.startSelection();
    EXPECT_FALSE(zone.press({50, 300}));
    // The point lies inside the picture, but the press before it was refused, so there is no
    // selection to finish.
    EXPECT_EQ(zone.release({300, 300}), SaveZone::Release::Ignored);

    const platform::MsgBox box = SaveZone::question();
    // The caption asks whether the red area is the area to save. It ends in an ASCII question
    // mark, whereas the text below uses a full-width colon.
    EXPECT_EQ(box.caption, QStringLiteral("红色区域为保存区域?"));
    EXPECT_EQ(box.buttons, platform::MsgButtons::YesNoCancel);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("是：保存并继续签名")));
}

TEST(DragToSave, ThresholdSnapBackAndArming)
{
    // Half of this zone is 200 by 150 pixels, and a drag must exceed one of the two to start the
    // slide: 300 to 501 is 201 across, 300 to 149 is 151 up.
    const QRect zone(200, 100, 400, 300);
    struct Case {
        const char* what;
        QPoint press;
        QPoint moveTo;
        DragToSave::Move expected;
    } cases[] = {
        {"exactly half the width", {300, 200}, {500, 200}, DragToSave::Move::Follow},
        {"just past half the width", {300, 200}, {501, 200}, DragToSave::Move::SlideStarted},
        {"past half the height upwards", {300, 300}, {300, 149}, DragToSave::Move::SlideStarted},
        {"press outside the zone", {150, 200}, {600, 200}, DragToSave::Move::Ignored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DragToSave drag(kPicture, zone);
        EXPECT_FALSE(drag.press(c.press, true)); // not armed: goes to the pen
        drag.arm();
        EXPECT_TRUE(drag.press(c.press, true)); // armed: never reaches the pen
        EXPECT_EQ(drag.move(c.moveTo, true), c.expected);
        EXPECT_EQ(drag.animating(), c.expected == DragToSave::Move::SlideStarted);
    }

    DragToSave drag(kPicture, zone);
    drag.arm();
    drag.press({300, 200}, true);
    EXPECT_EQ(drag.move({350, 220}, true), DragToSave::Move::Follow);
    // The offset is the pointer's way since the press: 350 - 300 and 220 - 200.
    EXPECT_EQ(drag.offset(), QPoint(50, 20));
    drag.release(true); // early release: snaps back, stays armed
    EXPECT_EQ(drag.offset(), QPoint());
    EXPECT_TRUE(drag.armed());
    EXPECT_FALSE(drag.dragging());
    drag.press({300, 200}, true);
    drag.release(false); // the photo was released meanwhile
    EXPECT_FALSE(drag.armed());
    // Without a frozen photo no drag starts.
    drag.arm();
    drag.press({300, 200}, false);
    EXPECT_FALSE(drag.dragging());
}

TEST(DragToSave, SlideOutPathAndEnd)
{
    // Starting above its place, the zone moves down-right until its top is below its place,
    // then right only.
    struct Case {
        // Each frame adds 10 to x, and 10 to y as long as y is not yet above 0. From -25 it goes
        // -15, -5, 5 and stops; from 0 it takes one step to 10; from 151 it stays.
        QPoint start;
        int frame;
        QPoint offset;
    } cases[] = {
        {{201, -25}, 0, {201, -25}}, {{201, -25}, 1, {211, -15}}, {{201, -25}, 3, {231, 5}},
        {{201, -25}, 4, {241, 5}},   {{201, 0}, 1, {211, 10}},    {{201, 0}, 5, {251, 10}},
        {{0, 151}, 2, {20, 151}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DragToSave::slideOffset(c.start, c.frame), c.offset) << c.frame;

    const QRect zone(200, 100, 400, 300);
    // Ends once the shifted left edge is right of the picture's right edge (900).
    const int frames = DragToSave::slideFrames({201, 0}, zone, kPicture);
    EXPECT_EQ(frames, 50); // 200 + 201 + 500 = 901
    // One frame earlier the left edge is at 200 + 201 + 490 = 891, still within the picture, so 50
    // is the smallest count.
    EXPECT_LE(zone.x() + DragToSave::slideOffset({201, 0}, frames - 1).x(), 900);

    DragToSave drag(kPicture, zone);
    drag.arm();
    drag.press({300, 200}, true);
    ASSERT_EQ(drag.move({501, 200}, true), DragToSave::Move::SlideStarted);
    EXPECT_FALSE(drag.press({300, 200}, true) && drag.dragging()); // presses are dropped
    EXPECT_EQ(drag.move({300, 200}, true), DragToSave::Move::Ignored);
    // slideTo takes the time since the slide began, not a step. It returns true only once the last
    // frame is reached, and that call also resets the drag.
    EXPECT_FALSE(drag.slideTo(0));
    EXPECT_EQ(drag.offset(), QPoint(201, 0));
    EXPECT_FALSE(drag.slideTo(DragToSave::kFrameMs * 10));
    // Ten frames add 100 to the starting x of 201, while y stops at 10 after the first frame.
    EXPECT_EQ(drag.offset(), QPoint(301, 10));
    EXPECT_TRUE(drag.slideTo(DragToSave::kFrameMs * 50));
    EXPECT_FALSE(drag.animating());
    EXPECT_FALSE(drag.armed());
    EXPECT_FALSE(drag.dragging());
    EXPECT_EQ(drag.offset(), QPoint());
}

} // namespace
