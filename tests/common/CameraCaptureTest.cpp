/*
 * Drives CCameraCapture with simulated cameras, from choosing a size and device through the frame
 * thread to painting, failure and closing. PatternCamera writes each pixel's origin into its
 * colour, which makes rescaling checkable pixel by pixel, while SyntheticCamera puts a counter
 * into its frames, which framesFlow and framesStay read to tell a running picture from a paused
 * one. Tests that need live frames set m_owner before Open, because the thread fetches nothing
 * without it. The fixture redirects the suite folder and the message boxes, both global state, so
 * settings and notices can be checked without real dialogs.
 */
#include "CCameraCapture.h"
#include "CDLgCamPreview.h"
#include "Controls.h"
#include "DeviceSelect.h"
#include "Language.h"
#include "Paths.h"
#include "RecordingMessageBoxes.h"
#include "ReplayCamera.h"
#include "Seams.h"
#include "SyntheticCamera.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

using platform::fake::SyntheticCamera;
using platform::fake::SyntheticCameraOptions;
using testsupport::waitFor;

namespace {

// The tests compare whole strings, so this must match the text shown by the capture character for
// character. The placeholders take the delivered width and then the height.
const QString kRescaleText = QStringLiteral(
    "目前你的摄像头只能支持:%1*%2\n接下来图像将会缩放\n如要不缩放,请在管理或配置文件中设置");

// A camera whose every pixel tells where it came from: red = x low byte, blue = y low
// byte, green = x high nibble and y high nibble. A new frame on every fetch.
class PatternCamera final : public platform::Camera {
public:
    explicit PatternCamera(QSize delivered) : m_size(delivered) {}
    int deviceCount() override { return 1; }
    QString deviceName(int) override { return QStringLiteral("Pattern"); }
    // Ignores the requested size, so the camera goes on delivering its own and forces a rescale
    // whenever the two differ. An index other than 0 leaves it closed.
    bool open(int device, int, int) override { return m_open = device == 0; }
    int width(int) const override { return m_open ? m_size.width() : 0; }
    int height(int) const override { return m_open ? m_size.height() : 0; }
    bool isFrameNew(int) override { return m_open; }
    bool getPixels(int, unsigned char* rgb, std::size_t size) override
    {
        // Refuses a buffer smaller than width * height * 3 bytes, since the loops below write that
        // many without further checks.
        if (!m_open || size < size_t(m_size.width() * m_size.height() * 3))
            return false;
        for (int y = 0; y < m_size.height(); ++y) {
            for (int x = 0; x < m_size.width(); ++x, rgb += 3) {
                // Each coordinate gets 12 bits. For x = 1278 (0x4FE) and y = 719 (0x2CF), red is
                // 0xFE, blue 0xCF and green 0x42.
                rgb[0] = uchar(x & 0xff);
                rgb[1] = uchar(((x >> 8) << 4) | (y >> 8));
                rgb[2] = uchar(y & 0xff);
            }
        }
        return true;
    }
    bool isLost(int) const override { return false; }
    QString errorText(int) const override { return {}; }
    QList<platform::CameraControl> controls(int) override { return {}; }
    bool setControl(int, quint32, int) override { return false; }
    void close(int) override { m_open = false; }

    // Reverses the encoding in getPixels: the upper half of green goes back on top of red for x,
    // the lower half on top of blue for y.
    static QPoint source(QRgb p)
    {
        return QPoint(qRed(p) | ((qGreen(p) >> 4) << 8), qBlue(p) | ((qGreen(p) & 15) << 8));
    }

private:
    QSize m_size;
    bool m_open = false;
};

std::unique_ptr<SyntheticCamera> synthetic(int periodMs = 15, QStringList names = {"Cam A"},
                                           QSize fixed = {})
{
    SyntheticCameraOptions options;
    options.framePeriodMs = periodMs;
    options.names = std::move(names);
    options.fixedSize = fixed;
    return std::make_unique<SyntheticCamera>(options);
}

// Reads the counter out of the pixels of the current frame, so it reflects what the capture hands
// out and not what the device has produced. The result is empty when the picture holds no readable
// counter.
std::optional<quint32> counterOf(const CCameraCapture& camera)
{
    QImage frame;
    camera.ToImage(frame);
    return SyntheticCamera::frameCounter(frame);
}

// True when the frame counter moves on within `ms`.
bool framesFlow(const CCameraCapture& camera, int ms = 10000)
{
    // Without a readable counter at the start, the first readable one counts as movement.
    // Otherwise the number has to grow, so the same frame delivered twice is not enough.
    const auto start = counterOf(camera);
    return waitFor(
        [&] {
            const auto now = counterOf(camera);
            return now && (!start || *now > *start);
        },
        ms);
}

// True when the frame counter stays for `ms`, once a frame fetched before the pause (on a
// busy machine a pass may be late) has reached the screen.
bool framesStay(const CCameraCapture& camera, int ms = 250)
{
    // Works in two stages. It first compares readings 60 ms apart until two agree, for about a
    // second at most, which lets a late frame arrive; only then does it measure the pause itself.
    auto settled = counterOf(camera);
    waitFor(
        [&] {
            // A condition that stays false turns waitFor into a plain delay.
            waitFor([] { return false; }, 60);
            const auto now = counterOf(camera);
            const bool same = now == settled;
            settled = now;
            return same;
        },
        1000);
    // Two empty readings compare equal, so a capture that has delivered no counter at all also
    // counts as staying.
    const auto start = counterOf(camera);
    waitFor([] { return false; }, ms);
    return counterOf(camera) == start;
}

struct CameraFixture : ::testing::Test {
    QTemporaryDir suite;
    // Points into the recorder owned by the seams; it is valid from SetUp until TearDown puts the
    // saved service back.
    platform::fake::RecordingMessageBoxes* boxes = nullptr;
    std::unique_ptr<platform::MessageBoxService> savedBoxes;

    void SetUp() override
    {
        // writeConfig puts config.ini into this folder, so the folder has to exist first.
        QDir(suite.path()).mkpath(QStringLiteral("Bin"));
        platform::setSuiteDir(suite.path());
        LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
        auto recording = std::make_unique<platform::fake::RecordingMessageBoxes>();
        boxes = recording.get();
        savedBoxes = std::move(platform::seams().messageBoxes);
        platform::seams().messageBoxes = std::move(recording);
    }
    void TearDown() override { platform::seams().messageBoxes = std::move(savedBoxes); }

    // Replaces the whole file, so settings from an earlier call do not remain. Captures built from
    // a CaptureVariant alone take their size from it, so it must be written before they are
    // constructed.
    void writeConfig(const QByteArray& camera)
    {
        ASSERT_TRUE(
            testsupport::writeFile(suite.filePath("Bin/config.ini"), "[camera]\n" + camera + "\n"));
    }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const platform::MsgBox& b : boxes->shown)
            texts << b.caption + u'|' + b.text;
        return texts;
    }
};

} // namespace

TEST_F(CameraFixture, RequestedSizeComesFromTheSettingsWithinBounds)
{
    struct Row {
        // Width and height are judged separately. Zero, negative or unreadable values fall back to
        // 640 or 480, and larger ones stop at 4096. "1x" counts as 1 because its leading digit is
        // used.
        QByteArray config;
        QSize station;
    } rows[] = {
        {"", {640, 480}},
        {"width=0\nheight=720", {640, 720}},
        {"width=1280\nheight=720", {1280, 720}},
        {"width=0\nheight=0", {640, 480}},
        {"width=100000\nheight=100000", {4096, 4096}},
        {"width=-5\nheight=2147483647", {640, 4096}},
        {"width=abc\nheight=1x", {640, 1}},
    };
    for (const Row& r : rows) {
        writeConfig(r.config);
        CCameraCapture station(CaptureVariant::Station, synthetic());
        EXPECT_EQ(QSize(station.width(), station.height()), r.station) << r.config.constData();
        // The Multicam variant keeps 640 x 480 whatever the file says.
        CCameraCapture multicam(CaptureVariant::Multicam, synthetic());
        EXPECT_EQ(QSize(multicam.width(), multicam.height()), QSize(640, 480));
    }
}

TEST_F(CameraFixture, RescalesByNearestNeighbourWithRowsCountedFromTheBottom)
{
    struct Row {
        QSize delivered;
        QSize requested;
    } rows[] = {
        {{1280, 720}, {640, 480}}, // source column 2.0 x, source row 1.5 y
        {{1920, 1080}, {1280, 720}},  {{320, 240}, {640, 480}},
        {{1600, 1200}, {1920, 1080}}, {{640, 480}, {640, 480}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QStringLiteral("%1x%2 to %3x%4")
                         .arg(r.delivered.width())
                         .arg(r.delivered.height())
                         .arg(r.requested.width())
                         .arg(r.requested.height())
                         .toStdString());
        // Each row compares the complete list of boxes, so those of the previous row have to go.
        boxes->shown.clear();
        CCameraCapture camera(r.requested, CaptureVariant::Station,
                              std::make_unique<PatternCamera>(r.delivered));
        ASSERT_TRUE(camera.Open()); // no owner: the thread only sleeps, the test fetches
        const bool rescale = r.delivered != r.requested;
        EXPECT_EQ(camera.isRescaling(), rescale);
        EXPECT_EQ(boxTexts(),
                  rescale
                      ? QStringList{QStringLiteral("Tips|") +
                                    kRescaleText.arg(r.delivered.width()).arg(r.delivered.height())}
                      : QStringList{});
        camera.Grab();
        QImage frame;
        camera.ToImage(frame);
        ASSERT_EQ(frame.size(), r.requested);
        EXPECT_EQ(frame.depth(), 24);

        // The factors are deliberately float: the products are cut to whole numbers, and another
        // precision could pick a neighbouring source pixel.
        const float fx = float(r.delivered.width()) / float(r.requested.width());
        const float fy = float(r.delivered.height()) / float(r.requested.height());
        // Stops after five wrong pixels, as a systematic error would otherwise report a failure
        // for each pixel of the frame.
        int wrong = 0;
        for (int t = 0; t < frame.height() && wrong < 5; ++t) {
            const int y = frame.height() - 1 - t; // counted from the bottom
            // For 720 rows shown in 480 the factor is 1.5. Target row 477 is row 2 from the
            // bottom, takes int(3.0) = 3 from the bottom, and so comes from source row 719 - 3 =
            // 716.
            const int sourceRow = r.delivered.height() - 1 - int(fy * float(y));
            for (int x = 0; x < frame.width() && wrong < 5; ++x) {
                const QPoint expected(int(fx * float(x)), sourceRow);
                const QPoint got = PatternCamera::source(frame.pixel(x, t));
                if (got != expected) {
                    ADD_FAILURE() << "pixel " << x << ',' << t << " from " << got.x() << ','
                                  << got.y() << " instead of " << expected.x() << ','
                                  << expected.y();
                    ++wrong;
                }
            }
        }
    }
    // The worked example: column 3 takes column 6; the bottom rows 0..3 take 0, 1, 3, 4.
    CCameraCapture camera(QSize(640, 480), CaptureVariant::Station,
                          std::make_unique<PatternCamera>(QSize(1280, 720)));
    ASSERT_TRUE(camera.Open());
    camera.Grab();
    QImage frame;
    camera.ToImage(frame);
    EXPECT_EQ(PatternCamera::source(frame.pixel(3, 479)), QPoint(6, 719));
    EXPECT_EQ(PatternCamera::source(frame.pixel(0, 478)), QPoint(0, 718));
    EXPECT_EQ(PatternCamera::source(frame.pixel(0, 477)), QPoint(0, 716));
    EXPECT_EQ(PatternCamera::source(frame.pixel(0, 476)), QPoint(0, 715));
    // The top right corner: column 639 * 2 = 1278, and row 479 from the bottom takes int(718.5) =
    // 718, which is source row 1 from the top.
    EXPECT_EQ(PatternCamera::source(frame.pixel(639, 0)), QPoint(1278, 1));
}

TEST_F(CameraFixture, DeviceChoiceAsksOnlyWhenTheSettingNamesNoDevice)
{
    // A configured index from 0 to devices - 1 is used without a question. Otherwise the chooser
    // is asked if there are at least two devices, and a cancelled or out-of-range answer becomes
    // device 0. Sign-only mode neither asks nor opens.
    struct Row {
        const char* name;
        int devices;
        bool signOnly;
        int configured;
        QList<int> answers;
        int asked;  // questions put to the chooser
        int opened; // device opened, -1: none
    } rows[] = {
        {"two, deviceID 1", 2, false, 1, {}, 0, 1},
        {"two, deviceID 5, cancelled", 2, false, 5, {-1}, 1, 0},
        {"two, deviceID -1, picks 1", 2, false, -1, {1}, 1, 1},
        {"three, deviceID 3, answer outside", 3, false, 3, {7}, 1, 0},
        {"one, deviceID 5", 1, false, 5, {}, 0, 0},
        {"three, sign-only", 3, true, 9, {}, 0, -1},
        {"none", 0, false, 0, {}, 0, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QStringList names;
        for (int i = 0; i < r.devices; ++i)
            names << QStringLiteral("Cam %1").arg(i);
        auto kit = synthetic(15, names);
        // Keeps access to the camera after its ownership moves into the capture; valid as long as
        // the capture lives.
        SyntheticCamera* device = kit.get();
        CCameraCapture camera(CaptureVariant::Station, std::move(kit));
        ScriptedDeviceChooser chooser(r.answers);
        const int count = camera.chooseStationDevice(r.signOnly, r.configured, chooser);
        EXPECT_EQ(count, r.devices);
        ASSERT_EQ(chooser.asked.size(), r.asked);
        if (r.asked) {
            EXPECT_EQ(chooser.asked.front(), names);
        }
        // The device count is returned in sign-only mode as well, so a positive count alone does
        // not mean that a device should be opened.
        if (count > 0 && !r.signOnly) {
            ASSERT_TRUE(camera.Open());
            EXPECT_EQ(camera.device(), r.opened);
            EXPECT_EQ(device->lastOpened(), r.opened);
        }
        EXPECT_EQ(device->lastOpened() >= 0, r.opened >= 0);
    }

    // The choice is not kept: the next start asks again.
    for (int start = 0; start < 2; ++start) {
        // A new capture object stands for a new program start with the same unusable setting.
        CCameraCapture camera(CaptureVariant::Station, synthetic(15, {"A", "B"}));
        ScriptedDeviceChooser chooser({-1});
        camera.chooseStationDevice(false, 5, chooser);
        EXPECT_EQ(chooser.asked.size(), 1);
    }
}

TEST_F(CameraFixture, DevicePickerListsNamesAndReturnsTheSelection)
{
    // The picker returns -1 both for Cancel, even with a row selected, and for OK without a
    // selection. Turning that into device 0 is left to chooseStationDevice.
    struct Row {
        int select; // -1: nothing selected
        bool ok;
        int result;
    } rows[] = {{1, true, 1}, {-1, true, -1}, {0, false, -1}, {2, true, 2}};
    // Two devices share a name on purpose: picking the third row must return 2, which a search by
    // name would not do.
    const QStringList names{"USB Camera", "Integrated Webcam", "USB Camera"};
    for (const Row& r : rows) {
        QStringList title, listed;
        // Starts as true so that the test fails if the inspection below never runs.
        bool preselected = true;
        // A fallback for a dialog that nobody answered: chooseDevice blocks while it is open, and
        // closing it after five seconds lets the test go on and fail.
        QTimer::singleShot(5000, [] {
            if (QWidget* stuck = QApplication::activeModalWidget())
                stuck->close();
        });
        // Runs inside the dialog's own event loop, since chooseDevice does not return before the
        // dialog closes. It therefore has to be queued first. A failed ASSERT leaves only this
        // function and not the test.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<DeviceSelect*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            title << dialog->windowTitle();
            auto* list =
                qobject_cast<QListWidget*>(GetDlgItem(dialog, DeviceSelect::IDC_DEVICE_LIST));
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->count(); ++i)
                listed << list->item(i)->text();
            preselected = !list->selectedItems().isEmpty();
            if (r.select >= 0)
                list->item(r.select)->setSelected(true);
            qobject_cast<QPushButton*>(GetDlgItem(dialog, r.ok ? 1 : 2))->click();
        });
        auto chooser = makeDialogDeviceChooser();
        EXPECT_EQ(chooser->chooseDevice(names, nullptr), r.result) << r.select;
        EXPECT_EQ(title, QStringList{GetLanStr(55)});
        EXPECT_EQ(listed, names);
        EXPECT_FALSE(preselected);
    }
    // Without this, a language table that failed to load would make the title check pass by
    // comparing two empty strings.
    EXPECT_FALSE(GetLanStr(55).isEmpty());
}

TEST_F(CameraFixture, FrameLoopDeliversPausesAndStopsPromptly)
{
    QWidget target;
    target.resize(320, 240);
    target.show();
    StationLiveState owner;
    CCameraCapture camera(QSize(640, 480), CaptureVariant::Station, synthetic(15));
    int notices = 0;
    QObject::connect(&camera, &CCameraCapture::frameCaptured, [&] { ++notices; });
    camera.SetOwnerWindow(&target);
    // The thread looks at this owner's flags to decide whether to fetch, so it is set before Open
    // starts the thread.
    camera.m_owner = &owner;
    ASSERT_TRUE(camera.Open());
    EXPECT_EQ(camera.viewRect(), QRect(0, 0, 320, 240)); // the whole target
    EXPECT_TRUE(camera.isThreadRunning());
    EXPECT_TRUE(boxes->shown.isEmpty());

    ASSERT_TRUE(framesFlow(camera));
    // The first call may be satisfied by the first readable frame alone; the second requires the
    // counter to move on from there.
    ASSERT_TRUE(framesFlow(camera));
    EXPECT_GT(notices, 0);

    // A frozen photo pauses the picture; LastPhoto mode keeps it flowing.
    owner.m_photoFrozen = true;
    EXPECT_TRUE(framesStay(camera));
    owner.m_lastPhotoMode = true;
    EXPECT_TRUE(framesFlow(camera));
    owner.m_photoFrozen = false;
    owner.m_lastPhotoMode = false;
    EXPECT_TRUE(framesFlow(camera));

    // What the target shows is the frame, stretched into the view.
    owner.m_photoFrozen = true;
    // The picture is frozen so that the screen frame and the painted widget show the same frame.
    // The result is ignored, as this call only gives a late frame time to arrive.
    framesStay(camera, 50);
    QCoreApplication::processEvents();
    const QImage shown = camera.screenFrame();
    ASSERT_EQ(shown.size(), QSize(640, 480));
    const QImage painted = target.grab().toImage();
    // The frame has eight bars of 80 pixels, which shrink to 40 in the 320-pixel target. Bar 3 is
    // sampled in its middle, at 280 in the frame and 140 in the widget. The tolerance allows for
    // the scaling.
    for (int bar = 0; bar < 8; ++bar) {
        const QColor want = shown.pixelColor(bar * 80 + 40, 300);
        const QColor got = painted.pixelColor(bar * 40 + 20, 150);
        EXPECT_NEAR(got.red(), want.red(), 40) << bar;
        EXPECT_NEAR(got.green(), want.green(), 40) << bar;
        EXPECT_NEAR(got.blue(), want.blue(), 40) << bar;
    }
    EXPECT_EQ(SyntheticCamera::frameCounter(painted), SyntheticCamera::frameCounter(shown));

    owner.m_photoFrozen = false;
    QElapsedTimer timer;
    timer.start();
    camera.Close();
    // Close must end the waiting thread and not sit out a long sleep.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(camera.isThreadRunning());
    EXPECT_FALSE(camera.isOpened());
    // The 1 x 1 size serves as a marker: had ToImage written anything, the size would be
    // different.
    QImage after(1, 1, QImage::Format_RGB888);
    camera.ToImage(after);
    EXPECT_EQ(after.size(), QSize(1, 1)); // no buffer: the image is left as it was
}

TEST_F(CameraFixture, WithoutAnOwnerTheThreadFetchesNothing)
{
    CCameraCapture camera(QSize(320, 240), CaptureVariant::Station, synthetic(10));
    ASSERT_TRUE(camera.Open());
    // With no frame coming in, the readings stay equal, so this passes on an unchanged picture
    // whether or not it holds a counter.
    EXPECT_TRUE(framesStay(camera, 150));
    QElapsedTimer timer;
    timer.start();
    camera.Close();
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST_F(CameraFixture, MulticamPausesPerDeviceAndShowsTheWholeFrameInAnyView)
{
    writeConfig("width=1920\nheight=1080");
    QWidget target;
    target.resize(1000, 700);
    target.show();
    MulticamFrozenFlags flags;
    SyntheticCameraOptions options;
    options.framePeriodMs = 15;
    options.names = QStringList{"Left", "Right"};
    options.deviceMarks = true;
    CCameraCapture camera(CaptureVariant::Multicam, std::make_unique<SyntheticCamera>(options));
    camera.SetOwnerWindow(&target);
    camera.m_owner = &flags;
    // The device is chosen before Open, and its index also selects which of the frozen flags
    // pauses this capture.
    camera.SetDevice(1);
    camera.setViewRect(QRect(10, 20, 300, 200));
    ASSERT_TRUE(camera.Open());
    EXPECT_EQ(QSize(camera.width(), camera.height()), QSize(640, 480));
    EXPECT_EQ(camera.viewRect(), QRect(10, 20, 300, 200));
    ASSERT_TRUE(framesFlow(camera));

    flags.SetFrozen(0, true);  // another device
    flags.SetFrozen(16, true); // outside the flags: never frozen
    EXPECT_FALSE(flags.IsFrozen(16));
    EXPECT_TRUE(framesFlow(camera));
    flags.SetFrozen(1, true);
    EXPECT_TRUE(framesStay(camera));
    QCoreApplication::processEvents();

    // The frame keeps its 4:3 shape and is centred, with fractions cut off. In the 350 x 370 view
    // the height is 350 * 3 / 4 = 262 and the top is 160 + (370 - 262) / 2 = 214. At 900 x 690 it
    // is 675 high, leaving 7 above.
    struct Row {
        QRect view;
        QRect frame; // where the whole frame lies; black around it
    } rows[] = {
        {{10, 20, 320, 240}, {10, 20, 320, 240}},     // half the frame's size
        {{200, 160, 350, 370}, {200, 214, 350, 262}}, // narrower: bars above and below
        {{5, 5, 640, 480}, {5, 5, 640, 480}},         // the frame's size
        {{0, 0, 700, 300}, {150, 0, 400, 300}},       // wider: bars left and right
        {{0, 0, 900, 690}, {0, 7, 900, 675}},         // larger: scaled up
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.view.width() << 'x' << r.view.height());
        EXPECT_EQ(CCameraCapture::fittedFrameRect(QSize(640, 480), r.view), r.frame);
        // The view is changed while the capture is open and frozen, so each row paints the same
        // frame into another rectangle.
        camera.setViewRect(r.view);
        const QImage painted = target.grab().toImage();
        // The mark expected for device 1 is 2, and it must be found in the part of the widget
        // where the whole frame should lie.
        EXPECT_EQ(SyntheticCamera::wholeFrameMark(painted.copy(r.frame)), 2);
        // Subtracting the frame from the view leaves the bars, two or none depending on the row,
        // and each is sampled at its centre.
        for (const QRect& bar : QRegion(r.view).subtracted(r.frame))
            EXPECT_EQ(QColor(painted.pixel(bar.center())), QColor(Qt::black));
    }
    flags.SetFrozen(1, false);
    EXPECT_TRUE(framesFlow(camera));
}

TEST_F(CameraFixture, ReplayFolderFeedsTheCaptureAndNonPicturesMeanNoCamera)
{
    QTemporaryDir pictures;
    QImage picture(64, 48, QImage::Format_RGB32);
    // A single colour survives any scaling unchanged, so the pixel can be compared exactly
    // although 64 x 48 grows to 320 x 240.
    picture.fill(QColor(10, 200, 30));
    ASSERT_TRUE(picture.save(pictures.filePath("guest.png")));
    platform::fake::ReplayCameraOptions options;
    options.framePeriodMs = 20;
    StationLiveState owner;
    CCameraCapture camera(QSize(320, 240), CaptureVariant::Station,
                          std::make_unique<platform::fake::ReplayCamera>(pictures.path(), options));
    camera.m_owner = &owner;
    ASSERT_EQ(camera.GetDeviceCount(), 1);
    ASSERT_TRUE(camera.Open());
    QImage frame;
    ASSERT_TRUE(waitFor([&] {
        camera.ToImage(frame);
        return frame.pixelColor(160, 120) == QColor(10, 200, 30);
    }));
    EXPECT_EQ(frame.size(), QSize(320, 240));
    EXPECT_TRUE(boxes->shown.isEmpty());

    // One file has a picture's extension but unreadable content, the other is plain text. Neither
    // counts, so the folder offers no device and Open fails without a message.
    QTemporaryDir junk;
    ASSERT_TRUE(testsupport::writeFile(junk.filePath("a.jpg"), "definitely not a jpeg"));
    ASSERT_TRUE(testsupport::writeFile(junk.filePath("b.txt"), "text"));
    CCameraCapture none(QSize(320, 240), CaptureVariant::Station,
                        std::make_unique<platform::fake::ReplayCamera>(junk.path()));
    EXPECT_EQ(none.GetDeviceCount(), 0);
    EXPECT_FALSE(none.Open());
    EXPECT_FALSE(none.isThreadRunning());
    QImage untouched;
    none.ToImage(untouched);
    EXPECT_TRUE(untouched.isNull());
    EXPECT_TRUE(boxes->shown.isEmpty());
}

TEST_F(CameraFixture, UnpluggedCameraStopsThePictureAndSaysSoOnce)
{
    auto kit = synthetic(15);
    SyntheticCamera* device = kit.get();
    StationLiveState owner;
    CCameraCapture camera(QSize(320, 240), CaptureVariant::Station, std::move(kit));
    camera.m_owner = &owner;
    QStringList reasons;
    QObject::connect(&camera, &CCameraCapture::captureFailed,
                     [&](const QString& why) { reasons << why; });
    // The second round reopens the same capture without closing it first. Open must recover from
    // the failure and deliver frames again, and the next disconnection must be signalled again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(camera.Open());
        ASSERT_TRUE(framesFlow(camera));
        device->unplug(0);
        ASSERT_TRUE(waitFor([&] { return reasons.size() == round + 1; }));
        EXPECT_TRUE(camera.hasFailed());
        EXPECT_TRUE(framesStay(camera, 150));
        EXPECT_TRUE(camera.isOpened()); // the object keeps working
        // The last frame remains available after the failure, at the requested size.
        QImage last;
        camera.ToImage(last);
        EXPECT_EQ(last.size(), QSize(320, 240));
    }
    EXPECT_FALSE(reasons.front().isEmpty());
    // The signal came in both rounds, but the user sees the box only the first time.
    ASSERT_EQ(boxes->shown.size(), 1);
    EXPECT_EQ(boxes->shown.front().caption, QStringLiteral("Tips"));
    EXPECT_TRUE(boxes->shown.front().text.contains(QStringLiteral("摄像头连接已断开")));
    camera.Close();
}

TEST_F(CameraFixture, CamerasThatRefuseOrResizeAreHandled)
{
    // A device that delivers another size: one box per Open.
    CCameraCapture resized(QSize(640, 480), CaptureVariant::Station,
                           synthetic(15, {"Fixed"}, QSize(1280, 720)));
    ASSERT_TRUE(resized.Open());
    // A second Open without Close is allowed and repeats the rescale notice, which is why two
    // equal texts are expected.
    ASSERT_TRUE(resized.Open());
    EXPECT_EQ(boxTexts(),
              QStringList(2, QStringLiteral("Tips|") + kRescaleText.arg(1280).arg(720)));
    resized.Close();

    // A device that refuses to open: false, silently, and no thread.
    boxes->shown.clear();
    SyntheticCameraOptions refusing;
    refusing.refuseOpen = true;
    CCameraCapture refused(QSize(640, 480), CaptureVariant::Station,
                           std::make_unique<SyntheticCamera>(refusing));
    EXPECT_FALSE(refused.Open());
    EXPECT_FALSE(refused.isOpened());
    EXPECT_FALSE(refused.isThreadRunning());
    // Without an open device there is no settings page to show.
    EXPECT_EQ(refused.showSettingsPage(), nullptr);
    EXPECT_TRUE(boxes->shown.isEmpty());

    // A huge size from the settings: clamped, then rescaled from what the device delivers.
    writeConfig("width=100000\nheight=100000");
    StationLiveState owner;
    CCameraCapture huge(CaptureVariant::Station, synthetic(15));
    huge.m_owner = &owner;
    ASSERT_TRUE(huge.Open());
    // The box names 1920 x 1080, the size the device settled on, and not the 4096 x 4096 that the
    // settings were limited to.
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Tips|") + kRescaleText.arg(1920).arg(1080)});
    // The longer limit allows for the size of the frames: 4096 * 4096 * 3 is about 50 million
    // bytes each.
    ASSERT_TRUE(framesFlow(huge, 15000));
    QImage frame;
    huge.ToImage(frame);
    EXPECT_EQ(frame.size(), QSize(4096, 4096));
}

TEST_F(CameraFixture, SettingsPageOpensForTheOpenDevice)
{
    QWidget window;
    CCameraCapture camera(QSize(320, 240), CaptureVariant::Station, synthetic());
    camera.SetOwnerWindow(&window);
    EXPECT_EQ(camera.showSettingsPage(), nullptr);
    ASSERT_TRUE(camera.Open());
    // QPointer becomes null when the widget is deleted, which lets the last check see that Close
    // removed the page without touching a dead pointer.
    QPointer<QWidget> page = camera.showSettingsPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->parentWidget(), &window);
    auto* slider = page->findChild<QSlider*>();
    ASSERT_NE(slider, nullptr);
    // Moving the slider must reach the device at once, with no confirming step; the value is read
    // back from the camera itself.
    slider->setValue(-30);
    EXPECT_EQ(camera.kit().controls(0).front().value, -30);
    camera.Close();
    EXPECT_TRUE(page.isNull());
}

TEST_F(CameraFixture, PreviewSurfaceReceivesFrames)
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    CDLgCamPreview preview(&window);
    EXPECT_FALSE(preview.isVisible());
    // Part of the window it belongs to, so rendering that window shows the frames.
    EXPECT_FALSE(preview.isWindow());
    EXPECT_EQ(preview.size(), QSize(366, 214));
    preview.show();
    StationLiveState owner;
    CCameraCapture camera(QSize(366, 214), CaptureVariant::Station, synthetic());
    // The preview takes the place of the owner window here, so the frames are painted onto it.
    camera.SetOwnerWindow(&preview);
    camera.m_owner = &owner;
    ASSERT_TRUE(camera.Open());
    ASSERT_TRUE(framesFlow(camera));
    ASSERT_TRUE(waitFor(
        [&] { return SyntheticCamera::frameCounter(preview.grab().toImage()).has_value(); }));
    // Grabs the same area through the parent window, which works because the preview is a child
    // widget. Only the presence of a counter is checked, as the picture keeps running between the
    // two grabs.
    EXPECT_TRUE(
        SyntheticCamera::frameCounter(window.grab(preview.geometry()).toImage()).has_value());
}
