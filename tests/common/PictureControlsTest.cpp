// The picture controls (still skin and animated GIF), the GIF writer and the default skins.
#include "CGifImage.h"
#include "CSkinImage.h"
#include "GifWriter.h"
#include "TestSupport.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

// Fractional milliseconds, so a delay is not rounded down before it is compared with its limit.
double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Runs the event loop tightly until pred() holds; `each` sees every turn.
template <typename Pred, typename Each> bool pump(Pred pred, int timeoutMs, Each each)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline: if it already holds, no event is processed, and
    // if it comes true in the last turn the result is still true.
    while (!pred()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        each();
        // Yields the processor for 0.2 ms, short beside the 20 ms of the shortest frame delay used
        // here, so a change of frame is noticed soon after it happens.
        QThread::usleep(200);
    }
    return true;
}

template <typename Pred> bool pump(Pred pred, int timeoutMs)
{
    return pump(pred, timeoutMs, [] {});
}

// The condition cannot hold, so the loop runs for the full time and its false result is dropped.
void pumpFor(int ms)
{
    pump([] { return false; }, ms);
}

// Up to 256 colours far apart from each other, so nearest-colour mapping is exact.
QList<QRgb> spreadPalette(int count)
{
    QList<QRgb> palette;
    // Three bits of the index give red, three green and two blue. Index 17 is 1 + 2 * 8, hence
    // (36, 72, 0); index 255 gives (252, 252, 255). Counts up to 256 give distinct colours.
    for (int i = 0; i < count; ++i)
        palette.append(qRgb((i & 7) * 36, ((i >> 3) & 7) * 36, (i >> 6) * 85));
    return palette;
}

QImage randomFrame(QSize size, const QList<QRgb>& palette, unsigned seed)
{
    // The seed fixes the sequence, so a failing frame can be produced again; callers pass a
    // different seed for each frame. The palette must not be empty, or the upper bound below would
    // be -1.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, int(palette.size()) - 1);
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, palette[pick(rng)]);
    return img;
}

// A GIF whose frame k is filled with a colour of its own, with the given delays.
QString makeGif(const QString& path, const std::vector<int>& delaysCs, GifWriter::Loop loop,
                QSize size = QSize(40, 30))
{
    const QList<QRgb> palette = spreadPalette(64);
    GifWriter writer(size, palette, loop);
    for (size_t k = 0; k < delaysCs.size(); ++k) {
        QImage frame(size, QImage::Format_RGB32);
        // Steps of 7 through 64 colours share no factor with 64, so the first 64 frames differ:
        // frame 0 takes entry 3, frame 1 entry 10, frame 9 entry 2 (66 % 64). The test of stored
        // delays repeats this formula to know each frame's colour, so both must change together.
        frame.fill(palette[int((k * 7 + 3) % 64)]);
        writer.addFrame(frame, delaysCs[k]);
    }
    // An ASSERT cannot be used here, as it returns without a value; after a failed save the path
    // is still handed back.
    EXPECT_TRUE(writer.save(path));
    return path;
}

// Owns a top-level window that is already shown, so that a control created in it can become
// visible and receive timer and paint events. destroy() deletes the window ahead of the control,
// after which get() returns null.
class ShownParent {
public:
    ShownParent()
    {
        m_widget->resize(400, 300);
        m_widget->show();
    }
    QWidget* get() const { return m_widget.get(); }
    void destroy() { m_widget.reset(); }

private:
    std::unique_ptr<QWidget> m_widget = std::make_unique<QWidget>();
};

// Notes when each tick of the animation's timer reaches its widget, the frame shown then and
// the interval the ticking timer was armed with; the tick re-arms the timer, so the time
// between two ticks is the time a frame stayed, and the interval the delay it was given.
class TickRecorder : public QObject {
public:
    struct Tick {
        // Index read before the widget handles the tick, so it names the frame that the tick is
        // about to replace.
        int frameBefore;
        Clock::time_point at;
        // Interval in milliseconds, or -1 if the ticking timer is no longer registered for the
        // widget.
        int armedMs;
    };
    // Needs a widget, so Create() has to come first. The filter sits on that one widget: after a
    // later Load() or Release() the recorder sees no more ticks. The image is held by reference
    // and must outlive the recorder's use.
    explicit TickRecorder(const CGifImage& image) : m_image(image)
    {
        image.widget()->installEventFilter(this);
    }
    std::vector<Tick> ticks;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        const int id = static_cast<QTimerEvent*>(event)->timerId();
        int armedMs = -1;
        // A filter runs ahead of the widget's own handler, so the dispatcher still lists the timer
        // with the interval that has just run out, not the one the handler will set for the next
        // frame.
        for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(watched))
            if (timer.timerId == id)
                armedMs = timer.interval;
        ticks.push_back({m_image.frameIndex(), Clock::now(), armedMs});
        // Returning false lets the tick go on to the widget; true would swallow it and stop the
        // animation.
        return false;
    }

private:
    const CGifImage& m_image;
};

// Compares channel by channel and ignores alpha; a difference equal to the tolerance still passes.
bool sameColour(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

// ---------------------------------------------------------------- GIF writer

struct GifCase {
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    QSize size;
    int colours;
    // One frame is written for each entry, in hundredths of a second, the unit GIF stores.
    std::vector<int> delaysCs;
    GifWriter::Loop loop;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GifCase; failures then show the case name instead of raw bytes.
void PrintTo(const GifCase& c, std::ostream* os)
{
    *os << c.name;
}

class GifWriterRoundTrip : public ::testing::TestWithParam<GifCase> {};

TEST_P(GifWriterRoundTrip, ReadBackWithFramesDelaysAndPixels)
{
    const GifCase& c = GetParam();
    const QList<QRgb> palette = spreadPalette(c.colours);
    GifWriter writer(c.size, palette, c.loop);
    std::vector<QImage> frames;
    for (size_t k = 0; k < c.delaysCs.size(); ++k) {
        // The frames are kept because the pixels read back are compared with them further down.
        frames.push_back(randomFrame(c.size, palette, unsigned(k + 1)));
        ASSERT_TRUE(writer.addFrame(frames.back(), c.delaysCs[k]));
    }
    // A frame one pixel too wide is refused, and the count that follows shows that the refusal
    // added nothing.
    EXPECT_FALSE(writer.addFrame(QImage(c.size + QSize(1, 0), QImage::Format_RGB32), 1));
    EXPECT_EQ(writer.frameCount(), int(frames.size()));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.gif"));
    ASSERT_TRUE(writer.save(path));
    const QByteArray bytes = readFile(path);
    // The signature opens the file, the NETSCAPE2.0 extension is present only when the GIF
    // repeats, and byte 0x3B closes the stream.
    EXPECT_TRUE(bytes.startsWith("GIF89a"));
    EXPECT_EQ(bytes.contains("NETSCAPE2.0"), c.loop == GifWriter::Loop::Forever);
    EXPECT_EQ(bytes.back(), char(0x3B));

    QImageReader reader(path);
    EXPECT_EQ(reader.imageCount(), int(frames.size()));
    // Qt reports -1 for endless repetition and 0 for a GIF that is played through once.
    EXPECT_EQ(reader.loopCount(), c.loop == GifWriter::Loop::Forever ? -1 : 0);
    for (size_t k = 0; k < frames.size(); ++k) {
        // The source frames are RGB32, and images compare equal only in the same format.
        // Converting a null picture gives a null picture, so the check that follows still catches
        // a failed read.
        const QImage back = reader.read().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(back.isNull()) << "frame " << k << ": " << reader.errorString();
        // Has to be asked after read(), when it gives the delay of the frame just returned: 7
        // hundredths come back as 70 ms.
        EXPECT_EQ(reader.nextImageDelay(), c.delaysCs[k] * 10) << "frame " << k;
        EXPECT_TRUE(back == frames[k]) << "pixels differ in frame " << k;
    }
    // One more read must fail, which proves that no extra frame follows the last one.
    EXPECT_TRUE(reader.read().isNull());
}

// GIF colour tables have a power of two entries, so 17 colours need a table of 32. The delays
// differ within each case of several frames, so a delay stored with the wrong frame shows up. The
// closing lambda turns the case name into the test suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, GifWriterRoundTrip,
    ::testing::Values(
        GifCase{"one_pixel_two_colours", QSize(1, 1), 2, {4}, GifWriter::Loop::Once},
        GifCase{"three_frames_four_colours", QSize(5, 3), 4, {3, 7, 11}, GifWriter::Loop::Forever},
        GifCase{"seventeen_colours_padded_table", QSize(33, 17), 17, {2, 4}, GifWriter::Loop::Once},
        // Random pixels fill the code table many times over: 12-bit codes and clear codes.
        GifCase{"full_palette_many_table_resets",
                QSize(300, 200),
                256,
                {9, 250},
                GifWriter::Loop::Forever}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GifWriter, FlatFramesCompressWell)
{
    const QList<QRgb> palette = spreadPalette(4);
    GifWriter writer(QSize(400, 300), palette, GifWriter::Loop::Once);
    QImage flat(400, 300, QImage::Format_RGB32);
    flat.fill(palette[2]);
    ASSERT_TRUE(writer.addFrame(flat, 5));
    // At one byte a pixel the frame would take 120000 bytes. On a flat area each LZW code can
    // cover one pixel more than the code before, so about 490 codes are enough (490 * 491 / 2 =
    // 120295); the limit leaves ample room above that.
    EXPECT_LT(writer.data().size(), 4000);
}

TEST(GifWriter, MedianCutKeepsFewColoursExactlyAndCapsMany)
{
    const std::vector<QRgb> five = {qRgb(250, 10, 10), qRgb(10, 250, 10), qRgb(10, 10, 250),
                                    qRgb(240, 240, 240), qRgb(40, 40, 40)};
    QImage few(10, 5, QImage::Format_RGB32);
    // The diagonal pattern uses each of the five colours ten times, so none is rare enough to be
    // merged for lack of pixels.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            few.setPixel(x, y, five[size_t((x + y) % 5)]);
    const QList<QRgb> palette = GifWriter::medianCutPalette({few}, 256);
    // The palette holds just the colours found and is not padded up to the limit of 256.
    ASSERT_EQ(palette.size(), 5);
    for (QRgb c : five)
        EXPECT_TRUE(palette.contains(c)) << qRed(c) << ',' << qGreen(c) << ',' << qBlue(c);

    // Red and green together differ at every position, which makes 256 * 64 = 16384 distinct
    // colours, far above the 16 allowed.
    QImage many(256, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            many.setPixel(x, y, qRgb(x, y * 4, 255 - x));
    EXPECT_EQ(GifWriter::medianCutPalette({many}, 16).size(), 16);
}

// ---------------------------------------------------------------- CSkinImage

TEST(SkinImage, PictureStretchedOverItsWidgetOrAtItsOwnSize)
{
    QTemporaryDir dir;
    QImage src(2, 2, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(255, 0, 0));
    src.setPixel(1, 0, qRgb(0, 255, 0));
    src.setPixel(0, 1, qRgb(0, 0, 255));
    src.setPixel(1, 1, qRgb(255, 255, 0));
    const QString path = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(src.save(path));
    ShownParent parent;

    CSkinImage own;
    ASSERT_TRUE(own.Load(path));
    // An empty size in the rectangle asks for the picture's own size, here 2 by 2, while the
    // position is still obeyed.
    ASSERT_TRUE(own.Create(parent.get(), QRect(10, 20, 0, 0)));
    EXPECT_EQ(own.widget()->geometry(), QRect(10, 20, 2, 2));
    EXPECT_TRUE(own.widget()->isVisible());

    CSkinImage stretched;
    ASSERT_TRUE(stretched.Load(path));
    ASSERT_TRUE(stretched.Create(parent.get(), QRect(50, 60, 100, 60)));
    EXPECT_EQ(stretched.widget()->geometry(), QRect(50, 60, 100, 60));
    const QImage shot = stretched.widget()->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(100, 60));
    // The points lie at 20 and 80 percent of the width and height, away from the middle where
    // smooth scaling may mix neighbouring colours; the tolerance of 40 absorbs what mixing is
    // left.
    const struct {
        QPoint at;
        QRgb colour;
    } quadrants[] = {{{20, 12}, qRgb(255, 0, 0)},
                     {{80, 12}, qRgb(0, 255, 0)},
                     {{20, 48}, qRgb(0, 0, 255)},
                     {{80, 48}, qRgb(255, 255, 0)}};
    for (const auto& q : quadrants)
        EXPECT_TRUE(sameColour(shot.pixel(q.at), q.colour, 40)) << q.at.x() << ',' << q.at.y();
}

TEST(SkinImage, CreateRefusesWithoutPictureOrParentOrTwice)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("g.png"));
    QImage(4, 4, QImage::Format_RGB32).save(good);
    const QString garbage = dir.filePath(QStringLiteral("bad.jpg"));
    writeFile(garbage, QByteArray("not a picture at all"));
    ShownParent parent;

    struct Case {
        const char* name;
        QString path; // empty: Load not called
        bool withParent;
        // The result wanted from Create(), and equally whether a widget must exist afterwards.
        bool expected;
    };
    const Case cases[] = {
        {"never loaded", QString(), true, false},
        {"missing file", dir.filePath(QStringLiteral("none.png")), true, false},
        {"undecodable file", garbage, true, false},
        {"no parent", good, false, false},
        {"good", good, true, true},
    };
    for (const Case& c : cases) {
        // A new control for each row, so a picture or widget from the previous row cannot
        // influence the result.
        CSkinImage skin;
        if (!c.path.isEmpty()) {
            // Load() reports success even for a missing or undecodable file; the failure shows
            // only when Create() refuses.
            EXPECT_TRUE(skin.Load(c.path)) << c.name;
        }
        EXPECT_EQ(skin.Create(c.withParent ? parent.get() : nullptr, QRect(0, 0, 10, 10)),
                  c.expected)
            << c.name;
        EXPECT_EQ(skin.widget() != nullptr, c.expected) << c.name;
        if (c.expected) {
            // A control holds one widget at a time, so a second Create() fails while the first
            // widget is alive.
            EXPECT_FALSE(skin.Create(parent.get(), QRect(0, 0, 10, 10))) << c.name << " twice";
        }
    }
}

TEST(SkinImage, ClicksReachTheWindowBeneath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.png"));
    QImage(4, 4, QImage::Format_RGB32).save(path);
    ShownParent parent;
    CSkinImage skin;
    skin.Load(path);
    ASSERT_TRUE(skin.Create(parent.get(), QRect(10, 10, 50, 50)));
    EXPECT_TRUE(skin.widget()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The point lies inside the skin's rectangle, and childAt() passes over widgets that are
    // transparent for the mouse; a null result means that the parent itself would get the click.
    EXPECT_EQ(parent.get()->childAt(QPoint(30, 30)), nullptr);
}

TEST(SkinImage, ReleaseLoadAndParentDestructionLeaveNoWidgetBehind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.png"));
    QImage(4, 4, QImage::Format_RGB32).save(path);
    ShownParent parent;
    // Counts the parent's widgets afresh on each call. No event loop runs between the steps below,
    // so a widget whose deletion was merely postponed would still be counted.
    auto children = [&] { return parent.get()->findChildren<QWidget*>().size(); };

    CSkinImage skin;
    skin.Load(path);
    ASSERT_TRUE(skin.Create(parent.get(), QRect(0, 0, 8, 8)));
    EXPECT_EQ(children(), 1);
    // Release() drops the widget and the picture as well, which is why the Create() that follows
    // fails until Load() is called again.
    EXPECT_TRUE(skin.Release());
    EXPECT_EQ(skin.widget(), nullptr);
    EXPECT_EQ(children(), 0);
    EXPECT_FALSE(skin.Create(parent.get(), QRect(0, 0, 8, 8))) << "the picture was freed";

    skin.Load(path);
    ASSERT_TRUE(skin.Create(parent.get(), QRect(0, 0, 8, 8)));
    skin.Load(path); // starts over: the widget goes
    EXPECT_EQ(skin.widget(), nullptr);
    EXPECT_EQ(children(), 0);
    ASSERT_TRUE(skin.Create(parent.get(), QRect(0, 0, 8, 8)));

    // Deleting the window deletes its child widgets through Qt's ownership. The control outlives
    // them here and has to report neither a widget nor a picture instead of keeping a dangling
    // pointer.
    parent.destroy();
    EXPECT_EQ(skin.widget(), nullptr);
    EXPECT_TRUE(skin.image().isNull());
}

// ---------------------------------------------------------------- CGifImage

TEST(GifImage, OneFrameOrStillPictureIsShownStill)
{
    QTemporaryDir dir;
    const QString gif =
        makeGif(dir.filePath(QStringLiteral("one.gif")), {5}, GifWriter::Loop::Forever);
    const QString png = dir.filePath(QStringLiteral("still.png"));
    QImage(6, 6, QImage::Format_RGB32).save(png);
    ShownParent parent;
    // The GIF is marked to repeat forever, yet with a single frame it must behave like the PNG;
    // the wait is more than twice its stored delay of 50 ms.
    for (const QString& path : {gif, png}) {
        CGifImage image;
        image.Load(path);
        ASSERT_TRUE(image.Create(parent.get(), QRect(0, 0, 0, 0))) << path;
        EXPECT_EQ(image.frameCount(), 1);
        pumpFor(120);
        EXPECT_EQ(image.frameIndex(), 0);
    }
}

TEST(GifImage, FramesFollowTheDelaysStoredInTheFile)
{
    QTemporaryDir dir;
    // Neighbouring delays, also across the wrap from last to first, differ by at least 60 ms, so a
    // delay given to the frame before or after its own cannot pass unnoticed.
    const std::vector<int> delaysCs = {2, 12, 2, 12, 3, 9};
    const QString path =
        makeGif(dir.filePath(QStringLiteral("d.gif")), delaysCs, GifWriter::Loop::Forever);
    ShownParent parent;
    CGifImage image;
    image.Load(path);
    ASSERT_TRUE(image.Create(parent.get(), QRect(0, 0, 40, 30)));
    ASSERT_EQ(image.frameCount(), int(delaysCs.size()));
    EXPECT_EQ(image.frameDelayMs(), delaysCs[0] * 10);

    // Two full rounds: the time each frame stays on screen.
    const int n = int(delaysCs.size());
    TickRecorder recorder(image);
    // The time between two ticks measures one frame, so 2 * 6 + 1 = 13 ticks are needed to time
    // twelve frames.
    ASSERT_TRUE(pump([&] { return recorder.ticks.size() >= size_t(2 * n + 1); }, 15000));
    for (size_t i = 0; i + 1 < recorder.ticks.size(); ++i) {
        // Tick i replaces frameBefore with the next frame, which stays until tick i + 1. After
        // frame 5 of six, (5 + 1) % 6 gives frame 0.
        const int frame = (recorder.ticks[i].frameBefore + 1) % n;
        EXPECT_EQ(recorder.ticks[i + 1].frameBefore, frame);
        const double shownMs = msBetween(recorder.ticks[i].at, recorder.ticks[i + 1].at);
        const int delayMs = delaysCs[size_t(frame)] * 10;
        // Only a lower limit is set on the measured time, with 2 ms of slack for a timer that
        // fires a little early.
        EXPECT_GE(shownMs, delayMs - 2) << "frame " << frame;
        // How much longer a frame stays depends on the machine's load; its own delay does not.
        EXPECT_EQ(recorder.ticks[i + 1].armedMs, delayMs) << "frame " << frame;
    }

    // One more round: each frame's own picture and the delay it reports.
    for (int step = 0; step < n; ++step) {
        const int frame = (image.frameIndex() + 1) % n;
        // pump() returns as soon as the frame is reached, and the event loop does not run again
        // before the checks, so the animation cannot move on in between.
        ASSERT_TRUE(pump([&] { return image.frameIndex() == frame; }, 15000));
        EXPECT_EQ(image.frameDelayMs(), delaysCs[size_t(frame)] * 10) << "frame " << frame;
        // Each frame is filled with one colour, so a single pixel identifies it, provided the
        // widget shows the 40 by 30 picture unscaled.
        EXPECT_EQ(image.widget()->grab().toImage().pixel(5, 5),
                  spreadPalette(64)[(frame * 7 + 3) % 64])
            << "frame " << frame;
    }
}

TEST(GifImage, PlayedOnceNotifiesOncePerRunAfterTheLastFrameAndHides)
{
    QTemporaryDir dir;
    const QString path = makeGif(dir.filePath(QStringLiteral("once.gif")), std::vector<int>(10, 5),
                                 GifWriter::Loop::Once);
    ShownParent parent;
    CGifImage image;
    image.Load(path);
    ASSERT_TRUE(image.Create(parent.get(), QRect(0, 0, 40, 30)));
    // Set after Create(), and so before the event loop delivers the first tick; the recorder too
    // can be attached only once the widget exists.
    image.setLoop(false);
    TickRecorder recorder(image);
    int finished = 0;
    Clock::time_point finishedAt;
    size_t finishedInTick = 0;
    QObject::connect(&image, &CGifImage::gifFinished, [&] {
        ++finished;
        finishedAt = Clock::now();
        // The recorder stores a tick before the widget handles it. If the signal is sent while
        // that tick is handled, this count already includes it and equals the final number of
        // ticks.
        finishedInTick = recorder.ticks.size();
    });

    ASSERT_TRUE(pump([&] { return finished > 0; }, 15000));
    // The tick that showed the tenth frame, then the one that ended the run: the run ends in
    // the tick that the tenth frame's own delay armed, not some time later.
    ASSERT_GE(recorder.ticks.size(), 9u);
    // The last entry is the tick that left frame 9 and ended the run; the one before it left frame
    // 8 and so brought the tenth frame on screen.
    const TickRecorder::Tick& tenth = recorder.ticks[recorder.ticks.size() - 2];
    EXPECT_EQ(tenth.frameBefore, 8);
    EXPECT_EQ(recorder.ticks.back().frameBefore, 9);
    EXPECT_EQ(finishedInTick, recorder.ticks.size());
    EXPECT_EQ(recorder.ticks.back().armedMs, 50);
    // The stored delay is 50 ms, less the same 2 ms of timer slack as in the test of stored
    // delays.
    EXPECT_GE(msBetween(tenth.at, finishedAt), 48);
    EXPECT_FALSE(image.widget()->isVisible());
    // The end of the run also rewinds to the first frame, so that showing the widget again starts
    // a complete new run.
    EXPECT_EQ(image.frameIndex(), 0);

    pumpFor(300);
    EXPECT_EQ(finished, 1) << "hidden, it stands still";
    // Showing the widget is enough to play it again, without another Create(); the end of this
    // second run brings the count to two.
    image.widget()->show();
    EXPECT_TRUE(pump([&] { return finished == 2; }, 15000));
    pumpFor(200);
    EXPECT_EQ(finished, 2);
}

TEST(GifImage, LoopingNeverNotifies)
{
    QTemporaryDir dir;
    const QString path =
        makeGif(dir.filePath(QStringLiteral("loop.gif")), {2, 2, 2, 2}, GifWriter::Loop::Forever);
    ShownParent parent;
    CGifImage image;
    image.Load(path);
    ASSERT_TRUE(image.Create(parent.get(), QRect(0, 0, 40, 30)));
    EXPECT_TRUE(image.loop());
    int finished = 0;
    QObject::connect(&image, &CGifImage::gifFinished, [&] { ++finished; });
    int wraps = 0;
    int last = image.frameIndex();
    // The outcome of pump() is not needed, because the count of wraps is checked right after it.
    pump([&] { return wraps >= 4; }, 15000,
         [&] {
             // The index falls only when playing passes from the last frame back to the first, so
             // each drop marks one finished round. The check runs in every turn of the loop, as
             // the index has to be compared with its previous value.
             if (image.frameIndex() < last)
                 ++wraps;
             last = image.frameIndex();
         });
    EXPECT_GE(wraps, 4);
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(image.widget()->isVisible());
}

TEST(GifImage, HiddenAnimationStandsStillAndGoesOnFromTheSameFrame)
{
    QTemporaryDir dir;
    const QString path =
        makeGif(dir.filePath(QStringLiteral("h.gif")), {3, 3, 3, 3, 3}, GifWriter::Loop::Forever);
    ShownParent parent;
    CGifImage image;
    image.Load(path);
    ASSERT_TRUE(image.Create(parent.get(), QRect(0, 0, 40, 30)));
    ASSERT_TRUE(pump([&] { return image.frameIndex() == 2; }, 15000));
    image.widget()->hide();
    // At 30 ms a frame, 250 ms would be enough for more than a full round of five, so a timer that
    // kept running would have been noticed by now.
    pumpFor(250);
    EXPECT_EQ(image.frameIndex(), 2);
    image.widget()->show();
    ASSERT_TRUE(pump([&] { return image.frameIndex() != 2; }, 15000));
    // The first change after showing must lead to frame 3: the animation neither restarts at 0 nor
    // skips ahead to make up for the hidden time.
    EXPECT_EQ(image.frameIndex(), 3);
}

TEST(GifImage, MissingOrBrokenFilesDoNotCrash)
{
    QTemporaryDir dir;
    const QString good = makeGif(dir.filePath(QStringLiteral("good.gif")), std::vector<int>(6, 2),
                                 GifWriter::Loop::Forever, QSize(120, 90));
    const QByteArray bytes = readFile(good);
    const QString truncated = dir.filePath(QStringLiteral("cut.gif"));
    // Six tenths of the bytes leave the start of the file intact and break off in the later part.
    writeFile(truncated, bytes.left(bytes.size() * 6 / 10));
    const QString headerOnly = dir.filePath(QStringLiteral("head.gif"));
    // The GIF signature and screen descriptor take 13 bytes, so a cut at 20 ends before there is
    // any picture to decode.
    writeFile(headerOnly, bytes.left(20));
    const QString garbage = dir.filePath(QStringLiteral("junk.gif"));
    writeFile(garbage, QByteArray(500, '\x5A'));
    const QString empty = dir.filePath(QStringLiteral("empty.gif"));
    writeFile(empty, QByteArray());

    struct Case {
        const char* name;
        QString path;
        // False demands a refusal. True leaves both outcomes open, and the test then checks just
        // that a widget exists exactly when Create() succeeded.
        bool mayCreate;
    };
    const Case cases[] = {
        {"missing", dir.filePath(QStringLiteral("none.gif")), false},
        {"empty", empty, false},
        {"garbage", garbage, false},
        {"header only", headerOnly, false},
        {"truncated", truncated, true},
    };
    ShownParent parent;
    for (const Case& c : cases) {
        CGifImage image;
        EXPECT_TRUE(image.Load(c.path)) << c.name;
        const bool created = image.Create(parent.get(), QRect(0, 0, 60, 40));
        if (!c.mayCreate) {
            EXPECT_FALSE(created) << c.name;
        }
        EXPECT_EQ(image.widget() != nullptr, created) << c.name;
        // A full round of six frames lasts 120 ms, so this wait gives a truncated animation time
        // to run into its damaged part.
        pumpFor(150);
    }
    // Each control went out of scope at the end of its turn and must have taken its widget along.
    EXPECT_TRUE(parent.get()->findChildren<QWidget*>().isEmpty());
}

TEST(GifImage, ReceiverMayReleaseOrDeleteTheAnimation)
{
    QTemporaryDir dir;
    const QString path =
        makeGif(dir.filePath(QStringLiteral("r.gif")), {2, 2, 2}, GifWriter::Loop::Once);
    ShownParent parent;

    CGifImage released;
    released.Load(path);
    ASSERT_TRUE(released.Create(parent.get(), QRect(0, 0, 40, 30)));
    released.setLoop(false);
    int calls = 0;
    QObject::connect(&released, &CGifImage::gifFinished, [&] {
        ++calls;
        // Frees the widget from inside the signal, while the tick that ended the run may still be
        // in progress; the code that sends gifFinished has to cope with that.
        released.Release();
    });
    ASSERT_TRUE(pump([&] { return calls > 0; }, 15000));
    // Leaves time for a leftover timer to fire, which would raise the count of calls above one.
    pumpFor(100);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(released.widget(), nullptr);

    auto* deleted = new CGifImage;
    // Turns null when the object is destroyed, which is how the wait below learns that the
    // receiver has run.
    QPointer<CGifImage> watch(deleted);
    deleted->Load(path);
    ASSERT_TRUE(deleted->Create(parent.get(), QRect(0, 0, 40, 30)));
    deleted->setLoop(false);
    // The receiver owns the object and deletes it during its own signal, so the sender may not
    // touch a member after emitting. The pointer is captured by value, because the lambda itself
    // goes away together with the connection.
    QObject::connect(deleted, &CGifImage::gifFinished, [deleted] { delete deleted; });
    ASSERT_TRUE(pump([&] { return watch.isNull(); }, 15000));
    pumpFor(100);
    EXPECT_TRUE(parent.get()->findChildren<QWidget*>().isEmpty());
}

TEST(GifImage, CreateTwiceFailsAndLoadStartsOver)
{
    QTemporaryDir dir;
    const QString path =
        makeGif(dir.filePath(QStringLiteral("t.gif")), {2, 2, 2, 2}, GifWriter::Loop::Forever);
    ShownParent parent;
    CGifImage image;
    image.Load(path);
    ASSERT_TRUE(image.Create(parent.get(), QRect(0, 0, 40, 30)));
    EXPECT_FALSE(image.Create(parent.get(), QRect(0, 0, 40, 30)));
    // Playing is first taken past frame 0, otherwise the reset to 0 after Load() would prove
    // nothing.
    ASSERT_TRUE(pump([&] { return image.frameIndex() == 2; }, 15000));
    image.Load(path);
    EXPECT_EQ(image.widget(), nullptr);
    EXPECT_EQ(image.frameIndex(), 0);
    // Load() discards the old animation at once, but the new file's frames are counted only after
    // Create().
    EXPECT_EQ(image.frameCount(), 0);
    ASSERT_TRUE(image.Create(parent.get(), QRect(0, 0, 40, 30)));
    EXPECT_EQ(image.frameIndex(), 0);
    EXPECT_EQ(image.frameCount(), 4);
}

// ---------------------------------------------------------------- default skins

struct SkinFile {
    const char* path; // below the suite folder
    QSize size;
    // True for pictures that must not contain a single pure black pixel.
    bool buttonFace;
};

TEST(DefaultSkins, EveryFileLoadsAtItsIntendedSize)
{
    const QSize button(136, 66), pen(75, 49), start(320, 200);
    const SkinFile files[] = {
        {"images/wedding/CapWindow/cap.jpg", button, true},
        {"images/wedding/CapWindow/Save.jpg", button, true},
        {"images/wedding/CapWindow/rewrite.jpg", button, true},
        {"images/wedding/CapWindow/search.jpg", button, true},
        {"images/wedding/CapWindow/ShowHide.jpg", button, true},
        {"images/wedding/CapWindow/Mail.jpg", button, true},
        {"images/wedding/CapWindow/print.jpg", button, true},
        {"images/wedding/CapWindow/record.jpg", button, true},
        {"images/wedding/CapWindow/return.jpg", button, true},
        {"images/wedding/CapWindow/AlreadySign.jpg", button, true},
        {"images/wedding/CapWindow/reaudio.jpg", button, true},
        {"images/wedding/CapWindow/help.jpg", button, true},
        {"images/wedding/CapWindow/weibo.jpg", button, true},
        {"images/wedding/CapWindow/Vedio.jpg", button, true},
        {"images/wedding/CapWindow/camera.jpg", button, true},
        {"images/wedding/CapWindow/blackpen.jpg", pen, true},
        {"images/wedding/CapWindow/bluepen.jpg", pen, true},
        {"images/wedding/CapWindow/redpen.jpg", pen, true},
        {"images/wedding/CapWindow/YellowPen.jpg", pen, true},
        {"images/wedding/CapWindow/GreenPen.jpg", pen, true},
        {"images/wedding/CapWindow/PurplePen.jpg", pen, true},
        {"images/wedding/CapWindow/definepen.jpg", pen, true},
        {"images/wedding/CapWindow/pen.jpg", pen, true},
        {"images/wedding/CapWindow/maskpen.jpg", pen, true},
        {"images/wedding/CapWindow/BrushPen.jpg", pen, true},
        {"images/wedding/CapWindow/back.jpg", QSize(315, 1080), false},
        {"images/wedding/CapWindow/operatebk.jpg", QSize(240, 1020), false},
        {"images/wedding/CapWindow/ico.png", QSize(78, 64), false},
        {"images/wedding/help.jpg", QSize(1605, 1080), false},
        {"images/wedding/Gif/Normal.gif", QSize(211, 171), false},
        {"images/wedding/Gif/Save.gif", QSize(1605, 1080), false},
        {"images/wedding/background.jpg", QSize(1920, 1080), false},
        {"images/wedding/MainWindow/sign.jpg", start, true},
        {"images/wedding/MainWindow/lottery.jpg", start, true},
        {"images/wedding/MainWindow/manage.jpg", start, true},
        {"images/wedding/MainWindow/quit.jpg", start, true},
        {"images/wedding/MainWindow/photowall.jpg", start, true},
        {"images/wedding/MainWindow/dunmere.jpg", start, true},
        {"images/wedding/MainWindow/mutiphoto.jpg", start, true},
        {"images/wedding/vedio/vediotemplate.png", QSize(1920, 1080), false},
        {"images/wedding/vedio/return.jpg", QSize(196, 120), true},
    };
    for (const SkinFile& f : files) {
        // SUITE_DIR has to be a string literal, since it is joined to the slash at compile time.
        const QString path = QStringLiteral(SUITE_DIR "/") + QString::fromUtf8(f.path);
        QImageReader reader(path);
        const QImage img = reader.read();
        // An unreadable file ends the whole test here, while a wrong size or a black pixel is
        // noted and the remaining files are still checked.
        ASSERT_FALSE(img.isNull()) << f.path << ": " << reader.errorString();
        EXPECT_EQ(img.size(), f.size) << f.path;
        if (!f.buttonFace)
            continue;
        // The buttons draw black as transparent.
        const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
        // The mask removes the alpha byte, which RGB32 keeps at 255. Only exact black counts; a
        // near black such as (1, 1, 1) is accepted.
        int black = 0;
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                black += (rgb.pixel(x, y) & 0xFFFFFF) == 0;
        EXPECT_EQ(black, 0) << f.path;
    }
    const QImage icon(QStringLiteral(SUITE_DIR "/images/wedding/CapWindow/ico.png"));
    EXPECT_TRUE(icon.hasAlphaChannel());
    // The top left corner must be fully transparent, so an alpha channel that is present but
    // opaque there does not pass.
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
}

TEST(DefaultSkins, IdleAnimationLoopsAndSavingAnimationPlaysOnce)
{
    struct Expect {
        const char* path;
        int frames;
        int loopCount;
        // In milliseconds, as Qt reports them. The saving animation holds its last frame for 900
        // ms, against 50 ms for its first.
        int firstDelayMs, lastDelayMs;
    };
    const Expect expects[] = {
        {"images/wedding/Gif/Normal.gif", 24, -1, 80, 80},
        {"images/wedding/Gif/Save.gif", 18, 0, 50, 900},
    };
    for (const Expect& e : expects) {
        QImageReader reader(QStringLiteral(SUITE_DIR "/") + QString::fromUtf8(e.path));
        EXPECT_EQ(reader.imageCount(), e.frames) << e.path;
        EXPECT_EQ(reader.loopCount(), e.loopCount) << e.path;
        std::vector<int> delays;
        // The reader steps through the file until no frame is left; the delay asked for after each
        // read belongs to the frame just read.
        while (!reader.read().isNull())
            delays.push_back(reader.nextImageDelay());
        // Stops the test on a wrong count, so front() and back() are not called on an empty list.
        ASSERT_EQ(int(delays.size()), e.frames) << e.path;
        EXPECT_EQ(delays.front(), e.firstDelayMs) << e.path;
        EXPECT_EQ(delays.back(), e.lastDelayMs) << e.path;
    }
}
