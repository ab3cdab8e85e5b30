// The camera's easing with a virtual clock, panning limits, picking and focus swaps.
#include "WallFixture.h"

#include "CameraAnimator.h"

#include <cmath>

using irr::core::vector3df;
using irr::scene::CameraAnimator;

namespace {

// Joins a wall of generated pictures, a camera and the animator under test. The animator's time is
// whatever frame() is given, so tests choose the length of each step. The wall works on the
// engine's device and is declared after engine, so it is destroyed first; camera and animator are
// plain pointers kept alive by the scene.
struct Rig {
    explicit Rig(int pictures = 0, QSize photo = QSize(1440, 900))
        : engine(QSize(1920, 1080), photo)
    {
        // The files must exist before setFolder and buildWall read the folder. The red part of the
        // colour is 20 * i, which stays within 255 up to i = 12.
        for (int i = 0; i < pictures; ++i)
            writePicture(dir.filePath(QStringLiteral("%1.jpg").arg(i)), {160, 100},
                         QColor(20 * i, 100, 200));
        wall = std::make_unique<vemo::wall::CWallManager>(engine.device, 1920);
        wall->setFolder(dir.path());
        extent = wall->buildWall();
        camera = engine.smgr()->addCameraSceneNode(nullptr, vector3df(0, 0, -2500),
                                                   vector3df(200, 0, 0), 0);
        animator = new CameraAnimator(wall.get(), engine.device, engine.smgr(), 0, photo.width(),
                                      photo.height());
        animator->setScreenWidth(1920);
        camera->addAnimator(animator);
        // addAnimator takes its own reference, so this gives up the one from new and leaves the
        // camera as the owner.
        animator->drop();
        // Half the extent is the middle of the wall: an extent of 1600 gives a goal X of 800.
        animator->setZoom(extent / 2.0f, true);
    }
    // One frame at virtual time t: the animator steps, then the camera's view is refreshed.
    void frame(irr::u32 t)
    {
        animator->animateNode(camera, t);
        camera->OnRegisterSceneNode();
        camera->render();
    }
    void press(int x, int y)
    {
        irr::SEvent e{};
        e.EventType = irr::EET_MOUSE_INPUT_EVENT;
        e.MouseInput.Event = irr::EMIE_LMOUSE_PRESSED_DOWN;
        e.MouseInput.X = x;
        e.MouseInput.Y = y;
        animator->OnEvent(e);
        // Ends a drag that a press on empty space begins, so later frames do not pan. A test that
        // wants the drag turns it on again.
        animator->setDragging(false);
    }
    // Projects the node's centre with the camera's current matrices, so run frame() after the
    // camera moves and before asking for a point to press.
    QPoint screenOf(irr::scene::ISceneNode* node)
    {
        const auto p =
            engine.smgr()->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(
                node->getAbsolutePosition(), camera);
        return {p.X, p.Y};
    }
    NullEngine engine;
    QTemporaryDir dir;
    std::unique_ptr<vemo::wall::CWallManager> wall;
    irr::scene::ICameraSceneNode* camera = nullptr;
    CameraAnimator* animator = nullptr;
    int extent = 0;
};

} // namespace

TEST(CameraAnimator, EasesToTheOverviewAndSnaps)
{
    Rig rig;
    irr::u32 t = 0;
    float lastZ = rig.camera->getPosition().Z;
    int frames = 0;
    // The exact comparison is intended: the loop ends only if the animator lands on -700 itself.
    // The cap of 2000 frames stops a camera that merely creeps closer.
    while (rig.camera->getPosition().Z != -700.0f && frames < 2000) {
        rig.frame(t += 20);
        const float z = rig.camera->getPosition().Z;
        ASSERT_GT(z, lastZ) << "moves towards the goal every frame";
        ASSERT_LE(z, -700.0f) << "never overshoots";
        lastZ = z;
        ++frames;
    }
    EXPECT_EQ(rig.camera->getPosition().Z, -700.0f) << "snaps onto the goal";
    EXPECT_LT(frames, 400);
    // First step from -2500: sqrt(1800) x 20 x 0.02 s.
    Rig fresh;
    fresh.frame(20);
    // The distance is 2500 - 700 = 1800, so the step is about 42.43 x 0.4 = 16.97 and Z becomes
    // about -2483.03.
    EXPECT_NEAR(fresh.camera->getPosition().Z, -2500 + std::sqrt(1800.0f) * 20 * 0.02f, 1e-3);
}

TEST(CameraAnimator, LongPauseCountsAsOneShortFrame)
{
    Rig a, b;
    a.frame(20);
    // Taken as a full 5 s, the same formula would give a step of about 4243, far past the 1800
    // left to the goal.
    b.frame(5000); // 5 s without frames
    EXPECT_FLOAT_EQ(a.camera->getPosition().Z, b.camera->getPosition().Z);
    a.frame(40);
    b.frame(5020);
    EXPECT_FLOAT_EQ(a.camera->getPosition().Z, b.camera->getPosition().Z);
}

TEST(CameraAnimator, PanStaysWithinTheWall)
{
    Rig rig(6); // three columns: extent 1600, pan range 0..1600
    ASSERT_EQ(rig.extent, 1600);
    EXPECT_EQ(rig.animator->maxX(), 1600);
    EXPECT_FLOAT_EQ(rig.animator->goalX(), 800);
    // The goal moves against the pointer: 10 pixels to the left add 10 * kPanPerPixel to X.
    const struct {
        int fromX, toX;
        float goal;
    } drags[] = {
        {500, 490, 800 + 10 * CameraAnimator::kPanPerPixel},
        {500, 0, 1600}, // far left drag: clamped at the right end
        {0, 1000, 0},   // far right drag: clamped at 0
    };
    irr::u32 t = 0;
    rig.frame(t += 20); // the animator knows its camera from the first frame on
    for (const auto& d : drags) {
        // Puts the goal back to 800, so each row starts from the middle and not from where the
        // last drag ended.
        rig.animator->setZoom(800, true);
        // A Y of -2000 lies far above the screen, where no cube can be hit.
        rig.press(d.fromX, -2000); // nothing there: starts a drag
        rig.animator->setDragging(true);
        rig.animator->setCursorPosition(d.toX, -2000);
        rig.frame(t += 20);
        EXPECT_NEAR(rig.animator->goalX(), d.goal, 1e-2) << d.fromX << "->" << d.toX;
        rig.animator->setDragging(false);
    }
}

TEST(CameraAnimator, PressFocusesSwapsTexturesAndUnfocuses)
{
    Rig rig(4);
    irr::u32 t = 0;
    // 300 frames of 20 ms are 6 s of virtual time. The camera has to be at rest before screen
    // points are taken from it.
    for (int i = 0; i < 300; ++i)
        rig.frame(t += 20);
    EXPECT_FALSE(rig.animator->moving()) << "settled on the overview";
    auto* n0 = rig.wall->getNodes()[0];
    auto* n1 = rig.wall->getNodes()[1];
    // Kept as a pointer to show later that this very texture comes back, not a fresh copy.
    const irr::video::ITexture* thumb0 = rig.wall->textureOf(n0);
    const size_t textures = rig.wall->textures().count();

    const QPoint p0 = rig.screenOf(n0);
    // The camera is settled for both calls, so the result depends on the point: 1 over a cube, 0
    // in the empty corner.
    EXPECT_EQ(rig.animator->isCameraAtRest(p0.x(), p0.y()), 1);
    EXPECT_EQ(rig.animator->isCameraAtRest(5, 5), 0);
    // No picture loader is set, so the full picture is loaded inside the press and can be checked
    // before the next frame.
    rig.press(p0.x(), p0.y());
    ASSERT_EQ(rig.animator->focus(), n0);
    const QSize focusSize = rig.wall->textureSize(rig.wall->textureOf(n0));
    EXPECT_NE(rig.wall->textureOf(n0), thumb0);
    EXPECT_EQ(focusSize, QSize(1440, 900)) << "the focus is loaded at the photo size";
    EXPECT_EQ(rig.wall->textures().count(), textures + 1) << "one full picture beside the wall";

    rig.frame(t += 20);
    EXPECT_TRUE(rig.animator->moving());
    for (int i = 0; i < 400; ++i)
        rig.frame(t += 20);
    EXPECT_FALSE(rig.animator->moving()) << "settled on the focus";
    EXPECT_FLOAT_EQ(n0->getPosition().Z, CameraAnimator::kFocusZ);
    EXPECT_FLOAT_EQ(rig.camera->getPosition().X, n0->getPosition().X);
    EXPECT_FLOAT_EQ(rig.camera->getPosition().Y, n0->getPosition().Y);
    const QRect shown = rig.animator->findPictureRect();
    EXPECT_NEAR(shown.width(), 1440, 1440 * 0.05) << "the focus appears at the photo size";

    // Pressing the focus keeps it.
    const QPoint f = rig.screenOf(n0);
    rig.press(f.x(), f.y());
    EXPECT_EQ(rig.animator->focus(), n0);

    // A press on another cube moves the focus; the first goes back with its thumbnail.
    const QPoint p1 = rig.screenOf(n1);
    rig.press(p1.x(), p1.y());
    ASSERT_EQ(rig.animator->focus(), n1);
    rig.frame(t += 20);
    EXPECT_FLOAT_EQ(n0->getPosition().Z, 0);
    EXPECT_EQ(rig.wall->textureOf(n0), thumb0);
    // Still one above the wall's own count: the full picture of n0 went when that of n1 came.
    EXPECT_EQ(rig.wall->textures().count(), textures + 1);

    // A press on empty space restores the thumbnail and drops the focus.
    rig.press(10, -2000);
    EXPECT_EQ(rig.animator->focus(), nullptr);
    EXPECT_EQ(rig.animator->goalZ(), CameraAnimator::kOverviewZ);
    // Thumbnails are a third of the photo size each way: 1440x900 gives 480x300.
    EXPECT_EQ(rig.wall->textureSize(rig.wall->textureOf(n1)), QSize(480, 300));
    EXPECT_EQ(rig.wall->textures().count(), textures);
}

TEST(CameraAnimator, ATourHoldsOneFullPictureAtATime)
{
    Rig rig(3, QSize(150, 90));
    irr::u32 t = 0;
    rig.frame(t += 20);
    auto* n0 = rig.wall->getNodes()[0];
    auto* n1 = rig.wall->getNodes()[1];
    const size_t textures = rig.wall->textures().count();
    for (int i = 0; i < 1000; ++i) {
        // The last round is i = 999, which focuses node 0; i = 998 focused node 2. The checks
        // after the loop rely on this.
        rig.animator->focusNode(rig.wall->getNodes()[size_t(i % 3)]);
        rig.frame(t += 20);
        ASSERT_EQ(rig.wall->fullCount(), 1) << i;
    }
    EXPECT_EQ(rig.wall->textures().count(), textures + 1);
    EXPECT_EQ(rig.wall->textureSize(rig.wall->textureOf(n0)), QSize(150, 90));
    EXPECT_EQ(rig.wall->textureSize(rig.wall->textureOf(n1)), QSize(50, 30));
    EXPECT_FLOAT_EQ(rig.wall->getNodes()[2]->getPosition().Z, 0) << "the previous focus moves back";
    EXPECT_FLOAT_EQ(n0->getPosition().Z, CameraAnimator::kFocusZ);

    // A full picture decoded for an earlier focus comes too late and is dropped.
    unsigned serial = 0;
    // With a loader set, focusNode only hands out a request with a serial; the picture arrives
    // through pictureLoaded.
    rig.animator->setPictureLoader([&](unsigned s, const QString&, QSize) { serial = s; });
    rig.animator->focusNode(n1);
    // Copied now because the next focusNode overwrites serial.
    const unsigned late = serial;
    rig.animator->focusNode(n0);
    QImage picture(150, 90, QImage::Format_RGB32);
    picture.fill(Qt::red);
    rig.animator->pictureLoaded(late, picture);
    // Zero also shows that the thumbnail stands in while the new focus waits for its picture.
    EXPECT_EQ(rig.wall->fullCount(), 0);
    rig.animator->pictureLoaded(serial, picture);
    EXPECT_EQ(rig.wall->textureSize(rig.wall->textureOf(n0)), QSize(150, 90));
}

TEST(CameraAnimator, UnreadableFocusKeepsItsThumbnail)
{
    Rig rig(2);
    auto* n0 = rig.wall->getNodes()[0];
    irr::video::ITexture* thumb = rig.wall->textureOf(n0);
    // Removed after the wall was built, so the thumbnail exists and only loading the full picture
    // fails.
    QFile::remove(rig.dir.filePath("0.jpg"));
    rig.animator->focusNode(n0);
    EXPECT_EQ(rig.animator->focus(), n0);
    EXPECT_EQ(rig.wall->textureOf(n0), thumb);
    // Checks the material too, since that is what gets drawn, not just the wall's own record.
    EXPECT_EQ(n0->getMaterial(0).getTexture(0), thumb);
}
