// The lottery's draw on real files with a fixed seed.
#include "LotteryDraw.h"
#include "CTessalyApp.h"
#include "ForgedPictures.h"
#include "LotteryTestFixture.h"
#include "ScreenGrab.h"

#include <QPainter>

#include <map>
#include <set>

#include <sys/resource.h>

using lottery::FileNamePart;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Every picture of a draw's winners by file name, in the order they won.
QStringList lastWinners(const LotteryDraw& draw, int drawn)
{
    QStringList names;
    // Winners() holds the winners of all loaded levels in winning order, so the last `drawn`
    // entries belong to the latest draw. `drawn` must not exceed its size, or the index starts
    // below zero; 0 gives an empty list.
    for (qsizetype i = draw.Winners().size() - drawn; i < draw.Winners().size(); ++i)
        names << FileNamePart(draw.Winners().at(i));
    return names;
}

} // namespace

TEST(LotteryRules, CountsFitsAndGrids)
{
    // The number may follow spaces and a sign and ends at the first character that is no digit, so
    // "  12abc" gives 12. Text without a leading number gives 0, the same as an empty field.
    for (const auto& [text, value] : std::map<QString, int>{
             {"7", 7}, {"  12abc", 12}, {"-3", -3}, {"+4", 4}, {"abc", 0}, {"", 0}, {"49", 49}})
        EXPECT_EQ(lottery::ParseCount(text), value) << text;

    // `placed` is where `picture` must land in `box`: scaled with its proportions kept, and
    // centred.
    struct Fit {
        QSize picture;
        QRect box, placed;
    };
    // The tighter side sets the scale and fractions are cut off. 1920x1080 in 1000x1000 is bound
    // by the width: 1000 * 1080 / 1920 = 562.5 gives 562, and the top is (1000 - 562) / 2 = 219.
    // In 1000x400 the height binds: the width is 711 and the left edge 144. Small pictures are
    // enlarged, and the box's own offset is added: 600 + (600 - 360) / 2 = 720.
    for (const Fit& f : {Fit{{1920, 1080}, {0, 0, 1000, 1000}, {0, 219, 1000, 562}},
                         Fit{{1920, 1080}, {0, 0, 1000, 400}, {144, 0, 711, 400}},
                         Fit{{200, 100}, {10, 20, 400, 200}, {10, 20, 400, 200}}, // equal: 2nd
                         Fit{{100, 100}, {600, 360, 600, 360}, {720, 360, 360, 360}}})
        EXPECT_EQ(lottery::FitRect(f.picture, f.box), f.placed) << f.picture.width();

    const QSize area(1800, 1080);
    // The grid is the smallest square that holds all winners, filled row by row: 2 and 4 use 2x2,
    // 5 uses 3x3, 10 uses 4x4. Rows are not stretched when some stay empty, so two winners get
    // cells 540 high, not 1080.
    const std::map<int, std::vector<QRect>> grids = {
        {1, {{0, 0, 1800, 1080}}},
        {2, {{0, 0, 900, 540}, {900, 0, 900, 540}}},
        {4, {{0, 0, 900, 540}, {900, 0, 900, 540}, {0, 540, 900, 540}, {900, 540, 900, 540}}},
        {5,
         {{0, 0, 600, 360},
          {600, 0, 600, 360},
          {1200, 0, 600, 360},
          {0, 360, 600, 360},
          {600, 360, 600, 360}}},
        {10,
         {{0, 0, 450, 270},
          {450, 0, 450, 270},
          {900, 0, 450, 270},
          {1350, 0, 450, 270},
          {0, 270, 450, 270},
          {450, 270, 450, 270},
          {900, 270, 450, 270},
          {1350, 270, 450, 270},
          {0, 540, 450, 270},
          {450, 540, 450, 270}}},
    };
    for (const auto& [drawn, cells] : grids)
        EXPECT_EQ(lottery::GridCells(drawn, area), cells) << drawn;

    // Fractions outside [0, 1] stay inside the cell; no zone, no rectangle.
    const QRect cell(600, 360, 600, 360);
    // A zone is left, right, top, bottom as fractions of the cell. Here 1.4 is cut to 1 and -0.2
    // to 0, so x runs from 600 + 0.5 * 600 = 900 for 300 pixels and y from 360 for 180.
    EXPECT_EQ(lottery::MaskRect(cell, {0.5, 1.4, -0.2, 0.5}), QRectF(900, 360, 300, 180));
    // Each pair may come in either order: this is the same rectangle given from its bottom right
    // corner.
    EXPECT_EQ(lottery::MaskRect(cell, {1.0, 0.5, 0.5, 0.0}), QRectF(900, 360, 300, 180));
    EXPECT_TRUE(lottery::MaskRect(cell, {}).isEmpty());
    // Equal left and right edges leave no width, so full height alone does not make a mask.
    EXPECT_TRUE(lottery::MaskRect(cell, {0.3, 0.3, 0.0, 1.0}).isEmpty());
}

// Fixes the order of the pool. Candidates, presets and the random picks all refer to pictures by
// their index in it, so another order would give other winners for the same seed.
TEST_F(LotteryFixture, PoolIsWalkedDepthFirstInNameOrder)
{
    for (const char* f : {"10-1-1.jpg", "9-1-1.jpg", "a.JPG", "b.jpg", "c/d.jpg", "c/e.png",
                          ".thumbs/f.jpg", "x.jpg.txt", "z.Jpg"}) {
        // The names in "c" and ".thumbs" need their folders before the file can be written.
        QDir().mkpath(QFileInfo(pool + u'/' + QLatin1String(f)).absolutePath());
        writeFile(pool + u'/' + QLatin1String(f), "x");
    }
    platform::Random15 rng;
    LotteryDraw draw(root, rng);
    // The trailing slash must not show up doubled in the pool's paths, which are compared as text
    // below.
    draw.LoadLotteryPool(pool + u'/');
    QStringList expected;
    // Names sort by character, so "10-1-1" comes before "9-1-1". "a.JPG" and "x.jpg.txt" are
    // taken; the mixed-case "z.Jpg", the PNG and the picture in the hidden folder are not.
    for (const char* f : {"10-1-1.jpg", "9-1-1.jpg", "a.JPG", "b.jpg", "c/d.jpg", "x.jpg.txt"})
        expected << pool + u'/' + QLatin1String(f);
    EXPECT_EQ(draw.Pool(), expected);
    // Candidates are indexes into Pool(). With no presets that is the whole pool.
    EXPECT_EQ(draw.Candidates(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(boxes->shown.isEmpty());

    // A day without pictures: the warning, and a start button that does nothing.
    LotteryDraw empty(root, rng);
    empty.LoadLotteryPool(day + QStringLiteral("/NoSuchFolder"));
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].text, GetLanStr(14));
    EXPECT_EQ(boxes->shown[0].caption, GetLanStr(21));
    EXPECT_FALSE(empty.StartDraw());
    // Stopping when no draw could start records no winner.
    EXPECT_EQ(empty.StopDraw(1), 0);
}

// Follows presets from SetInfo.ini through the draw: each key is matched to a picture, that
// picture leaves the candidates, does not roll, and wins when its level is drawn.
TEST_F(LotteryFixture, PresetsByLevelNameExactNameFirstAndNeverRolling)
{
    // "11-5-30.jpg" contains "1-5-30.jpg" and comes first in the pool, so a search by substring
    // alone would find the wrong picture.
    for (const char* f : {"11-5-30.jpg", "2.jpg", "guests/7.jpg", "z/1-5-30.jpg"})
        picture(QLatin1String(f), Qt::blue);
    // "7.j" names no file exactly and takes the first path that contains it.
    QByteArray info = "[CheatInfo]\n";
    // The last two keys must have no effect: "zzz.jpg" matches no picture, and the value given for
    // "2.jpg" is no level name.
    for (const auto& [key, value] :
         {std::pair{"1-5-30.jpg", level(2)}, std::pair{"7.jpg", level(1)},
          std::pair{"7.j", level(1)}, std::pair{"zzz.jpg", level(0)},
          std::pair{"2.jpg", QStringLiteral("头奖")}})
        info += QByteArray(key) + '=' + value.toUtf8() + '\n';
    ASSERT_TRUE(writeFile(suite.filePath(QStringLiteral("SetInfo.ini")), info));

    platform::Random15 rng;
    rng.seed(1);
    LotteryDraw draw(root, rng);
    draw.SetPictureSize({1800, 1080});
    draw.LoadLotteryPool(pool);
    // Pool: 11-5-30.jpg, 2.jpg, guests/7.jpg, z/1-5-30.jpg.
    EXPECT_EQ(draw.Presets(2), std::vector<int>{3}) << "the exact name, not 11-5-30.jpg";
    // "7.jpg" and "7.j" both end at index 2, and the duplicate is kept; the second draw below
    // depends on that.
    EXPECT_EQ(draw.Presets(1), (std::vector<int>{2, 2})) << "two keys on one picture";
    for (int l : {0, 3, 4, 5, 6, 7})
        EXPECT_TRUE(draw.Presets(l).empty()) << l;
    // Indexes 2 and 3 are presets and drop out. "2.jpg" at index 1 stays, as its unknown level did
    // not make it one.
    EXPECT_EQ(draw.Candidates(), (std::vector<int>{0, 1}));

    draw.SetLevel(1);
    ASSERT_TRUE(draw.StartDraw());
    // With only two candidates among four pictures, 200 ticks give a wrongly rolling preset ample
    // chance to appear.
    for (int tick = 0; tick < 200; ++tick) {
        draw.LotteryTimerProc();
        ASSERT_TRUE(draw.CurrentPicture() == 0 || draw.CurrentPicture() == 1)
            << "a preset rolled at tick " << tick;
    }
    // The preset wins although one of the two candidates was on screen.
    EXPECT_EQ(draw.StopDraw(1), 1);
    EXPECT_EQ(lastWinners(draw, 1), QStringList{"7.jpg"});
    // Its second entry has won already and is skipped: a random candidate wins.
    ASSERT_TRUE(draw.StartDraw());
    EXPECT_EQ(draw.StopDraw(1), 1);
    EXPECT_NE(lastWinners(draw, 1), QStringList{"7.jpg"});
    // Two different files show that the second draw did not copy the same picture again.
    EXPECT_EQ(prizeFiles(level(1)).size(), 2);
}

// Runs whole draws from a fixed seed and compares the winners, their order, the copies in the
// prize folder and the sounds.
TEST_F(LotteryFixture, DrawTable)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow};
    const QStringList names{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"};
    // The names sort as a to f, so pool index 0 is a.jpg and 5 is f.jpg.
    for (int i = 0; i < 6; ++i)
        picture(names[i], colours[i]);

    // Seed 1 gives the classic sequence 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358;
    // a pick from n is (int)(r / 32768.0 * n), over all candidates, retried until free, and a
    // later round's rolled picture is chosen among the free ones.
    struct Case {
        const char* name;
        QStringList earlier; // "level index:file" already in today's prize folders
        QByteArray presets;  // [CheatInfo] lines
        int level;
        // Values below 1 still draw one winner; values above the number of free pictures draw all
        // of those.
        int count;
        QStringList winners;
        const char* sound; // the last sound played
        bool voiceNote;    // the first picture has a voice note
    };
    // Three winners, traced: 41 / 32768 * 6 = 0.008 picks a; 18467 goes to the next rolled
    // picture; 6334 gives 1.16, b; 26500 goes to rolling; 19169 gives 3.5, d. With a already
    // taken, 41 is retried and 18467 gives 3.4, d. A preset uses up no number for its win: after
    // c, 41 goes to rolling and 18467 / 32768 * 5 = 2.8 picks index 2 of a, b, d, e, f, which is
    // d.
    const Case cases[] = {
        {"one winner with a voice note", {}, "", 6, 1, {"a.jpg"}, "a.wav", true},
        {"three winners", {}, "", 6, 3, {"a.jpg", "b.jpg", "d.jpg"}, "stoplot.wav", false},
        {"an earlier winner of another level",
         {"3:a.jpg"},
         "",
         6,
         1,
         {"d.jpg"},
         "stoplot.wav",
         false},
        {"ten asked with four free",
         {"1:a.jpg", "1:b.jpg"},
         "",
         6,
         10,
         {"d.jpg", "e.jpg", "c.jpg", "f.jpg"},
         "stoplot.wav",
         false},
        {"a preset first",
         {},
         "c.jpg=" + level(1).toUtf8(),
         1,
         2,
         {"c.jpg", "d.jpg"},
         "stoplot.wav",
         false},
        {"count 0 draws one", {}, "", 6, 0, {"a.jpg"}, "stoplot.wav", false},
        {"count -3 draws one", {}, "", 6, -3, {"a.jpg"}, "stoplot.wav", false},
    };
    for (const Case& c : cases) {
        // How long the draw rolled does not change who wins.
        for (int ticks : {1, 37}) {
            SCOPED_TRACE(std::string(c.name) + ", ticks " + std::to_string(ticks));
            // Prize folders left by the previous run would be loaded as earlier winners and change
            // the picks; a left voice note would change the sound.
            QDir(root + QStringLiteral("lottery")).removeRecursively();
            QDir(day + QStringLiteral("/Audio")).removeRecursively();
            // Written for every case, also with no presets, so that the preset of an earlier row
            // does not carry over.
            writeFile(suite.filePath(QStringLiteral("SetInfo.ini")), "[CheatInfo]\n" + c.presets);
            for (const QString& e : c.earlier) {
                const QString folder = prizeFolder(level(e.section(u':', 0, 0).toInt()));
                QDir().mkpath(folder);
                QFile::copy(pool + u'/' + e.section(u':', 1), folder + u'/' + e.section(u':', 1));
            }
            if (c.voiceNote) {
                QDir().mkpath(day + QStringLiteral("/Audio"));
                platform::wav::write(day + QStringLiteral("/Audio/a.wav"), {16000, 1},
                                     QByteArray(320, '\0'));
            }
            // The checks below read the sounds by position, so the list must hold only this run's.
            sounds->played.clear();

            platform::Random15 rng;
            rng.seed(1);
            LotteryDraw draw(root, rng);
            draw.SetPictureSize({1800, 1080});
            draw.LoadLotteryPool(pool);
            // All levels are loaded, not only the one drawn: a picture that won at level 3 must
            // not win again at level 6.
            for (int l = 0; l < lottery::kLevels; ++l)
                draw.LoadLevelWinners(l, true);
            draw.SetLevel(c.level);
            const int before = draw.DrawnCount();
            ASSERT_TRUE(draw.StartDraw());
            for (int t = 0; t < ticks; ++t)
                draw.LotteryTimerProc();
            // The return value is the number really drawn, which can differ from the count asked:
            // 10 gives 4 with four free, and 0 or -3 gives 1.
            const int drawn = draw.StopDraw(c.count);

            EXPECT_EQ(drawn, c.winners.size());
            EXPECT_EQ(lastWinners(draw, drawn), c.winners);
            EXPECT_EQ(draw.DrawnCount(), before + drawn);
            QStringList copies = c.winners;
            for (const QString& e : c.earlier) {
                if (e.section(u':', 0, 0).toInt() == c.level)
                    copies << e.section(u':', 1);
            }
            // Folder listings come by name while winners come in winning order, for example d, e,
            // c, f.
            copies.sort();
            EXPECT_EQ(prizeFiles(level(c.level)), copies);
            // Each picture has its own colour, so equal bytes show that the right picture was
            // copied under the winner's name.
            EXPECT_EQ(readFile(prizeFolder(level(c.level)) + u'/' + c.winners[0]),
                      readFile(pool + u'/' + c.winners[0]));
            EXPECT_EQ(played().value(0), QStringLiteral("beginlot.wav"));
            EXPECT_EQ(played().value(1), QLatin1String(c.sound));
            EXPECT_EQ(draw.LastDraw().size(), drawn);
            EXPECT_EQ(draw.Composite().size(), QSize(1800, 1080));
            EXPECT_FALSE(draw.IsRolling());
        }
    }
}

// Level index 0 differs from the others: the winner is the picture showing at the stop, not a
// separate random pick.
TEST_F(LotteryFixture, FirstLevelKeepsThePictureOnScreen)
{
    for (const char* f : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        picture(QLatin1String(f), Qt::darkGreen);
    // No seed is needed, because the test compares with whatever picture is showing.
    platform::Random15 rng;
    LotteryDraw draw(root, rng);
    draw.SetPictureSize({1800, 1080});
    draw.LoadLotteryPool(pool);
    draw.SetLevel(0);
    // The rounds stop after 5, 6 and 7 ticks, and each round's winner must drop out of the next.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(draw.StartDraw());
        for (int t = 0; t < 5 + round; ++t)
            draw.LotteryTimerProc();
        ASSERT_FALSE(draw.RollingPicture().isNull());
        EXPECT_EQ(draw.RollingRect(), QRect(0, 0, 1800, 1080));
        // Read before StopDraw, so that the winner is compared with the picture that was rolling
        // at the stop.
        const QString onScreen = FileNamePart(draw.Pool().at(draw.CurrentPicture()));
        ASSERT_EQ(draw.StopDraw(1), 1);
        EXPECT_EQ(lastWinners(draw, 1), QStringList{onScreen}) << round;
    }
    // Three files mean three different winners, since a repeated one would have the same name.
    EXPECT_EQ(prizeFiles(level(0)).size(), 3);
}

// A day's pictures are outside input: a forged one rolls as an empty picture, never decoded.
TEST_F(LotteryFixture, AForgedPictureInThePoolIsNotDecoded)
{
    // The content is a PNG under a .jpg name; the pool goes by the name and takes it in.
    ASSERT_TRUE(writeFile(pool + QStringLiteral("/a.jpg"), testsupport::forged::textBombPng()));
    // Linux reports ru_maxrss in kilobytes, and as a peak that does not fall again. The difference
    // below therefore catches a large buffer even if it was freed before the check.
    const auto peakMegabytes = [] {
        rusage u{};
        ::getrusage(RUSAGE_SELF, &u);
        return u.ru_maxrss / 1024;
    };
    const long before = peakMegabytes();
    platform::Random15 rng;
    LotteryDraw draw(root, rng);
    draw.SetPictureSize({1800, 1080});
    draw.LoadLotteryPool(pool);
    draw.SetLevel(0);
    ASSERT_TRUE(draw.StartDraw());
    for (int t = 0; t < 3; ++t)
        draw.LotteryTimerProc();
    EXPECT_TRUE(draw.RollingPicture().isNull());
    // A picture that cannot be shown can still win; the draw does not depend on decoding it.
    EXPECT_EQ(draw.StopDraw(1), 1);
    EXPECT_LT(peakMegabytes() - before, 100);
}

// Covers the case where free pictures remain but none may roll. The picture left on screen from
// the last draw must not be recorded as a winner again.
TEST_F(LotteryFixture, NothingFreeToRollRecordsNoSecondWin)
{
    // b rolls alone and wins; then only c, a preset of the third level, is free.
    for (const char* f : {"a.jpg", "b.jpg", "c.jpg"})
        picture(QLatin1String(f), Qt::gray);
    writeFile(suite.filePath(QStringLiteral("SetInfo.ini")),
              "[CheatInfo]\nc.jpg=" + level(2).toUtf8() + "\n");
    QDir().mkpath(prizeFolder(level(4)));
    // A copy in the folder of level 4 makes a an earlier winner once the levels are loaded.
    QFile::copy(pool + QStringLiteral("/a.jpg"), prizeFolder(level(4)) + QStringLiteral("/a.jpg"));

    platform::Random15 rng;
    LotteryDraw draw(root, rng);
    draw.SetPictureSize({1800, 1080});
    draw.LoadLotteryPool(pool);
    for (int l = 0; l < lottery::kLevels; ++l)
        draw.LoadLevelWinners(l, true);
    draw.SetLevel(0);
    ASSERT_TRUE(draw.StartDraw());
    draw.LotteryTimerProc();
    EXPECT_EQ(draw.StopDraw(1), 1);
    EXPECT_EQ(prizeFiles(level(0)), QStringList{"b.jpg"});

    // Nothing rolls now; the picture still on screen is b, which has won.
    ASSERT_TRUE(draw.StartDraw()) << "c is still free";
    draw.LotteryTimerProc();
    // The tick finds nothing to roll and ends the ticking by itself.
    EXPECT_FALSE(draw.IsTicking());
    EXPECT_EQ(draw.StopDraw(1), 0);
    EXPECT_EQ(prizeFiles(level(0)), QStringList{"b.jpg"});
    // DrawnCount covers the current level only, here b; Winners covers all levels, here a and b.
    EXPECT_EQ(draw.DrawnCount(), 1);
    EXPECT_EQ(draw.Winners().size(), 2);

    // The preset is drawn although nothing rolled; then everyone has won.
    draw.SetLevel(2);
    ASSERT_TRUE(draw.StartDraw());
    draw.LotteryTimerProc();
    // Five are asked for, but c is the only picture that has not won.
    EXPECT_EQ(draw.StopDraw(5), 1);
    EXPECT_EQ(prizeFiles(level(2)), QStringList{"c.jpg"});
    // Emptied so that the one box counted below is the message from StartDraw.
    boxes->shown.clear();
    EXPECT_FALSE(draw.StartDraw());
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown[0].text, GetLanStr(22));
    EXPECT_EQ(boxes->shown[0].caption, QStringLiteral("tips"));
}

TEST_F(LotteryFixture, GridPaintsWinnersAndTheirMaskPerCell)
{
    const QColor colours[] = {QColor(220, 30, 30), QColor(30, 200, 30), QColor(30, 30, 220),
                              QColor(220, 220, 30), QColor(30, 220, 220)};
    std::map<QString, QColor> colourOf;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("%1.jpg").arg(i);
        picture(name, colours[i]);
        colourOf[name] = colours[i];
    }
    picture(QStringLiteral("square.jpg"), QColor(250, 250, 250), QSize(100, 100));

    platform::Random15 rng;
    LotteryDraw draw(root, rng);
    draw.SetPictureSize({1800, 1080});
    draw.LoadLotteryPool(pool);
    // The square one waits as the second level's preset.
    draw.AssignPresetWinners(QStringLiteral("square.jpg"), 2);
    draw.SetLevel(5);
    // The pictures go through JPEG, which shifts colours a little, so pixels are compared with a
    // tolerance.
    const auto near = [](QRgb pixel, QColor colour) {
        return testsupport::colourDistance(pixel, colour.rgb()) <= 30;
    };
    const QColor red = QColor::fromRgba(lottery::kDarkRed);

    struct Case {
        lottery::MaskZone mask;
        QPointF inMask, outside; // fractions of a cell
    };
    // The second zone reaches past the cell's right edge and is kept inside it.
    const Case cases[] = {{{0.5, 1.0, 0.0, 0.5}, {0.75, 0.25}, {0.25, 0.75}},
                          {{0.8, 1.6, 0.0, 1.0}, {0.9, 0.5}, {0.4, 0.5}}};
    for (const Case& c : cases) {
        draw.SetMaskZone(c.mask);
        ASSERT_EQ(draw.ComposeGrid(0).isNull(), true);
        ASSERT_TRUE(draw.StartDraw());
        ASSERT_EQ(draw.StopDraw(5), 5);
        const QImage grid = draw.Composite();
        const std::vector<QRect> cells = lottery::GridCells(5, grid.size());
        const QStringList won = lastWinners(draw, 5);
        for (int i = 0; i < 5; ++i) {
            const QRect& cell = cells[size_t(i)];
            // Turns fractions of the cell into a pixel of the whole grid: {0.75, 0.25} in the cell
            // at (600, 360) is 600 + 450 = 1050 and 360 + 90 = 450.
            const auto at = [&](QPointF f) {
                return grid.pixel(cell.x() + int(f.x() * cell.width()),
                                  cell.y() + int(f.y() * cell.height()));
            };
            EXPECT_TRUE(near(at(c.inMask), red)) << i;
            EXPECT_TRUE(near(at(c.outside), colourOf[won[i]])) << i << " " << won[i];
            // The next cell's left edge is untouched by this cell's mask.
            if (i % 3 != 2 && i + 1 < 5) {
                // Five pixels in from the edge avoids blending at the border. Without clipping,
                // the second zone would reach 360 pixels into this cell. The last column has no
                // cell to its right and is skipped.
                EXPECT_FALSE(near(grid.pixel(cells[size_t(i) + 1].x() + 5, cell.y() + 5), red))
                    << i;
            }
        }
        // Five winners use a 3x3 grid of 600x360 cells, so this is the middle of cell six and the
        // next check the middle of the empty third row.
        EXPECT_TRUE(near(grid.pixel(1500, 540), red)) << "the sixth cell stays dark red";
        EXPECT_TRUE(near(grid.pixel(900, 900), red)) << "the third row stays dark red";
        // Frees the five winners again; the next case needs all five.
        draw.UndoDraw();
    }

    // Fitted: a square picture stands centred in its cell on the dark red.
    draw.SetMaskZone({});
    draw.SetFitMode(true);
    draw.SetLevel(1);
    ASSERT_TRUE(draw.StartDraw());
    ASSERT_EQ(draw.StopDraw(1), 1);
    ASSERT_EQ(lastWinners(draw, 1), QStringList{"square.jpg"});
    // The 100x100 square grows to 1080x1080 and spans x from 360 to 1440, so 300 and 1500 lie in
    // the bars beside it.
    const QImage fitted = draw.Composite();
    EXPECT_TRUE(near(fitted.pixel(900, 540), QColor(250, 250, 250)));
    EXPECT_TRUE(near(fitted.pixel(300, 540), red));
    EXPECT_TRUE(near(fitted.pixel(1500, 540), red));
}

TEST_F(LotteryFixture, UndoLevelChangeAndClear)
{
    for (const char* f : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        picture(QLatin1String(f), Qt::darkBlue);
    // An earlier day's prize folder, which clearing removes too.
    const QString earlierDay = root + QStringLiteral("lottery/2026-3-6/") + level(1);
    QDir().mkpath(earlierDay);
    writeFile(earlierDay + QStringLiteral("/x.jpg"), "x");

    platform::Random15 rng;
    LotteryDraw draw(root, rng);
    draw.SetPictureSize({1800, 1080});
    draw.LoadLotteryPool(pool);
    draw.SetLevel(6);
    ASSERT_TRUE(draw.StartDraw());
    ASSERT_EQ(draw.StopDraw(4), 4);
    EXPECT_EQ(prizeFiles(level(6)).size(), 4);
    EXPECT_EQ(draw.DrawnCount(), 4);

    // Undo takes back the whole last draw: the copied files, the winners, the count and the
    // composite.
    draw.UndoDraw();
    EXPECT_TRUE(prizeFiles(level(6)).isEmpty());
    EXPECT_EQ(draw.DrawnCount(), 0);
    EXPECT_TRUE(draw.Winners().isEmpty());
    EXPECT_TRUE(draw.Composite().isNull());
    for (int i = 0; i < draw.Pool().size(); ++i)
        EXPECT_FALSE(draw.IsWinner(i)) << i;
    draw.UndoDraw(); // nothing left to take back
    EXPECT_EQ(draw.DrawnCount(), 0);

    // A level change forgets the last draw: undo then takes nothing back.
    ASSERT_TRUE(draw.StartDraw());
    ASSERT_EQ(draw.StopDraw(2), 2);
    draw.SetLevel(5);
    EXPECT_EQ(draw.DrawnCount(), 0);
    EXPECT_TRUE(draw.LastDraw().isEmpty());
    EXPECT_TRUE(draw.Composite().isNull());
    draw.UndoDraw();
    draw.SetLevel(6);
    // The two winners are still recorded: the undo made at level 5 did not touch them, and
    // returning to level 6 counts them again.
    EXPECT_EQ(draw.DrawnCount(), 2);
    EXPECT_EQ(prizeFiles(level(6)).size(), 2);

    // No keeps everything; Yes deletes every day's prize folders and starts the draws over.
    boxes->answers = {platform::MsgAnswer::No, platform::MsgAnswer::Yes};
    // Takes the first queued answer, No; the call after the seeding takes Yes.
    EXPECT_FALSE(draw.ClearWinners());
    EXPECT_EQ(prizeFiles(level(6)).size(), 2);
    // Puts the generator in a state of its own, so the match with the clock's seed below can only
    // come from ClearWinners.
    rng.seed(99);
    EXPECT_TRUE(draw.ClearWinners());
    EXPECT_EQ(boxes->shown.last().text, QStringLiteral("清空所有已中奖记录?\n是否继续"));
    EXPECT_EQ(boxes->shown.last().caption, QStringLiteral("危险提示"));
    EXPECT_EQ(boxes->shown.last().buttons, platform::MsgButtons::YesNo);
    // The whole tree is gone, including the earlier day's folder made at the start.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("lottery")));
    EXPECT_TRUE(draw.Winners().isEmpty());
    EXPECT_EQ(draw.DrawnCount(), 0);
    platform::Random15 expected;
    expected.seed(std::uint32_t(platform::seams().clock->now().toSecsSinceEpoch()));
    EXPECT_EQ(rng.next(), expected.next()) << "seeded again from the clock";
    // Only the prize copies are deleted; the pictures they were made from stay.
    EXPECT_TRUE(QFileInfo::exists(pool + QStringLiteral("/a.jpg")));

    // Without a storage root nothing is deleted, not even a "lottery" beside the programs.
    QDir(suite.path()).mkpath(QStringLiteral("lottery"));
    LotteryDraw rootless(QString(), rng);
    // The answer is Yes, so only the missing root can keep the folder from being deleted.
    boxes->answers = {platform::MsgAnswer::Yes};
    rootless.ClearWinners();
    EXPECT_TRUE(QFileInfo::exists(suite.filePath(QStringLiteral("lottery"))));
}

TEST_F(LotteryFixture, StartsAMomentApartDrawDifferentFirstWinners)
{
    for (int i = 0; i < 8; ++i)
        picture(QStringLiteral("%1.jpg").arg(i), Qt::blue);
    // The first winner of a level after 一等奖 in a station just started.
    const auto firstWinner = [&] {
        CTessalyApp station; // seeds the draws as the station's start does
        // Uses the shared generator that the station has just seeded; a generator local to the
        // test would not show how the start seeds it.
        LotteryDraw draw(root, platform::seams().random);
        draw.LoadLotteryPool(pool);
        return draw.PickRandomWinner();
    };
    // The real clock: the starts below lie within a second or two. 24 independent draws among
    // 8 pictures cover fewer than 4 of them about once in 10^8 runs.
    platform::seams().clock = platform::makeSystemClock();
    std::set<int> winners;
    for (int start = 0; start < 24; ++start)
        winners.insert(firstWinner());
    EXPECT_GE(winners.size(), 4u);

    // A fixed clock keeps runs repeatable.
    platform::seams().clock =
        platform::makeFixedClock(QDateTime(QDate(2026, 3, 7), QTime(9, 30, 0)));
    // With the clock fixed, every start seeds alike, so each must give the same first winner.
    const int first = firstWinner();
    for (int start = 0; start < 3; ++start)
        EXPECT_EQ(firstWinner(), first);
}

TEST_F(LotteryFixture, VoiceNoteIsTheDayAudioFolderOnly)
{
    platform::Random15 rng;
    struct Case {
        QString poolFolder, picture, note;
    };
    // The rows hold the text that careless replacing would hit: "jpg" inside a folder name,
    // "WithTemplate" twice in one path, an upper-case extension, and a subfolder that must be kept
    // under Audio.
    const Case cases[] = {
        {"/r/Storage/2026-3-7/WithTemplate", "/r/Storage/2026-3-7/WithTemplate/12-5-30.jpg",
         "/r/Storage/2026-3-7/Audio/12-5-30.wav"},
        {"/data/jpgs/Storage/2026-3-7/WithTemplate",
         "/data/jpgs/Storage/2026-3-7/WithTemplate/1-2-3.jpg",
         "/data/jpgs/Storage/2026-3-7/Audio/1-2-3.wav"},
        {"/x/WithTemplate/s/Storage/1-2-3/WithTemplate",
         "/x/WithTemplate/s/Storage/1-2-3/WithTemplate/sub/4.JPG",
         "/x/WithTemplate/s/Storage/1-2-3/Audio/sub/4.wav"},
        {"", "/y/Storage/WithTemplate/5.jpg", "/y/Storage/Audio/5.wav"},
    };
    for (const Case& c : cases) {
        // A new draw for each row, so that the last one really runs with no pool folder loaded and
        // has only the picture's own path to go by.
        LotteryDraw draw(root, rng);
        if (!c.poolFolder.isEmpty())
            draw.LoadLotteryPool(c.poolFolder);
        EXPECT_EQ(draw.GetAudioPath(c.picture), c.note);
    }
}
