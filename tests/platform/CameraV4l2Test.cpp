/*
 * Tests the V4L2 camera code without a real camera, apart from one test that counts the nodes in
 * /dev. The converter tests fill g_fake with formats and a size, then build a V4l2Convert on
 * kFakeOps, whose fakeIoctl answers the device queries from g_fake. Since g_fake is global, each
 * of those tests must set it before it builds its converter. The other tests use temporary
 * folders, nodes such as /dev/null, or hand-filled V4L2 structs.
 */
#include "Camera.h"
#include "TestSupport.h"
#include "linux/V4l2Camera.h"
#include "linux/V4l2Capture.h"
#include "linux/V4l2Convert.h"
#include "linux/V4l2Device.h"

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <libv4l-plugin.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

using platform::v4l2::V4l2Camera;
using platform::v4l2::V4l2Convert;
using platform::v4l2::V4l2Device;

namespace {

// A capture device answered from memory, for libv4lconvert's questions.
struct FakeDevice {
    std::vector<quint32> formats;
    QSize size{640, 480};
} g_fake;

// Gives the length of one line in bytes: 640 pixels of YUYV take 1280, of RGB24 1920. For YUV420
// it is the line of the luma plane alone, one byte per pixel. Compressed formats have no fixed
// line length and get 0.
quint32 bytesPerLine(quint32 format, quint32 width)
{
    switch (format) {
    case V4L2_PIX_FMT_YUYV:
        return width * 2;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
        return width * 3;
    case V4L2_PIX_FMT_YUV420:
        return width;
    default:
        return 0;
    }
}

// Keeps the contract of ioctl: 0 on success, otherwise -1 with errno set. A case that has no
// answer breaks out of the switch to reach the shared failure at the end.
int fakeIoctl(void*, int, unsigned long request, void* arg)
{
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* caps = static_cast<v4l2_capability*>(arg);
        *caps = v4l2_capability{};
        std::strcpy(reinterpret_cast<char*>(caps->driver), "fake");
        std::strcpy(reinterpret_cast<char*>(caps->card), "Fake camera");
        caps->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        // V4L2_CAP_DEVICE_CAPS tells the reader that device_caps is filled in and describes this
        // node.
        caps->capabilities = caps->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* f = static_cast<v4l2_fmtdesc*>(arg);
        // Callers count the index up from 0 until the call fails, so running past the last format
        // is how the list ends. An empty list fails at once.
        if (f->index >= g_fake.formats.size())
            break;
        f->pixelformat = g_fake.formats[f->index];
        f->flags = f->pixelformat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        // One size is offered, whatever format is asked about.
        if (s->index > 0)
            break;
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete.width = quint32(g_fake.size.width());
        s->discrete.height = quint32(g_fake.size.height());
        return 0;
    }
    // Acts as a driver does: instead of refusing a request it changes it to what it can deliver.
    // An unknown pixel format becomes the first one offered, and the size becomes that of the
    // fake, so 1280x720 comes back as 640x480.
    case VIDIOC_TRY_FMT:
    case VIDIOC_G_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (g_fake.formats.empty())
            break;
        if (std::find(g_fake.formats.begin(), g_fake.formats.end(), f->fmt.pix.pixelformat) ==
            g_fake.formats.end())
            f->fmt.pix.pixelformat = g_fake.formats.front();
        f->fmt.pix.width = quint32(g_fake.size.width());
        f->fmt.pix.height = quint32(g_fake.size.height());
        f->fmt.pix.field = V4L2_FIELD_NONE;
        f->fmt.pix.bytesperline = bytesPerLine(f->fmt.pix.pixelformat, f->fmt.pix.width);
        // Three bytes per pixel is the largest need among the uncompressed formats handled here,
        // so the figure is an upper bound for those: 640x480 gives 921600.
        f->fmt.pix.sizeimage = f->fmt.pix.width * f->fmt.pix.height * 3;
        return 0;
    }
    default:
        break;
    }
    // EINVAL marks the end of an enumeration, while ENOTTY says that the request is not supported
    // at all. A TRY_FMT or G_FMT with no formats set also ends in ENOTTY.
    errno = request == VIDIOC_ENUM_FMT || request == VIDIOC_ENUM_FRAMESIZES ? EINVAL : ENOTTY;
    return -1;
}

// No private state is needed, as fakeIoctl ignores its first argument and reads g_fake.
void* fakeInit(int)
{
    return nullptr;
}
void fakeClose(void*) {}
ssize_t fakeRead(void*, int, void*, size_t)
{
    errno = EINVAL;
    return -1;
}
ssize_t fakeWrite(void*, int, const void*, size_t)
{
    errno = EINVAL;
    return -1;
}

// The initialisers are positional, so their order must match the members of libv4l_dev_ops.
const libv4l_dev_ops kFakeOps = {fakeInit, fakeClose, fakeIoctl, fakeRead, fakeWrite, nullptr,
                                 nullptr,  nullptr,   nullptr,   nullptr,  nullptr,   nullptr};

// The caller passes the image size because it cannot be worked out from width and height for a
// compressed format such as MJPEG.
v4l2_format sourceFormat(quint32 pixelformat, int width, int height, quint32 sizeImage)
{
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = quint32(width);
    f.fmt.pix.height = quint32(height);
    f.fmt.pix.pixelformat = pixelformat;
    f.fmt.pix.field = V4L2_FIELD_NONE;
    f.fmt.pix.bytesperline = bytesPerLine(pixelformat, quint32(width));
    f.fmt.pix.sizeimage = sizeImage;
    return f;
}

// JPEG is lossy even at quality 95, so a test must compare the decoded colour with a tolerance.
QByteArray jpegOf(QColor colour, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// V4L2 puts the first letter in the lowest byte, so on a little-endian machine the four bytes in
// memory read as the name. This makes a failed comparison show letters instead of a number.
QString fourcc(quint32 f)
{
    return QString::fromLatin1(reinterpret_cast<const char*>(&f), 4);
}

} // namespace

TEST(V4l2Camera, FindsNoCameraWhereThereIsNone)
{
    QTemporaryDir dir;
    {
        // The inner scope ends this camera before the folder is filled; a new one looks at the
        // entries below.
        V4l2Camera empty(dir.path());
        EXPECT_EQ(empty.deviceCount(), 0);
    }
    // Entries that look like nodes but are no video devices.
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("video0"), "plain file"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("video1"));
    ASSERT_TRUE(QFile::link("/dev/null", dir.filePath("video2")));
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("video10")));
    ASSERT_TRUE(testsupport::writeFile(dir.filePath("videox"), ""));
    V4l2Camera camera(dir.path());
    EXPECT_EQ(camera.deviceCount(), 0);
    EXPECT_EQ(camera.deviceName(0), QString());

    // Every verb on a device that is not there fails cleanly.
    EXPECT_FALSE(camera.open(0, 640, 480));
    EXPECT_FALSE(camera.errorText(0).isEmpty());
    EXPECT_EQ(camera.width(0), 0);
    EXPECT_EQ(camera.height(0), 0);
    EXPECT_FALSE(camera.isFrameNew(0));
    // Room for 2x2 pixels of three bytes each.
    unsigned char rgb[12];
    EXPECT_FALSE(camera.getPixels(0, rgb, sizeof rgb));
    EXPECT_FALSE(camera.isLost(0));
    EXPECT_TRUE(camera.controls(0).isEmpty());
    EXPECT_FALSE(camera.setControl(0, 0x00980900, 1));
    EXPECT_EQ(camera.showSettingsPage(0), nullptr);
    camera.close(0);
}

TEST(V4l2Camera, CountsOnlyCaptureNodesOfThisMachine)
{
    const QStringList nodes =
        QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System);
    auto camera = platform::makeV4l2Camera();
    // The machine running the test may have any number of cameras, so only an upper bound can be
    // checked. The count may be lower than the number of nodes, since not each video node has to
    // be a capture node.
    const int count = camera->deviceCount();
    EXPECT_LE(count, nodes.size());
    if (nodes.isEmpty()) {
        EXPECT_EQ(count, 0);
    }
}

TEST(V4l2Device, ReportsEachFailure)
{
    V4l2Device device;
    // The result of open is an errno value, with 0 for success, so the cause can be compared
    // directly.
    EXPECT_EQ(device.open(QStringLiteral("/nonexistent/video0")), ENOENT);
    EXPECT_FALSE(device.isOpen());
    EXPECT_NE(device.open(QStringLiteral("/dev/null")), 0); // not a V4L2 device
    EXPECT_FALSE(device.isOpen());
    v4l2_capability caps{};
    // Both failed opens left the device closed, and a request on it must report EBADF.
    EXPECT_EQ(device.ioctl(VIDIOC_QUERYCAP, &caps), EBADF);
    EXPECT_NE(V4l2Device::queryCapabilities(QStringLiteral("/dev/null"), caps), 0);

    // Metadata nodes carry the capture bit only in the whole device's capabilities.
    caps = v4l2_capability{};
    caps.capabilities =
        V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
    caps.device_caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    EXPECT_FALSE(V4l2Device::isVideoCapture(caps));
    caps.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    EXPECT_TRUE(V4l2Device::isVideoCapture(caps));
    caps.device_caps = V4L2_CAP_VIDEO_CAPTURE; // cannot stream
    EXPECT_FALSE(V4l2Device::isVideoCapture(caps));
    caps = v4l2_capability{};
    // Without V4L2_CAP_DEVICE_CAPS the device_caps field means nothing, so here the decision has
    // to come from capabilities.
    caps.capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING; // an old driver
    EXPECT_TRUE(V4l2Device::isVideoCapture(caps));
}

TEST(V4l2Convert, ChoosesACameraFormatThatConvertsToRgb24)
{
    struct Row {
        std::vector<quint32> offered;
        quint32 expected; // 0: none
    } rows[] = {
        {{V4L2_PIX_FMT_YUYV}, V4L2_PIX_FMT_YUYV},
        {{V4L2_PIX_FMT_MJPEG}, V4L2_PIX_FMT_MJPEG},
        {{V4L2_PIX_FMT_RGB24}, V4L2_PIX_FMT_RGB24},
        {{V4L2_PIX_FMT_H264}, 0},
        {{}, 0},
    };
    for (const Row& r : rows) {
        g_fake.formats = r.offered;
        g_fake.size = QSize(640, 480);
        // There is no file descriptor behind the converter, hence the -1; its questions go to
        // fakeIoctl, which is why g_fake is set first.
        V4l2Convert convert(-1, nullptr, &kFakeOps);
        ASSERT_TRUE(convert.isValid());
        v4l2_format source{};
        const bool ok = convert.chooseSource(1280, 720, source);
        EXPECT_EQ(ok, r.expected != 0) << fourcc(r.expected).toStdString();
        if (!ok) {
            EXPECT_FALSE(convert.errorText().isEmpty());
            continue;
        }
        EXPECT_EQ(fourcc(source.fmt.pix.pixelformat), fourcc(r.expected));
        // The driver's size, not the one asked.
        EXPECT_EQ(QSize(int(source.fmt.pix.width), int(source.fmt.pix.height)), QSize(640, 480));
    }
}

TEST(V4l2Convert, ConvertsCameraFormatsToRgb24)
{
    g_fake.formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_RGB24};
    g_fake.size = QSize(16, 16);
    V4l2Convert convert(-1, nullptr, &kFakeOps);
    ASSERT_TRUE(convert.isValid());

    const QByteArray redJpeg = jpegOf(QColor(220, 30, 30), QSize(16, 16));
    // Builds a frame from a repeated byte group. For YUYV a group of four bytes holds two pixels
    // that share one U and one V, so four groups make 16 bytes, which is a 4x2 picture.
    auto repeat = [](std::initializer_list<unsigned char> unit, int times) {
        QByteArray b;
        for (int i = 0; i < times; ++i)
            for (unsigned char c : unit)
                b.append(char(c));
        return b;
    };
    // A 2x2 picture in YUV420 has four luma bytes, then one U and one V for the whole block. The
    // value 128 means no colour, so the result is grey.
    QByteArray yuv420 =
        QByteArray(4, char(40)) + QByteArray(1, char(128)) + QByteArray(1, char(128));
    // Formats that merely copy or swap bytes must match exactly, with tolerance 0; those that go
    // through colour arithmetic or JPEG get some room.
    struct Row {
        const char* name;
        quint32 format;
        int width;
        int height;
        QByteArray bytes;
        QColor expected;
        int tolerance;
    } rows[] = {
        {"rgb24", V4L2_PIX_FMT_RGB24, 2, 2, repeat({10, 20, 30}, 4), QColor(10, 20, 30), 0},
        {"bgr24", V4L2_PIX_FMT_BGR24, 2, 2, repeat({10, 20, 30}, 4), QColor(30, 20, 10), 0},
        // libv4lconvert takes luma as full range: grey stays grey, red comes from V.
        {"yuyv grey", V4L2_PIX_FMT_YUYV, 4, 2, repeat({200, 128, 200, 128}, 4),
         QColor(200, 200, 200), 2},
        {"yuyv red", V4L2_PIX_FMT_YUYV, 4, 2, repeat({81, 90, 81, 240}, 4), QColor(244, 14, 9), 12},
        {"yuv420 grey", V4L2_PIX_FMT_YUV420, 2, 2, yuv420, QColor(40, 40, 40), 2},
        {"mjpeg red", V4L2_PIX_FMT_MJPEG, 16, 16, redJpeg, QColor(220, 30, 30), 12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(
            convert.setSource(sourceFormat(r.format, r.width, r.height, quint32(r.bytes.size()))));
        EXPECT_EQ(convert.destinationBytes(), size_t(r.width * r.height * 3));
        // The buffer starts filled with 7, a value that fails at least one channel in each row, so
        // a conversion that reports success without writing is noticed.
        std::vector<unsigned char> rgb(convert.destinationBytes(), 7);
        ASSERT_TRUE(convert.convert(reinterpret_cast<const unsigned char*>(r.bytes.constData()),
                                    size_t(r.bytes.size()), rgb.data(), rgb.size()))
            << convert.errorText().toStdString();
        for (size_t i = 0; i < rgb.size(); i += 3) {
            EXPECT_NEAR(rgb[i], r.expected.red(), r.tolerance) << i;
            EXPECT_NEAR(rgb[i + 1], r.expected.green(), r.tolerance) << i;
            EXPECT_NEAR(rgb[i + 2], r.expected.blue(), r.tolerance) << i;
        }
    }
}

TEST(V4l2Convert, RefusesBrokenFramesAndSizes)
{
    g_fake.formats = {V4L2_PIX_FMT_YUYV};
    g_fake.size = QSize(4, 2);
    V4l2Convert convert(-1, nullptr, &kFakeOps);
    ASSERT_TRUE(convert.isValid());
    EXPECT_FALSE(convert.setSource(sourceFormat(V4L2_PIX_FMT_YUYV, 0, 2, 0)));
    // At three bytes per pixel this would need 30,000,000,000 bytes, more than 32 bits can hold,
    // so the size must be refused and not wrap round to a small one.
    EXPECT_FALSE(convert.setSource(sourceFormat(V4L2_PIX_FMT_YUYV, 100000, 100000, 0)));
    EXPECT_FALSE(convert.errorText().isEmpty());

    // Sets the sizes for the calls below: 4x2 pixels take 16 bytes in YUYV and 24 in RGB24. The
    // first call then offers 10 of the 16 input bytes, the second only 10 of the 24 output bytes.
    ASSERT_TRUE(convert.setSource(sourceFormat(V4L2_PIX_FMT_YUYV, 4, 2, 16)));
    const std::vector<unsigned char> yuyv(16, 128);
    std::vector<unsigned char> rgb(24);
    EXPECT_FALSE(convert.convert(yuyv.data(), 10, rgb.data(), rgb.size())); // short frame
    EXPECT_FALSE(convert.errorText().isEmpty());
    EXPECT_FALSE(convert.convert(yuyv.data(), yuyv.size(), rgb.data(), 10)); // small buffer
    EXPECT_FALSE(convert.convert(nullptr, 16, rgb.data(), rgb.size()));
    const QByteArray notJpeg(300, 'x');
    // The length equals the declared image size, so it is the content that must make the
    // conversion fail.
    ASSERT_TRUE(convert.setSource(sourceFormat(V4L2_PIX_FMT_MJPEG, 4, 2, 300)));
    EXPECT_FALSE(convert.convert(reinterpret_cast<const unsigned char*>(notJpeg.constData()),
                                 size_t(notJpeg.size()), rgb.data(), rgb.size()));
    EXPECT_FALSE(convert.convert(yuyv.data(), 0, rgb.data(), rgb.size()));
}

TEST(V4l2Capture, RetriesARefusedStreamInMjpegOnlyForBandwidth)
{
    // ENOSPC is what starting a stream returns when the USB bus lacks bandwidth. Compressed video
    // needs less of it, so a raw format is worth a second try, whereas MJPEG and JPEG are
    // compressed already. Other errors would not be cured by a smaller stream.
    struct Row {
        int error;
        quint32 refused;
        bool retried;
    } rows[] = {
        {ENOSPC, V4L2_PIX_FMT_YUYV, true},   {ENOSPC, V4L2_PIX_FMT_RGB24, true},
        {ENOSPC, V4L2_PIX_FMT_MJPEG, false}, {ENOSPC, V4L2_PIX_FMT_JPEG, false},
        {EBUSY, V4L2_PIX_FMT_YUYV, false},   {EIO, V4L2_PIX_FMT_YUYV, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(fourcc(r.refused).toStdString() + " errno " + std::to_string(r.error));
        const v4l2_format refused = sourceFormat(r.refused, 1280, 720, 1280 * 720 * 2);
        v4l2_format retry{};
        EXPECT_EQ(platform::v4l2::mjpegRetryFormat(r.error, refused, retry), r.retried);
        // The retry format is looked at only when the function says it has one.
        if (!r.retried)
            continue;
        EXPECT_EQ(fourcc(retry.fmt.pix.pixelformat), fourcc(V4L2_PIX_FMT_MJPEG));
        EXPECT_EQ(retry.type, quint32(V4L2_BUF_TYPE_VIDEO_CAPTURE));
        EXPECT_EQ(QSize(int(retry.fmt.pix.width), int(retry.fmt.pix.height)), QSize(1280, 720));
    }
}
