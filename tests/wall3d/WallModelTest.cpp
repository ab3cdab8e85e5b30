// The wall's layout, thumbnails, folder listing, arrivals and texture bookkeeping.
#include "WallFixture.h"

#include "CLocalImageItem.h"
#include "SideBySide.h"
#include "WallLayout.h"

#include <QFile>
#include <QThread>
#include <QThreadPool>

#include <cmath>
#include <mutex>
#include <set>

using namespace vemo::wall;
using irr::scene::ISceneNode;

// Each expected step is 5/12 of the width: 1920 * 5 / 12 = 800 and 1024 * 5 / 12 = 426.6667. The
// tolerance covers the rounded literals.
TEST(WallLayout, StepFollowsScreenWidth)
{
    const struct {
        int width;
        double step;
    } rows[] = {{1920, 800.0}, {1440, 600.0}, {1024, 426.6667}, {800, 333.3333}};
    for (const auto& r : rows)
        EXPECT_NEAR(layoutStep(r.width), r.step, 1e-3) << r.width;
}

TEST(WallLayout, TwoRowsFirstHalfOnTop)
{
    const double s = 800;
    // The top row takes the larger half and each row starts again at column 0: of 5 pictures, 0 to
    // 2 stand on top at 0, 800 and 1600, and 3 and 4 below at 0 and 800.
    const struct {
        int i, n;
        Slot slot;
    } rows[] = {
        {0, 1, {0, kTopRowY}},     {0, 2, {0, kTopRowY}},     {1, 2, {0, kBottomRowY}},
        {2, 5, {1600, kTopRowY}},  {3, 5, {0, kBottomRowY}},  {4, 5, {800, kBottomRowY}},
        {5, 10, {0, kBottomRowY}}, {4, 10, {3200, kTopRowY}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(buildSlot(r.i, r.n, s), r.slot) << r.i << " of " << r.n;
    // Arrivals continue after 5 built pictures: bottom at 2 steps, then top at 3 steps.
    EXPECT_EQ(arrivalSlot(5, s), (Slot{1600, kBottomRowY}));
    // Unlike built pictures, arrivals fill column by column: index 6 gives 6 / 2 = 3 steps and,
    // being even, the top row; index 5 rounds down to 2 steps and goes below.
    EXPECT_EQ(arrivalSlot(6, s), (Slot{2400, kTopRowY}));
    // Two steps are 853.33, and the extent drops the fraction.
    EXPECT_EQ(columnExtent(4, 426.6667), 853);
}

TEST(WallLayout, ThumbnailsFitAThirdOfThePhoto)
{
    // The box is a third of the photo each way, 480 x 300 for 1440 x 900. A larger picture keeps
    // its proportions: 1600 x 1200 shrinks by 4 to 400 x 300. One smaller than the box both ways
    // does not: 300 x 200 becomes 480 x 300, not 450 x 300. The area of 60000 x 60000 is 3.6
    // billion, more than a 32-bit int holds.
    const struct {
        QSize picture, photo, thumb;
    } rows[] = {
        {{1600, 1200}, {1440, 900}, {400, 300}}, // height decides
        {{300, 200}, {1440, 900}, {480, 300}},   // small pictures stretch to the box
        {{4000, 1000}, {1440, 900}, {480, 120}}, // width decides
        {{1920, 1080}, {1536, 864}, {512, 288}},
        {{100, 100}, {2, 2}, {}}, // no box: nothing, no division by zero
        {{0, 50}, {1440, 900}, {}},
        {{60000, 60000}, {1440, 900}, {300, 300}}, // no overflow
    };
    for (const auto& r : rows)
        EXPECT_EQ(thumbnailSize(r.picture, r.photo), r.thumb)
            << r.picture.width() << "x" << r.picture.height();
}

TEST(WallLayout, PictureNamesByLastThreeLettersAnyCase)
{
    // No dot is needed, so "xbmp" counts, while "a.jpeg" ends in "peg" and does not. Names shorter
    // than three letters must give false.
    const struct {
        const char* name;
        bool picture;
    } rows[] = {
        {"a.jpg", true}, {"IMG_1.JPG", true}, {"NOTE.PNG", true},
        {"x.Bmp", true}, {"xbmp", true},      {"a.jpeg", false},
        {"ab", false},   {"", false},         {"clip.mp4", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(isImageFile(QString::fromUtf8(r.name)), r.picture) << r.name;
}

// Gives each test its own engine and temporary folder. Tests create the wall as a local, so it is
// destroyed before the engine whose device it was given.
class WallManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Taken before a test creates its wall, so that a later difference can only come from what
        // the test did.
        baseTextures = engine.driver()->getTextureCount();
    }
    // The wall keeps its textures out of the driver's list.
    void expectDriverListUnchanged() const
    {
        EXPECT_EQ(engine.driver()->getTextureCount(), baseTextures);
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    // A cube's scale is its picture's size in pixels. Rounding matters because the scale is a
    // float: 299.9999 would become 299 with the cast alone.
    static QSize sizeOf(ISceneNode* n)
    {
        return QSize(int(std::lround(n->getScale().X)), int(std::lround(n->getScale().Y)));
    }

    NullEngine engine;
    QTemporaryDir dir;
    irr::u32 baseTextures = 0;
};

TEST_F(WallManagerTest, FolderBuildsSortedRowsKeepingRealNames)
{
    writePicture(file("IMG_1.JPG"), {1600, 1200}, Qt::red, "JPG");
    writePicture(file("b.png"), {300, 200}, Qt::green);
    writePicture(file("NOTE.PNG"), {300, 200}, Qt::blue, "PNG");
    writePicture(file("c.bmp"), {100, 100}, Qt::yellow);
    writePicture(file("a.jpeg"), {100, 100}, Qt::white, "JPEG");
    // The temporary QFile leaves an empty file behind and closes it at the end of the statement.
    QFile(file("ab")).open(QIODevice::WriteOnly);
    QFile broken(file("d.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    // Closing flushes the text, so the wall finds a file with a picture's name whose content
    // cannot be decoded.
    broken.close();
    writePicture(file("e.jpg"), {900, 1600}, Qt::cyan);
    // A folder with a picture's name must not take a slot.
    QDir(dir.path()).mkdir("sub.jpg");
    const QString cwd = QDir::currentPath();

    CWallManager wall(engine.device, 1920);
    wall.setFolder(dir.path());
    const int extent = wall.buildWall();
    EXPECT_EQ(QDir::currentPath(), cwd) << "the working directory must not change";

    // Sorted: IMG_1.JPG NOTE.PNG b.png c.bmp d.jpg e.jpg -> 6 slots, d.jpg left empty.
    const auto& nodes = wall.getNodes();
    // Fatal on purpose: the loop below indexes the five expected rows by node, and more nodes
    // would read past them.
    ASSERT_EQ(nodes.size(), 5u);
    // Of 6 slots, 3 are on top. The unreadable d.jpg is index 4, so x 800 in the bottom row stays
    // empty and e.jpg keeps 1600. Its 900 x 1600 shrinks to a height of 300: 900 * 300 / 1600 =
    // 168.75, cut to 168.
    const struct {
        const char* name;
        float x, y;
        QSize size;
    } want[] = {
        {"IMG_1.JPG", 0, 270, {400, 300}}, {"NOTE.PNG", 800, 270, {480, 300}},
        {"b.png", 1600, 270, {480, 300}},  {"c.bmp", 0, -270, {480, 300}},
        {"e.jpg", 1600, -270, {168, 300}},
    };
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_STREQ(nodes[i]->getName(), want[i].name);
        EXPECT_FLOAT_EQ(nodes[i]->getPosition().X, want[i].x) << want[i].name;
        EXPECT_FLOAT_EQ(nodes[i]->getPosition().Y, want[i].y) << want[i].name;
        EXPECT_EQ(sizeOf(nodes[i]), want[i].size) << want[i].name;
        EXPECT_EQ(nodes[i]->getMaterial(0).getTexture(0), wall.textureOf(nodes[i]));
    }
    // The extent is the x of the last column, not the wall's width: three columns stand at 0, 800
    // and 1600.
    EXPECT_EQ(extent, 2 * 800);
    EXPECT_TRUE(QFile::exists(file("IMG_1.JPG"))) << "files are never renamed";
    EXPECT_EQ(wall.textures().count(), 5u);
    expectDriverListUnchanged();

    wall.clearWall();
    EXPECT_TRUE(wall.getNodes().empty());
    EXPECT_EQ(wall.textures().count(), 0u);
}

TEST_F(WallManagerTest, EmptyFolderAndSingleOrPair)
{
    CWallManager wall(engine.device, 1440);
    wall.setFolder(dir.path());
    EXPECT_EQ(wall.buildWall(), 0);
    EXPECT_EQ(wall.firstNode(), nullptr);
    EXPECT_EQ(wall.nextNode("x"), nullptr);

    writePicture(file("1.jpg"), {64, 48}, Qt::red);
    wall.setFolder(dir.path());
    EXPECT_EQ(wall.buildWall(), 0);
    ASSERT_EQ(wall.getNodes().size(), 1u);
    EXPECT_EQ(wall.getNodes()[0]->getPosition(), irr::core::vector3df(0, 270, 0));

    writePicture(file("2.jpg"), {64, 48}, Qt::red);
    // Building again replaces the nodes; adding to them would give 1 + 2 = 3. The second picture
    // goes below the first in column 0, so the extent stays 0.
    wall.setFolder(dir.path());
    EXPECT_EQ(wall.buildWall(), 0);
    ASSERT_EQ(wall.getNodes().size(), 2u);
    EXPECT_EQ(wall.getNodes()[1]->getPosition(), irr::core::vector3df(0, -270, 0));
}

TEST_F(WallManagerTest, ArrivalsAreShownFirstThenTheTourResumes)
{
    for (int i = 0; i < 10; ++i)
        writePicture(file(QStringLiteral("p%1.jpg").arg(i)), {64, 48}, Qt::gray);
    // Arrivals lie outside the wall's folder, so the rebuild at the end finds just the ten
    // pictures again.
    QTemporaryDir inbox;
    auto arrival = [&](const char* name) {
        const QString path = inbox.filePath(QString::fromUtf8(name));
        writePicture(path, {64, 48}, Qt::red);
        return path;
    };
    CWallManager wall(engine.device, 1920);
    wall.setFolder(dir.path());
    wall.buildWall();
    // This reference follows the wall: arrivals appear at its end from index 10, and the rebuild
    // below refills it.
    const auto& nodes = wall.getNodes();
    ASSERT_EQ(nodes.size(), 10u);
    // Only readable pictures arrive.
    EXPECT_EQ(wall.addImage(inbox.filePath("notes.txt")), 0);
    EXPECT_EQ(wall.addImage(inbox.filePath("missing.jpg")), 0);
    ASSERT_EQ(nodes.size(), 10u);

    // Ten built pictures fill columns 0 to 4, so index 10 stands at 5 * 800 = 4000. A refused
    // picture returns 0 instead.
    EXPECT_EQ(wall.addImage(arrival("n1.jpg")), 4000); // column 5, top row
    EXPECT_EQ(wall.addImage(arrival("n2.jpg")), 4000); // same column, bottom row
    ISceneNode* a1 = nodes[10];
    ISceneNode* a2 = nodes[11];
    EXPECT_FLOAT_EQ(a1->getPosition().Y, 270);
    EXPECT_FLOAT_EQ(a2->getPosition().Y, -270);

    // The order of these calls matters, because the wall remembers where the tour was left.
    // Leaving nodes[3] for the arrivals makes the tour resume at nodes[4] after the last of them.
    EXPECT_EQ(wall.nextNode(nodes[3]->getName()), a1);
    EXPECT_EQ(wall.nextNode(a1->getName()), a2);
    EXPECT_EQ(wall.nextNode(a2->getName()), nodes[4]);
    EXPECT_EQ(wall.nextNode(nodes[4]->getName()), nodes[5]);
    EXPECT_EQ(wall.previousNode(nodes[0]->getName()), nullptr);
    EXPECT_EQ(wall.previousNode(nodes[5]->getName()), nodes[4]);

    // From the last picture the arrivals show and there is nothing to return to.
    ASSERT_NE(wall.addImage(arrival("n3.png")), 0);
    ASSERT_NE(wall.addImage(arrival("n4.png")), 0);
    ISceneNode* a3 = nodes[12];
    ISceneNode* a4 = nodes[13];
    EXPECT_EQ(wall.nextNode(a2->getName()), a3);
    EXPECT_EQ(wall.nextNode(a3->getName()), a4);
    EXPECT_EQ(wall.nextNode(a4->getName()), nullptr);

    // A folder change empties the queue.
    ASSERT_NE(wall.addImage(arrival("n5.png")), 0);
    wall.setFolder(dir.path());
    wall.buildWall();
    EXPECT_EQ(wall.arrivalCount(), 0u);
    EXPECT_EQ(wall.nextNode(nodes[9]->getName()), nullptr);
}

TEST_F(WallManagerTest, OnlyTheFullPictureShownNowIsKept)
{
    writePicture(file("a.jpg"), {64, 48}, Qt::red);
    writePicture(file("b.jpg"), {64, 48}, Qt::blue);
    CWallManager wall(engine.device, 1920);
    wall.setFolder(dir.path());
    wall.buildWall();
    ISceneNode* a = wall.getNodes().at(0);
    ISceneNode* b = wall.getNodes().at(1);
    // Kept to check that the very same texture comes back after the full pictures.
    irr::video::ITexture* thumbA = wall.textureOf(a);
    QImage full(640, 480, QImage::Format_RGB32);
    full.fill(Qt::red);
    // Even rounds use b and odd ones a. A full texture kept by each round would leave 50 extra in
    // the count below.
    for (int i = 0; i < 50; ++i) {
        ISceneNode* node = i % 2 ? a : b;
        ASSERT_TRUE(wall.showFull(node, full));
        EXPECT_EQ(wall.textureSize(wall.textureOf(node)), QSize(640, 480));
        EXPECT_EQ(node->getMaterial(0).getTexture(0), wall.textureOf(node));
        wall.showThumbnail(node);
    }
    EXPECT_EQ(wall.textureOf(a), thumbA) << "the thumbnail texture stays for the cube";
    EXPECT_EQ(a->getMaterial(0).getTexture(0), thumbA);
    EXPECT_EQ(wall.fullCount(), 0);
    EXPECT_EQ(wall.textures().count(), 2u) << "no full picture left behind";
    // A picture shown twice replaces the first; a node of no wall gets nothing.
    ASSERT_TRUE(wall.showFull(a, full));
    ASSERT_TRUE(wall.showFull(a, full));
    EXPECT_FALSE(wall.showFull(nullptr, full));
    // Two thumbnails and one full picture: the second showing replaced the first, and the null
    // node added none.
    EXPECT_EQ(wall.textures().count(), 3u);
    expectDriverListUnchanged();
}

TEST_F(WallManagerTest, StepwiseBuildPlacesInAnyOrderAndHoldsArrivals)
{
    for (int i = 0; i < 5; ++i)
        writePicture(file(QStringLiteral("p%1.jpg").arg(i)), {64, 48}, Qt::gray);
    QTemporaryDir inbox;
    const QString arrival = inbox.filePath(QStringLiteral("new.jpg"));
    writePicture(arrival, {64, 48}, Qt::red);
    CWallManager wall(engine.device, 1920);
    wall.setFolder(dir.path());
    ASSERT_EQ(wall.beginBuild(), 5);
    const QStringList files = wall.sourceFiles();
    // The images are indexed like the file list, so one index picks both the picture and its slot.
    const std::vector<QImage> thumbs =
        CWallManager::decodeThumbnails(files, CRenderContext::getInstance().photoSize(), 2);
    EXPECT_EQ(wall.addImage(arrival), 0) << "held while the wall is built";
    // Placed out of order, yet the nodes must come out in folder order. Skipping index 2 leaves
    // its slot empty without moving the others.
    for (int i : {3, 0, 4, 1}) // picture 2 cannot be read
        wall.placeBuilt(i, thumbs[size_t(i)]);
    EXPECT_TRUE(wall.getNodes().empty()) << "nothing to tour before the build ends";
    // The extent counts slots, not placed pictures: the third column held only the missing picture
    // 2, and the rightmost cube stands at 800.
    EXPECT_EQ(wall.finishBuild(), 2 * 800);
    // The held arrival lands in that same third column, so the extent does not grow.
    EXPECT_EQ(wall.placeHeldArrivals(), 2 * 800);
    const auto& nodes = wall.getNodes();
    ASSERT_EQ(nodes.size(), 5u);
    const char* names[] = {"p0.jpg", "p1.jpg", "p3.jpg", "p4.jpg"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(nodes[size_t(i)]->getName(), names[i]);
    EXPECT_FLOAT_EQ(nodes[2]->getPosition().X, 0) << "p3 keeps its slot: bottom row, first column";
    EXPECT_FLOAT_EQ(nodes[2]->getPosition().Y, -270);
    EXPECT_EQ(wall.arrivalCount(), 1u);
    // An arrival's node is named by its full path, a built one by its file name alone.
    EXPECT_EQ(QString::fromUtf8(nodes[4]->getName()), arrival);

    // The wall goes in steps.
    EXPECT_EQ(wall.clearSome(2), 3);
    EXPECT_EQ(wall.arrivalCount(), 0u);
    EXPECT_EQ(wall.clearSome(10), 0);
    EXPECT_EQ(wall.textures().count(), 0u);
}

// The decoders work side by side in threads of Qt's pool (where Qt scales a picture inline),
// every one at once; each thread's follow-up runs after its work, and the call does not wait
// for it.
TEST(SideBySide, WorkRunsAtOnceInPoolThreadsAndTheFollowUpIsNotWaitedFor)
{
    constexpr int kThreads = 4;
    // Guards all the shared state below, which the pool threads and the test both use.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool released = false;
    std::set<QThread*> workers, followers;
    int inPool = 0, followed = 0;
    runSideBySide(
        kThreads,
        [&] {
            std::unique_lock<std::mutex> lock(mutex);
            workers.insert(QThread::currentThread());
            inPool += QThreadPool::globalInstance()->contains(QThread::currentThread());
            ++started;
            changed.notify_all();
            // Returns only once every thread has started: all work at once.
            changed.wait(lock, [&] { return started == kThreads; });
        },
        [&] {
            std::unique_lock<std::mutex> lock(mutex);
            // Holds each follow-up back until the test has seen the call return. If the call
            // waited for follow-ups, nothing could set the flag and it would never come back.
            changed.wait(lock, [&] { return released; });
            followers.insert(QThread::currentThread());
            ++followed;
            // Notified with the lock held, so the test cannot wake and destroy the condition
            // variable before this call is done.
            changed.notify_all();
        });
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_EQ(followed, 0);
    EXPECT_EQ(workers.size(), size_t(kThreads));
    EXPECT_EQ(inPool, kThreads);
    released = true;
    changed.notify_all();
    // The follow-ups use this function's locals by reference, so it must not return before the
    // last one has counted itself.
    changed.wait(lock, [&] { return followed == kThreads; });
    // Equal sets mean the follow-ups ran in the same threads as the work, and that each of those
    // threads ran one.
    EXPECT_EQ(followers, workers);
}
