// The two-camera screen's geometry: views and buttons, camera mapping, the wall between the
// views and the sign-in paths.
#include "MulticamLayout.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using multicam::RectLTRB;

TEST(MulticamLayout, ViewsAndButtonsFollowTheSettingsAndTheScreen)
{
    // Right and bottom edges are exclusive, so 200 to 550 is 350 wide. The second view mirrors the
    // first: its right edge is 1920 - 200 = 1720 and its left edge 1720 - 350 = 1370. A camera
    // width above a quarter of the screen falls back to 320 x 240: 1920 / 4 = 480 still fits, 481
    // does not, and 350 exceeds 1366 / 4 = 341.5. Buttons sit at equal offsets in both views, such
    // as 233 - 200 = 1403 - 1370 = 33.
    struct Row {
        const char* name;
        QSize screen;
        int cameraWidth, cameraHeight;
        QRect view0, view1;
        int snapshot0, microblog0, snapshot1, microblog1; // x of each button
    } rows[] = {
        {"1920 keeps 350 x 370",
         {1920, 1080},
         350,
         370,
         RectLTRB(200, 160, 550, 530),
         RectLTRB(1370, 160, 1720, 530),
         233,
         391,
         1403,
         1561},
        {"1366 falls back to 320 x 240",
         {1366, 768},
         350,
         370,
         RectLTRB(200, 160, 520, 400),
         RectLTRB(846, 160, 1166, 400),
         225,
         372,
         871,
         1018},
        {"a quarter of the width is enough",
         {1920, 1080},
         480,
         300,
         RectLTRB(200, 160, 680, 460),
         RectLTRB(1240, 160, 1720, 460),
         265,
         472,
         1305,
         1512},
        {"one pixel more is not",
         {1920, 1080},
         481,
         300,
         RectLTRB(200, 160, 520, 400),
         RectLTRB(1400, 160, 1720, 400),
         225,
         372,
         1425,
         1572},
        {"height 0 counts as 1",
         {1920, 1080},
         350,
         0,
         RectLTRB(200, 160, 550, 161),
         RectLTRB(1370, 160, 1720, 161),
         233,
         391,
         1403,
         1561},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Left and top keep their defaults of 200 and 160, which the expected rectangles build on.
        multicam::Settings settings;
        settings.cameraWidth = r.cameraWidth;
        settings.cameraHeight = r.cameraHeight;
        const multicam::Layout layout = multicam::ComputeLayout(r.screen, settings);
        EXPECT_EQ(layout.view[0], r.view0);
        EXPECT_EQ(layout.view[1], r.view1);
        // The sum is used because QRect::bottom() is one less than top plus height; the buttons
        // start at 160 + 370 = 530, directly under the view.
        const int buttonTop = r.view0.top() + r.view0.height();
        EXPECT_EQ(layout.snapshot[0], QRect(r.snapshot0, buttonTop, 109, 67));
        EXPECT_EQ(layout.microblog[0], QRect(r.microblog0, buttonTop, 109, 67));
        EXPECT_EQ(layout.snapshot[1], QRect(r.snapshot1, buttonTop, 109, 67));
        EXPECT_EQ(layout.microblog[1], QRect(r.microblog1, buttonTop, 109, 67));
    }
}

TEST(MulticamLayout, SettingsTakeTheProgramsDefaults)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("config.ini"));
    // The file does not exist yet, so every value read here is a default.
    multicam::Settings s = multicam::ReadSettings(ini);
    EXPECT_EQ(std::tuple(s.rows, s.switchCameras, s.left, s.top, s.width, s.height),
              std::tuple(3, 0, 200, 160, 320, 240));
    EXPECT_EQ(QSize(s.cameraWidth, s.cameraHeight), QSize(350, 370));
    // The indented, spaced " rows = 4" must still be read. The camera size comes from a section of
    // its own.
    ASSERT_TRUE(testsupport::writeFile(
        ini, "[quorvik]\n rows = 4\nswitch=1\nleft=10\ntop=20\n[camera]\nwidth=640\nheight=480\n"));
    s = multicam::ReadSettings(ini);
    EXPECT_EQ(std::tuple(s.rows, s.switchCameras, s.left, s.top), std::tuple(4, 1, 10, 20));
    EXPECT_EQ(QSize(s.cameraWidth, s.cameraHeight), QSize(640, 480));
}

TEST(MulticamLayout, SwitchMapsTheCamerasOnlyWhenThereAreTwo)
{
    // -1 means the view has no camera. With one camera the switch is ignored and the left view
    // keeps device 0; with three, the views still use only devices 0 and 1.
    struct Row {
        int count;
        bool switched;
        int left, right;
    } rows[] = {
        {2, false, 0, 1}, {2, true, 1, 0},   {1, false, 0, -1},
        {1, true, 0, -1}, {0, true, -1, -1}, {3, true, 1, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(multicam::DeviceForView(0, r.switched, r.count), r.left) << r.count << r.switched;
        EXPECT_EQ(multicam::DeviceForView(1, r.switched, r.count), r.right)
            << r.count << r.switched;
    }
}

TEST(MulticamLayout, WallFillsTheBandBetweenTheViews)
{
    const QSize screen(1920, 1080);
    multicam::Settings settings;
    const multicam::WallGeometry g =
        multicam::ComputeWall(screen, multicam::ComputeLayout(screen, settings), 3);
    ASSERT_TRUE(g.valid);
    // The band runs from the left view's right edge to the right view's left edge, 20 pixels short
    // of the screen's top and bottom. The wall is 10 pixels narrower on each side, so 800 wide.
    EXPECT_EQ(g.band, RectLTRB(550, 20, 1370, 1060));
    EXPECT_EQ(g.wall, RectLTRB(560, 20, 1360, 1060));
    // Three rows share 1060 - 20 = 1040 pixels: 1040 / 3 gives 346, rounded down.
    EXPECT_EQ(QSize(g.cellWidth, g.cellHeight), QSize(321, 346));
    // 800 / 321 is about 2.5, and the part column counts as a whole one.
    EXPECT_EQ(g.columns, 3);
    // The base cell is the column just past the last: 560 + 3 x 321 = 1523, beyond the wall's
    // right edge at 1360.
    EXPECT_EQ(g.baseCell, RectLTRB(1523, 20, 1844, 366));
    EXPECT_EQ(g.side[0], RectLTRB(0, 0, 550, 1080));
    EXPECT_EQ(g.side[1], RectLTRB(1370, 0, 1920, 1080));

    struct Row {
        const char* name;
        int rows, left;
        bool valid;
        int columns;
    } rows[] = {
        {"two rows", 2, 200, true, 2},
        {"rows 0 is one row, whose cell is wider than the band", 0, 200, false, 0},
        {"rows 0 with a wider band", 0, 20, true, 2},
        {"overlapping views", 3, 900, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        settings.left = r.left;
        const multicam::WallGeometry w =
            multicam::ComputeWall(screen, multicam::ComputeLayout(screen, settings), r.rows);
        EXPECT_EQ(w.valid, r.valid);
        EXPECT_EQ(w.columns, r.columns);
        // Holds for invalid walls too, so a row count of 0 is raised to 1 whatever the outcome.
        EXPECT_GE(w.rows, 1);
    }
}

TEST(MulticamLayout, LinePathHasAPointPerPixelOfTheLongerAxis)
{
    using Path = std::vector<QPoint>;
    // Halves round away from zero, so a path and its mirror image have mirrored points. Equal ends
    // give one point, not an empty path.
    struct Row {
        QPoint from, to;
        Path expected;
    } rows[] = {
        {{0, 0}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {{0, 0}, {2, 1}, {{0, 0}, {1, 1}, {2, 1}}},       // 0.5 goes up
        {{0, 0}, {-2, -1}, {{0, 0}, {-1, -1}, {-2, -1}}}, // -0.5 goes down
        {{10, 10}, {10, 7}, {{10, 10}, {10, 9}, {10, 8}, {10, 7}}},
        {{5, 5}, {5, 5}, {{5, 5}}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(multicam::BuildLinePath(r.from, r.to), r.expected);

    const Path flight = multicam::BuildLinePath({376, 160}, {785, 355});
    // The longer axis spans 785 - 376 = 409 pixels, and both ends are included, which makes 410
    // points.
    EXPECT_EQ(flight.size(), 410u);
    EXPECT_EQ(flight.back(), QPoint(785, 355));
}

TEST(MulticamLayout, AnimationsTakeEveryTenthPointAndShrinkByTwoPercent)
{
    const std::vector<QPoint> path = multicam::BuildLinePath({0, 0}, {24, 0});
    QRect moving(100, 100, 350, 370);
    int step = 0;
    std::vector<int> xs;
    // Each call advances step itself and returns false once the path is used up: of the 25 points,
    // 0, 10 and 20 are visited, and 30 is past the end. The size must not change on the way.
    while (multicam::StepFlight(path, step, moving)) {
        xs.push_back(moving.x());
        EXPECT_EQ(moving.size(), QSize(350, 370));
    }
    EXPECT_EQ(xs, (std::vector<int>{0, 10, 20}));

    // Down to 321 / 350 = 91.7 %: 98, 96, 94 along the path, 92 about the centre, then done.
    multicam::Shrink shrink;
    // The shrink starts where the flight stopped, with the top left corner at (20, 0).
    shrink.current = moving;
    std::vector<multicam::ShrinkStep> steps;
    std::vector<QRect> rects;
    // The limit of ten turns a shrink that does not finish into a failed comparison instead of an
    // endless loop.
    for (int i = 0; i < 10; ++i) {
        steps.push_back(multicam::StepShrink(shrink, path, QSize(350, 370), 321));
        // The finishing step adds no rectangle, so rects is one shorter than steps.
        if (steps.back() == multicam::ShrinkStep::Done)
            break;
        rects.push_back(shrink.current);
    }
    using S = multicam::ShrinkStep;
    EXPECT_EQ(steps, (std::vector<S>{S::Moved, S::Moved, S::Moved, S::Shrunk, S::Done}));
    // 350 x 98 % / 2 = 171.5 and 370 x 98 % / 2 = 181.3, to the nearest pixel.
    EXPECT_EQ(rects[0], RectLTRB(-172, -181, 172, 181));
    // Here the path point is the rectangle's centre, not its corner as in the flight. At 94 %, 329
    // / 2 = 164.5 rounds to 165 and 347.8 / 2 = 173.9 to 174. The next step, 92 %, stays about
    // (20, 0), and 90 % would be 315, below 321, so the shrink ends.
    EXPECT_EQ(rects[2], RectLTRB(20 - 165, -174, 20 + 165, 174));
    EXPECT_EQ(rects[3], RectLTRB(20 - 161, -170, 20 + 161, 170));
}

TEST(MulticamLayout, RestingPictureAimsAtTheWallsColumns)
{
    multicam::WallGeometry g;
    g.cellWidth = 321;
    g.baseCell = RectLTRB(1523, 20, 1844, 366);
    // Whole cells drop out of the scroll offset and only the remainder moves the target: -328 is
    // one cell of 321 and 7 more, so 1523 - 7 = 1516, and -1283 is three cells and 320 more. An
    // exact -321 leaves the target unmoved.
    const struct {
        int scrollOffset, expectedLeft;
    } rows[] = {{0, 1523}, {-5, 1518}, {-321, 1523}, {-328, 1516}, {-1283, 1523 - 320}};
    for (const auto& r : rows)
        EXPECT_EQ(multicam::WallTarget(g, g.baseCell.translated(r.scrollOffset, 0)),
                  g.baseCell.translated(r.expectedLeft - 1523, 0))
            << r.scrollOffset;
}
