/*
 * Checks the two cameras that take the place of hardware in the tests, and the loader that picks
 * one from the SUITE_CAMERA variable. SyntheticCamera paints a frame counter and, on request, a
 * device mark into its frames, and the tests read them back after cropping, scaling or a pass
 * through the Camera interface. ReplayCamera shows the pictures of a folder in turn. Both are used
 * in the order open, isFrameNew, getPixels, close, and the tests also cover what each call gives
 * before opening, after a loss and for bad input.
 */
#include "Camera.h"
#include "ReplayCamera.h"
#include "SyntheticCamera.h"
#include "TestSupport.h"

#include <QDir>
#include <QPointer>
#include <QSlider>

#include <gtest/gtest.h>

#include <vector>

using platform::fake::ReplayCamera;
using platform::fake::ReplayCameraOptions;
using platform::fake::SyntheticCamera;
using platform::fake::SyntheticCameraOptions;
using testsupport::waitFor;

namespace {

// Reads the current frame through the interface and returns a null image if the camera refuses.
// The device should be open, because the size of the buffer comes from its width and height.
QImage frameOf(platform::Camera& camera, int device = 0)
{
    QImage image(camera.width(device), camera.height(device), QImage::Format_RGB888);
    std::vector<unsigned char> rgb(size_t(image.width()) * size_t(image.height()) * 3);
    if (!camera.getPixels(device, rgb.data(), rgb.size()))
        return QImage();
    // The camera packs its rows without gaps, while QImage pads each line to a multiple of four
    // bytes. At a width of 33 that is 99 bytes against 100, so one copy of the whole block would
    // shift the rows.
    for (int y = 0; y < image.height(); ++y)
        memcpy(image.scanLine(y), rgb.data() + size_t(y) * size_t(image.width()) * 3,
               size_t(image.width()) * 3);
    return image;
}

// Without a format QImage chooses one from the file's suffix; it has to be given for a name such
// as d.txt.
bool writePicture(const QString& path, QColor colour, const char* format = nullptr)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, format);
}

// Compares channel by channel and leaves some room, because JPEG does not return the exact colours
// that were saved.
bool near(QColor a, QColor b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(SyntheticCamera, CounterBandSurvivesScaling)
{
    // 32 is the smallest width tested that carries the 32-bit counter, and 33 x 7 adds an odd
    // width with few rows. The check after the loops shows that 31 columns give no counter.
    const QSize sizes[] = {{32, 12}, {33, 7}, {640, 480}, {1280, 720}, {1920, 1080}};
    // No bit set, the lowest alone, both ends at once, a mixed pattern and all bits set, so a
    // swapped or lost end of the band would show.
    const quint32 counters[] = {0u, 1u, 0x80000001u, 123456789u, 0xffffffffu};
    for (QSize size : sizes) {
        for (quint32 counter : counters) {
            QImage frame(size, QImage::Format_RGB888);
            std::vector<unsigned char> rgb(size_t(size.width()) * size_t(size.height()) * 3);
            SyntheticCamera::render(counter, 0, size.width(), size.height(), rgb.data());
            for (int y = 0; y < size.height(); ++y)
                memcpy(frame.scanLine(y), rgb.data() + size_t(y) * size_t(size.width()) * 3,
                       size_t(size.width()) * 3);
            EXPECT_EQ(SyntheticCamera::frameCounter(frame), counter)
                << size.width() << 'x' << size.height();
            // Only the frames from 640 upwards are halved; the narrow ones would have too few
            // columns left. FastTransformation picks pixels without blending them, so the band
            // stays pure black and white.
            if (size.width() >= 128) {
                const QImage half =
                    frame.scaled(size / 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
                EXPECT_EQ(SyntheticCamera::frameCounter(half), counter)
                    << "half of " << size.width();
            }
        }
    }
    EXPECT_EQ(SyntheticCamera::frameCounter(QImage(31, 100, QImage::Format_RGB32)), std::nullopt);
}

TEST(SyntheticCamera, DeviceMarkReadsBackWhereverTheViewShowsIt)
{
    auto frame = [](QSize size, int mark) {
        QImage image(size, QImage::Format_RGB888);
        std::vector<unsigned char> rgb(size_t(size.width()) * size_t(size.height()) * 3);
        SyntheticCamera::render(77, 0, size.width(), size.height(), rgb.data(), mark);
        for (int y = 0; y < size.height(); ++y)
            memcpy(image.scanLine(y), rgb.data() + size_t(y) * size_t(size.width()) * 3,
                   size_t(size.width()) * 3);
        return image;
    };
    for (int mark = 1; mark <= 9; ++mark) {
        const QImage full = frame(QSize(640, 480), mark);
        EXPECT_EQ(SyntheticCamera::deviceMark(full), mark);
        EXPECT_EQ(SyntheticCamera::frameCounter(full), 77u) << "the mark spares the counter";
        // A two-camera view: the top-left 350 x 370 of the frame.
        EXPECT_EQ(SyntheticCamera::deviceMark(full.copy(0, 0, 350, 370), QSize(640, 480)), mark);
        // A large camera frame rescaled to the capture size.
        const QImage rescaled =
            frame(QSize(1920, 1080), mark)
                .scaled(640, 480, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        EXPECT_EQ(SyntheticCamera::deviceMark(rescaled), mark) << mark;
    }
    // Mark 0 means that none is painted. Neither that nor a corner of 60 x 60, too small to show
    // the mark, may yield a number.
    EXPECT_EQ(SyntheticCamera::deviceMark(frame(QSize(640, 480), 0)), std::nullopt);
    EXPECT_EQ(
        SyntheticCamera::deviceMark(frame(QSize(640, 480), 3).copy(0, 0, 60, 60), QSize(640, 480)),
        std::nullopt);
}

TEST(SyntheticCamera, DeliversTheSizeADriverWould)
{
    struct Row {
        QSize asked;
        QSize fixed;
        bool refuse;
        // A request that is too large is cut to 1920 x 1080 and one of zero raised to 16 x 16,
        // while a fixed size wins over whatever was asked.
        QSize delivered; // empty: the open fails
    } rows[] = {
        {{640, 480}, {}, false, {640, 480}}, {{100000, 100000}, {}, false, {1920, 1080}},
        {{0, 0}, {}, false, {16, 16}},       {{640, 480}, {1280, 720}, false, {1280, 720}},
        {{640, 480}, {}, true, {}},
    };
    for (const Row& r : rows) {
        SyntheticCameraOptions options;
        options.fixedSize = r.fixed;
        options.refuseOpen = r.refuse;
        SyntheticCamera camera(options);
        ASSERT_EQ(camera.deviceCount(), 1);
        EXPECT_EQ(camera.open(0, r.asked.width(), r.asked.height()), !r.delivered.isEmpty());
        // A default QSize is -1 x -1, but a camera that did not open reports 0 x 0, so the empty
        // row is translated first.
        EXPECT_EQ(QSize(camera.width(0), camera.height(0)),
                  r.delivered.isEmpty() ? QSize(0, 0) : r.delivered);
    }
    SyntheticCamera camera;
    // Only device 0 exists here; an index beyond either end is refused, and its name is empty.
    EXPECT_FALSE(camera.open(1, 640, 480));
    EXPECT_FALSE(camera.open(-1, 640, 480));
    EXPECT_EQ(camera.deviceName(1), QString());
}

TEST(SyntheticCamera, NewFramesCountUpUntilUnplugged)
{
    SyntheticCameraOptions options;
    // Long enough for the second isFrameNew below to fall into the same period as the first.
    options.framePeriodMs = 100;
    SyntheticCamera camera(options);
    unsigned char one[3];
    // Before open there is neither a frame nor any pixels.
    EXPECT_FALSE(camera.isFrameNew(0));
    EXPECT_FALSE(camera.getPixels(0, one, sizeof one));
    ASSERT_TRUE(camera.open(0, 320, 240));
    EXPECT_TRUE(camera.isFrameNew(0));
    const auto first = SyntheticCamera::frameCounter(frameOf(camera));
    ASSERT_TRUE(first);
    EXPECT_FALSE(camera.isFrameNew(0)); // nothing new within the same period
    ASSERT_TRUE(waitFor([&] { return camera.isFrameNew(0); }, 10000));
    const auto second = SyntheticCamera::frameCounter(frameOf(camera));
    ASSERT_TRUE(second);
    // Greater, not exactly one more: a slow test run may miss frames in between.
    EXPECT_GT(*second, *first);
    // A frame of 320 x 240 needs 230400 bytes, and the call must refuse instead of writing past
    // these three.
    EXPECT_FALSE(camera.getPixels(0, one, sizeof one)); // too small a buffer

    EXPECT_FALSE(camera.isLost(0));
    camera.unplug(0);
    EXPECT_TRUE(camera.isLost(0));
    // Here the wait is expected to run out: 100 ms pass without a new frame.
    EXPECT_FALSE(waitFor([&] { return camera.isFrameNew(0); }, 100));
    EXPECT_TRUE(frameOf(camera).isNull());
    EXPECT_FALSE(camera.errorText(0).isEmpty());
    camera.close(0);
    // Closing clears the loss and the size.
    EXPECT_FALSE(camera.isLost(0));
    EXPECT_EQ(camera.width(0), 0);
}

TEST(SyntheticCamera, SettingsPageChangesBrightnessLive)
{
    SyntheticCamera camera;
    EXPECT_EQ(camera.showSettingsPage(0), nullptr); // not open
    ASSERT_TRUE(camera.open(0, 64, 48));
    // QPointer turns null when the widget is destroyed, which is how the last line of this test
    // sees that close also removed the page.
    QPointer<QWidget> page = camera.showSettingsPage(0);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(camera.showSettingsPage(0), page.data()); // one page per device
    auto* slider = page->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->minimum(), -64);
    slider->setValue(20);
    ASSERT_EQ(camera.controls(0).size(), 1);
    EXPECT_EQ(camera.controls(0).front().value, 20);
    // The bars below the band get brighter; the band stays black and white.
    camera.isFrameNew(0);
    const QImage frame = frameOf(camera);
    const auto counter = SyntheticCamera::frameCounter(frame);
    ASSERT_TRUE(counter);
    std::vector<unsigned char> plain(64 * 48 * 3);
    // The same counter is rendered again without the added brightness, so the two pictures should
    // differ by the slider's 20 alone.
    SyntheticCamera::render(*counter, 0, 64, 48, plain.data());
    for (int x = 0; x < 64; x += 4) {
        // Row 47 is the last one, well below the band. The offset is 47 full rows of 64 pixels
        // plus x, times three bytes; a channel of 250 ends at 255, not 270.
        const unsigned char* p = plain.data() + (47 * 64 + x) * 3;
        EXPECT_EQ(
            frame.pixelColor(x, 47),
            QColor(std::min(255, p[0] + 20), std::min(255, p[1] + 20), std::min(255, p[2] + 20)))
            << x;
    }
    camera.close(0);
    EXPECT_TRUE(page.isNull());
}

TEST(ReplayCamera, PlaysThePicturesOfAFolderInNameOrder)
{
    QTemporaryDir dir;
    // Written out of order, so the expected list cannot come from the order of creation.
    ASSERT_TRUE(writePicture(dir.filePath("c.png"), Qt::blue));
    ASSERT_TRUE(writePicture(dir.filePath("a.png"), Qt::red));
    ASSERT_TRUE(writePicture(dir.filePath("b.jpg"), Qt::green));
    ASSERT_TRUE(
        writePicture(dir.filePath("d.txt"), Qt::yellow, "PNG")); // a picture whatever its name
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("notes.txt"), "not a picture"));
    // A picture's suffix alone is not enough: this file and the empty one must be left out, while
    // d.txt counts because of its content.
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("broken.png"), "garbage, not a png"));
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("empty.jpg"), QByteArray()));

    ReplayCameraOptions options;
    options.framePeriodMs = 150;
    ReplayCamera camera(dir.path(), options);
    QStringList names;
    for (const QString& p : camera.pictures())
        names << QFileInfo(p).fileName();
    EXPECT_EQ(names, (QStringList{"a.png", "b.jpg", "c.png", "d.txt"}));
    ASSERT_EQ(camera.deviceCount(), 1);
    EXPECT_FALSE(camera.deviceName(0).isEmpty());
    ASSERT_TRUE(camera.open(0, 64, 48));
    EXPECT_EQ(QSize(camera.width(0), camera.height(0)), QSize(64, 48));

    const QColor order[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    std::vector<int> seen;
    waitFor(
        [&] {
            if (camera.isFrameNew(0)) {
                const QImage frame = frameOf(camera);
                // Stays -1 if the middle of the frame matches none of the four colours, which then
                // fails the comparison at the end.
                int which = -1;
                for (int i = 0; i < 4; ++i) {
                    if (near(frame.pixelColor(32, 24), order[i]))
                        which = i;
                }
                // A picture seen several times in a row counts once, so the list holds the changes
                // only.
                if (seen.empty() || seen.back() != which)
                    seen.push_back(which);
            }
            // Six entries go beyond the four pictures: 0, 1, 2, 3, 0, 1 proves that the replay
            // starts over.
            return seen.size() >= 6;
        },
        15000);
    ASSERT_GE(seen.size(), 6u);
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], int(i % 4)) << i;
}

TEST(ReplayCamera, AFolderWithoutPicturesIsNoCamera)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("notes.txt"), "hello"));
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("fake.jpg"), "not a jpeg at all"));
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("empty.png"), QByteArray()));
    // A folder with a picture's suffix must not be taken for a picture.
    QDir(dir.path()).mkdir("sub.png");
    // A folder that does not exist behaves like one without pictures: no device, and an open that
    // fails.
    for (const QString& folder : {dir.path(), dir.filePath("missing")}) {
        ReplayCamera camera(folder);
        EXPECT_EQ(camera.deviceCount(), 0) << folder;
        EXPECT_FALSE(camera.open(0, 640, 480));
        EXPECT_EQ(camera.width(0), 0);
        EXPECT_FALSE(camera.isFrameNew(0));
    }
}

TEST(ReplayCamera, PicturesThatDoNotDecodeMakeTheDeviceLost)
{
    // A PNG cut after its header: recognised as a picture, but it has no pixels.
    QTemporaryDir dir;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir.filePath("whole.png")));
    const QByteArray whole = testsupport::readFile(dir.filePath("whole.png"));
    // 33 bytes are the 8-byte PNG signature and the 25-byte IHDR chunk. Format and size can be
    // read from them, but no pixel data follows.
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("cut.png"), whole.left(33)));
    // The cut file must be the only one left, or the camera would have a good picture to show.
    QFile::remove(dir.filePath("whole.png"));

    ReplayCamera camera(dir.path());
    ASSERT_EQ(camera.deviceCount(), 1);
    ASSERT_TRUE(camera.open(0, 32, 24));
    // The device opens and announces a frame as usual; the loss shows once the pixels have been
    // asked for, and no further frame is announced after that.
    EXPECT_TRUE(camera.isFrameNew(0));
    EXPECT_TRUE(frameOf(camera).isNull());
    EXPECT_TRUE(camera.isLost(0));
    EXPECT_FALSE(camera.errorText(0).isEmpty());
    EXPECT_FALSE(camera.isFrameNew(0));
}

TEST(CameraLoader, ChoosesTheDeviceFromTheEnvironment)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writePicture(dir.filePath("a.png"), Qt::red));
    {
        testsupport::ScopedEnv env("SUITE_CAMERA", "synthetic");
        auto camera = platform::makeCamera();
        // makeCamera returns the interface, so the cast is what tells which kind of camera was
        // chosen.
        EXPECT_NE(dynamic_cast<SyntheticCamera*>(camera.get()), nullptr);
        EXPECT_EQ(camera->deviceCount(), 1);
    }
    {
        // Two devices, each showing its own number; the plain device shows none.
        testsupport::ScopedEnv env("SUITE_CAMERA", "synthetic:2");
        auto camera = platform::makeCamera();
        ASSERT_NE(dynamic_cast<SyntheticCamera*>(camera.get()), nullptr);
        ASSERT_EQ(camera->deviceCount(), 2);
        EXPECT_NE(camera->deviceName(0), camera->deviceName(1));
        for (int device : {0, 1}) {
            ASSERT_TRUE(camera->open(device, 640, 480));
            ASSERT_TRUE(waitFor([&] { return camera->isFrameNew(device); }));
            // Devices count from 0 and marks from 1, so device 1 must show a 2. This also proves
            // that the two do not share a picture.
            EXPECT_EQ(SyntheticCamera::deviceMark(frameOf(*camera, device)), device + 1);
        }
    }
    {
        // A count of zero still gives one device.
        testsupport::ScopedEnv env("SUITE_CAMERA", "synthetic:0");
        EXPECT_EQ(platform::makeCamera()->deviceCount(), 1);
    }
    {
        // A value that names a folder selects the replay of its pictures.
        testsupport::ScopedEnv env("SUITE_CAMERA", dir.path().toLocal8Bit());
        auto camera = platform::makeCamera();
        auto* replay = dynamic_cast<ReplayCamera*>(camera.get());
        ASSERT_NE(replay, nullptr);
        EXPECT_EQ(replay->pictures().size(), 1);
    }
    {
        testsupport::ScopedEnv env("SUITE_CAMERA", "");
        auto camera = platform::makeCamera();
        EXPECT_EQ(dynamic_cast<SyntheticCamera*>(camera.get()), nullptr);
        EXPECT_EQ(dynamic_cast<ReplayCamera*>(camera.get()), nullptr);
    }
}
