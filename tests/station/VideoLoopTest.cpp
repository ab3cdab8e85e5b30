// The video loop: where the player goes under the frame, the order of the videos, and real
// clips played by libmpv (software path, offscreen).
#include "CDlgMciPlay.h"
#include "CDlgPngTemplate.h"
#include "ClipWriter.h"
#include "ScriptedPlayer.h"
#include "SigningTestFixture.h"
#include "VideoHole.h"

#include <QDirIterator>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using platform::video::PlayState;
using testsupport::waitFor;
using testsupport::writeFile;

namespace {

// A picture of `size`, opaque, with a fully transparent rectangle.
QImage frameWithHole(QSize size, const QRect& hole)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(qRgba(200, 150, 160, 255));
    // The edges are inclusive, and a null QRect has its right and bottom at -1, so passing QRect()
    // runs neither loop and leaves the picture opaque.
    for (int y = hole.top(); y <= hole.bottom(); ++y)
        for (int x = hole.left(); x <= hole.right(); ++x)
            img.setPixel(x, y, qRgba(0, 0, 0, 0));
    return img;
}

} // namespace

// The margin is 200 pixels a side, given only where it fits. In the first case the hole runs from
// 300,250 to 699,549; it grows to 100,50 and 899,749, and the size is the difference of those
// edges, 799 x 699. In the third the hole already ends at the right and bottom borders, so only
// its left and top move.
TEST(VideoHole, TransparentAreaWithMarginsWhereThereIsRoom)
{
    struct Case {
        const char* what;
        QImage picture;
        std::optional<QRect> hole;
    } cases[] = {
        {"margins on every side", frameWithHole({900, 750}, {300, 250, 400, 300}),
         QRect(100, 50, 799, 699)},
        {"no top margin: 200 - 200 is not above 0", frameWithHole({900, 750}, {300, 200, 400, 300}),
         QRect(100, 200, 799, 499)},
        {"near the right and bottom edges", frameWithHole({900, 750}, {600, 500, 300, 250}),
         QRect(400, 300, 499, 449)},
        {"half-transparent pixels are no hole",
         [] {
             QImage img = frameWithHole({900, 750}, {300, 250, 400, 300});
             // The fill overwrites the hole too and leaves alpha 1 everywhere: almost invisible,
             // yet not fully transparent.
             img.fill(qRgba(200, 150, 160, 1));
             return img;
         }(),
         std::nullopt},
        {"an opaque picture with alpha has no hole", frameWithHole({900, 750}, QRect()),
         std::nullopt},
        {"a picture without alpha has none",
         frameWithHole({900, 750}, {300, 250, 400, 300}).convertToFormat(QImage::Format_RGB32),
         std::nullopt},
        {"premultiplied pixels count alike",
         frameWithHole({900, 750}, {300, 250, 400, 300})
             .convertToFormat(QImage::Format_ARGB32_Premultiplied),
         QRect(100, 50, 799, 699)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindVideoHole(c.picture), c.hole) << c.what;
}

namespace {

// Puts three files named .avi into the suite's video folder. They hold plain text, which is enough
// for the scripted player, whose states the tests set by hand, and makes them broken videos for
// the real one.
struct LoopFixture : SigningFixture {
    QStringList videos;

    void SetUp() override
    {
        SigningFixture::SetUp();
        QDir(suite.path()).mkpath(QStringLiteral("vedio"));
        for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
            const QString path = suite.filePath(QStringLiteral("vedio/") + QLatin1String(name));
            writeFile(path, "not played");
            videos << path;
        }
    }

    // A loop window over `list` with the scripted player.
    std::unique_ptr<CDlgMciPlay> open(const QStringList* list,
                                      platform::fake::ScriptedPlayer** player)
    {
        // The raw pointer is taken before the move, as the unique_ptr is empty afterwards. The
        // player is handed to the window, so the pointer serves only while the window keeps it.
        auto scripted = std::make_unique<platform::fake::ScriptedPlayer>();
        *player = scripted.get();
        auto loop = std::make_unique<CDlgMciPlay>(nullptr, std::move(scripted));
        // The window gets a pointer to the caller's list, which has to outlive it. It is set
        // before OnInitDialog because that call already loads the first video.
        loop->m_videoList = list;
        loop->OnInitDialog();
        return loop;
    }
};

// Stretches the shipped frame to `size` on a cleared canvas, alpha included. FindVideoHole on the
// result gives a rectangle worked out apart from the window, to compare with the player's.
QImage stretchedFrame(QSize size)
{
    QImage composite(size, QImage::Format_ARGB32);
    composite.fill(Qt::transparent);
    QPainter p(&composite);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(composite.rect(),
                QImage(QStringLiteral(SUITE_DIR "/images/wedding/vedio/vediotemplate.png")));
    return composite;
}

} // namespace

TEST_F(LoopFixture, FullScreenWithThePlayerInTheFramesHole)
{
    platform::fake::ScriptedPlayer* player = nullptr;
    auto loop = open(&videos, &player);
    EXPECT_EQ(loop->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(loop->m_frame->geometry(), QRect(0, 0, 1918, 1018));
    // The exit button keeps its size at the right, above the frame.
    EXPECT_EQ(loop->ExitButton()->geometry(), QRect(1822, 304, 98, 60));
    // Qt stacks sibling widgets in the order of children(), the last on top, so this shows that no
    // sibling covers the button.
    EXPECT_EQ(loop->children().last(), loop->ExitButton());
    EXPECT_FALSE(loop->ExitButton()->isHidden());

    const std::optional<QRect> hole = FindVideoHole(stretchedFrame(QSize(1918, 1018)));
    ASSERT_TRUE(hole);
    EXPECT_EQ(player->geometry(), *hole);
    // The shipped frame: the player reaches under the frame on the left and right only.
    EXPECT_EQ(hole->top(), 100);
    EXPECT_GT(hole->left(), 0);
    const QImage& layer = loop->m_frame->m_layer;
    EXPECT_EQ(qAlpha(layer.pixel(hole->center())), 0);
    // Fifty pixels inside the player's left side the frame is still opaque: the player extends
    // beneath it there, and the frame hides its edge.
    EXPECT_EQ(qAlpha(layer.pixel(hole->left() + 50, hole->center().y())), 255);
}

TEST_F(LoopFixture, WithoutAFrameHoleThePlayerCoversTheFrameArea)
{
    const QString frameFile =
        suite.filePath(QStringLiteral("images/wedding/vedio/vediotemplate.png"));
    // A private images folder the test can change.
    QFile::remove(suite.filePath(QStringLiteral("images")));
    QDir(suite.path()).mkpath(QStringLiteral("images/wedding/vedio"));
    struct Case {
        const char* what;
        QImage picture; // null: no file
    } cases[] = {
        {"no frame picture", QImage()},
        {"a frame without alpha",
         frameWithHole({1920, 1080}, {300, 300, 600, 400}).convertToFormat(QImage::Format_RGB32)},
        {"a frame with alpha but no fully transparent pixel", frameWithHole({1920, 1080}, QRect())},
    };
    for (const Case& c : cases) {
        QFile::remove(frameFile);
        if (!c.picture.isNull()) {
            ASSERT_TRUE(c.picture.save(frameFile));
        }
        platform::fake::ScriptedPlayer* player = nullptr;
        auto loop = open(&videos, &player);
        // The fallback is the frame's own area, 1918 x 1018, not the full window, and the first
        // video is loaded all the same.
        EXPECT_EQ(player->geometry(), QRect(0, 0, 1918, 1018)) << c.what;
        EXPECT_EQ(player->loads.size(), 1) << c.what;
    }
}

TEST_F(LoopFixture, PlaysInOrderEndlesslyAndSkipsWhatFails)
{
    platform::fake::ScriptedPlayer* player = nullptr;
    const QStringList list{videos[0], videos[1], videos[2]};
    auto loop = open(&list, &player);
    EXPECT_EQ(player->loads, QStringList{videos[0]});
    // Each round ends one video, and the next load follows within setState. Three rounds after the
    // first load make four loads, the last being a again.
    for (int i = 0; i < 3; ++i) {
        player->setState(PlayState::Playing);
        player->setState(PlayState::Ended);
    }
    EXPECT_EQ(player->loads, (QStringList{videos[0], videos[1], videos[2], videos[0]}));

    // b cannot be opened: it is skipped now and on every later round.
    player->setState(PlayState::Ended);
    // The fifth load was b. Its failure brings c at once, and the two Ended below bring a and then
    // c, without b: eight loads so far.
    player->setState(PlayState::Failed);
    EXPECT_EQ(player->loads.mid(4), (QStringList{videos[1], videos[2]}));
    player->setState(PlayState::Ended);
    player->setState(PlayState::Ended);
    EXPECT_EQ(player->loads.mid(6), (QStringList{videos[0], videos[2]}));

    // A player that comes back ready is given the current video again, within the timer.
    player->setState(PlayState::Ready);
    ASSERT_TRUE(waitFor([&] { return player->loads.size() == 9; }, 15000));
    EXPECT_EQ(player->loads.last(), videos[2]);
    EXPECT_FALSE(loop->LoopStopped());
}

TEST_F(LoopFixture, WhenEveryVideoFailsTheFrameStaysAloneAndNothingIsReloaded)
{
    platform::fake::ScriptedPlayer* player = nullptr;
    // A video outside the video folder is never given to the player.
    const QString outside = suite.filePath(QStringLiteral("template/1.png"));
    // Only the first and last entries reach the player. The third names a file that exists in the
    // folder, but as a relative path, and it is passed over like the outside one.
    const QStringList list{videos[0], outside, QStringLiteral("vedio/c.avi"), videos[1]};
    auto loop = open(&list, &player);
    player->setState(PlayState::Failed);
    EXPECT_EQ(player->loads, (QStringList{videos[0], videos[1]}));
    // One entry is still untried after the first failure, so the loop goes on; the second failure
    // leaves none and ends it.
    EXPECT_FALSE(loop->LoopStopped());
    player->setState(PlayState::Failed);
    EXPECT_TRUE(loop->LoopStopped());
    EXPECT_TRUE(player->isHidden());
    player->setState(PlayState::Ready);
    // The condition is never met, so this lets the full 700 ms pass, in which a delayed reload
    // would add a third load.
    waitFor([] { return false; }, 700);
    EXPECT_EQ(player->loads.size(), 2);
    EXPECT_FALSE(loop->m_frame->isHidden());
}

TEST_F(LoopFixture, EnterAndEscapeDoNothingOnlyTheExitButtonCloses)
{
    platform::fake::ScriptedPlayer* player = nullptr;
    auto loop = open(&videos, &player);
    loop->show();
    // QDialog by itself closes on Escape, and Enter presses its default button, so the window has
    // to hold these keys back.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(loop.get(), Qt::Key(key));
        EXPECT_TRUE(loop->isVisible()) << key;
    }
    QTest::mouseClick(loop->ExitButton(), Qt::LeftButton);
    EXPECT_FALSE(loop->isVisible());
    EXPECT_EQ(loop->result(), QDialog::Rejected);
    // Closing also gives up the player, so the `player` pointer above must not be used from here
    // on.
    EXPECT_EQ(loop->Player(), nullptr);
}

namespace {

// Threads of this process that libmpv runs (it names them "mpv/...").
int mpvThreads()
{
    int count = 0;
    // Linux lists each thread of the process as a folder under /proc/self/task, with the thread's
    // name in its comm file.
    QDirIterator it(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext())
        count += testsupport::readFile(it.next() + QStringLiteral("/comm")).startsWith("mpv/");
    return count;
}

} // namespace

TEST_F(LoopFixture, RealClipsPlayInOrderBrokenOnesAreSkippedAndExitEndsThePlayer)
{
    testsupport::ScopedEnv silent("SUITE_SOUND", "none");
    struct Clip {
        const char* name;
        QColor colour;
    } clips[] = {{"1-red.avi", QColor(220, 30, 30)},
                 {"3-green.avi", QColor(30, 200, 40)},
                 {"4-blue.avi", QColor(30, 40, 220)}};
    QStringList list;
    for (const Clip& c : clips) {
        const QString path = suite.filePath(QStringLiteral("vedio/") + QLatin1String(c.name));
        ASSERT_TRUE(testsupport::writeSolidClip(path, QSize(160, 90), c.colour, 12));
        list << path;
    }
    const QString broken = suite.filePath(QStringLiteral("vedio/2-broken.avi"));
    writeFile(broken, "this is no video");
    // The broken file goes between red and green, so the loop meets it in the first round and must
    // pass over it to reach green.
    list.insert(1, broken);

    const int threadsBefore = mpvThreads();
    auto loop = std::make_unique<CDlgMciPlay>(
        nullptr, platform::video::makeMpvPlayer(platform::video::RenderPath::Software));
    loop->m_videoList = &list;
    platform::video::Player* player = loop->Player();
    QStringList played;
    QList<QRgb> seen;
    // Connected before OnInitDialog, which starts the first video, so that no state is missed. The
    // broken file is expected not to reach Playing, so its name must be absent from `played`.
    QObject::connect(player, &platform::video::Player::stateChanged, [&](PlayState s) {
        if (s == PlayState::Playing)
            played << QFileInfo(player->source()).fileName();
    });
    QObject::connect(player, &platform::video::Player::framePresented, [&] {
        const QImage shot = player->grab().toImage();
        seen << shot.pixel(shot.rect().center());
    });
    loop->OnInitDialog();
    loop->show();
    ASSERT_TRUE(waitFor([&] { return played.size() >= 4; }, 30000)) << played.join(u' ');
    EXPECT_EQ(played.mid(0, 4),
              (QStringList{"1-red.avi", "3-green.avi", "4-blue.avi", "1-red.avi"}));
    EXPECT_GT(mpvThreads(), threadsBefore);
    // Each clip's colour reached the player's view.
    for (const Clip& c : clips) {
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](QRgb p) {
            return testsupport::colourDistance(p, c.colour.rgb()) <= 40;
        })) << c.name;
    }

    QTest::mouseClick(loop->ExitButton(), Qt::LeftButton);
    EXPECT_EQ(loop->Player(), nullptr);
    // There is no wait here: libmpv's threads must have ended by the time the click returns.
    EXPECT_EQ(mpvThreads(), threadsBefore);
}

TEST_F(LoopFixture, RealPlayerWithOnlyBrokenVideosStops)
{
    testsupport::ScopedEnv silent("SUITE_SOUND", "none");
    auto loop = std::make_unique<CDlgMciPlay>(
        nullptr, platform::video::makeMpvPlayer(platform::video::RenderPath::Software));
    loop->m_videoList = &videos; // three text files named .avi
    loop->OnInitDialog();
    loop->show();
    EXPECT_TRUE(waitFor([&] { return loop->LoopStopped(); }, 15000));
    // The window still has its player after a stop, only hidden; the exit button is what removes
    // it.
    EXPECT_TRUE(loop->Player()->isHidden());
}

// Uses the plain fixture, so the three text files of LoopFixture are not in the folder. The files
// are written before open(), after which m_videos is already filled: the upper-case .AVI is taken,
// notes.txt is not.
TEST_F(SigningFixture, VideoButtonShowsWithVideosAndOpensTheLoop)
{
    QDir(suite.path()).mkpath(QStringLiteral("vedio"));
    ASSERT_TRUE(testsupport::writeSolidClip(suite.filePath(QStringLiteral("vedio/clip.AVI")),
                                            QSize(160, 90), Qt::red, 5));
    writeFile(suite.filePath(QStringLiteral("vedio/notes.txt")), "x");
    testsupport::ScopedEnv silent("SUITE_SOUND", "none");
    testsupport::ScopedEnv software("SUITE_VIDEO", "software");
    auto dlg = open();
    EXPECT_EQ(dlg->m_videos, QStringList{suite.filePath(QStringLiteral("vedio/clip.AVI"))});
    ASSERT_TRUE(shown(*dlg, 1087));
    dlg->show();

    bool seen = false;
    // Registered before the click, because a modal window keeps mouseClick from returning until it
    // closes. The handler therefore has to press the exit button itself.
    testsupport::whenModal<CDlgMciPlay>([&](CDlgMciPlay* loop) {
        seen = true;
        EXPECT_EQ(loop->m_videoList, &dlg->m_videos);
        QTest::mouseClick(loop->ExitButton(), Qt::LeftButton);
    });
    QTest::mouseClick(dlg->Button(1087), Qt::LeftButton);
    // The checks in the handler run only if the loop opened, so this one catches a click that
    // opened nothing.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(dlg->isVisible());
}
