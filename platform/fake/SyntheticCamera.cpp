/*
 * Draws numbered test frames and reads the numbers back out of images. For each device, open()
 * settles a size and starts a clock, isFrameNew() records the current tick, and getPixels() draws
 * that tick, so repeated reads give the same frame until isFrameNew() moves on. Device state is
 * guarded by one mutex; the drawing and reading functions are static and use none of it. Both
 * sides take their positions from the same band, panel and segment helpers, so a change to the
 * layout there reaches the drawing and the reading together.
 */
#include "SyntheticCamera.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::fake {
namespace {

constexpr int kCells = 32;
constexpr int kMinSide = 16;
constexpr int kBrightnessRange = 64;

int bandHeight(int height)
{
    // A twelfth, rounded up, so any frame with a row has a band: 480 gives 40 and 5 gives 1.
    return (height + 11) / 12;
}

// Seven segments a to g (top, top right, bottom right, bottom, bottom left, top left,
// middle) of the digits 0 to 9, segment a in bit 0.
const unsigned char kDigitSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66,
                                          0x6d, 0x7d, 0x07, 0x7f, 0x6f};

// The segments of a digit drawn in `panel`, as rectangles in frame coordinates.
std::array<QRect, 7> segmentRects(const QRect& panel)
{
    // Stroke width, also used as the white margin around the digit. A 106x120 panel gives 13;
    // small panels get at least 2, which leaves the margin pixel that digitIn() tests.
    const int t = std::max(2, std::min(panel.width(), panel.height()) / 8);
    const int left = panel.left() + t;
    // QRect::right() is the last column inside, hence the 1 added.
    const int right = panel.right() + 1 - t; // exclusive
    const int top = panel.top() + t;
    const int bottom = panel.bottom() + 1 - t;
    const int middle = (top + bottom) / 2;
    const int w = right - left;
    return {{
        QRect(left, top, w, t),                       // a
        QRect(right - t, top, t, middle - top),       // b
        QRect(right - t, middle, t, bottom - middle), // c
        QRect(left, bottom - t, w, t),                // d
        QRect(left, middle, t, bottom - middle),      // e
        QRect(left, top, t, middle - top),            // f
        QRect(left, middle - t / 2, w, t),            // g
    }};
}

// One byte value serves all three channels, so this paints greys only. Nothing is clipped: `r`
// must lie inside the frame.
void fill(unsigned char* rgb, int width, const QRect& r, unsigned char value)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::memset(rgb + (size_t(y) * size_t(width) + size_t(r.left())) * 3, value,
                    size_t(r.width()) * 3);
}

const unsigned char kBars[8][3] = {
    {235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
    {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16},
};

} // namespace

// The device count is read from m_options, not from the moved-from parameter, so m_options must
// stay declared before m_devices. The vector keeps this size, so pointers from find() stay valid.
SyntheticCamera::SyntheticCamera(SyntheticCameraOptions options)
    : m_options(std::move(options)), m_devices(size_t(m_options.names.size()))
{}

SyntheticCamera::~SyntheticCamera()
{
    closeAllSettingsPages();
}

// Takes no lock: callers that go on to read or change the device hold m_mutex. An index out of
// range gives null.
SyntheticCamera::Device* SyntheticCamera::find(int device)
{
    return device >= 0 && size_t(device) < m_devices.size() ? &m_devices[size_t(device)] : nullptr;
}

const SyntheticCamera::Device* SyntheticCamera::find(int device) const
{
    return device >= 0 && size_t(device) < m_devices.size() ? &m_devices[size_t(device)] : nullptr;
}

int SyntheticCamera::deviceCount()
{
    return int(m_devices.size());
}

QString SyntheticCamera::deviceName(int device)
{
    return find(device) ? m_options.names.at(device) : QString();
}

bool SyntheticCamera::open(int device, int width, int height)
{
    const std::lock_guard lock(m_mutex);
    Device* d = find(device);
    if (!d || m_options.refuseOpen)
        return false;
    QSize size = m_options.fixedSize;
    // The default fixedSize is invalid, so the request counts. Each side is limited alone:
    // 4000x100 becomes 1920x100 with the default maximum. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow.
    if (!size.isValid() || size.isEmpty()) {
        // Like a driver: the nearest size it can do.
        size = QSize(std::clamp(width, kMinSide, std::max(kMinSide, m_options.maxSize.width())),
                     std::clamp(height, kMinSide, std::max(kMinSide, m_options.maxSize.height())));
    }
    *d = Device();
    d->open = true;
    d->width = size.width();
    d->height = size.height();
    d->start = std::chrono::steady_clock::now();
    m_lastOpened = device;
    return true;
}

int SyntheticCamera::width(int device) const
{
    const std::lock_guard lock(m_mutex);
    const Device* d = find(device);
    return d && d->open ? d->width : 0;
}

int SyntheticCamera::height(int device) const
{
    const std::lock_guard lock(m_mutex);
    const Device* d = find(device);
    return d && d->open ? d->height : 0;
}

qint64 SyntheticCamera::counterNow(const Device& d) const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - d.start);
    // At 33 ms a frame, 100 ms after opening is counter 3; the max prevents a division by zero.
    return elapsed.count() / std::max(1, m_options.framePeriodMs);
}

bool SyntheticCamera::isFrameNew(int device)
{
    const std::lock_guard lock(m_mutex);
    Device* d = find(device);
    if (!d || !d->open || d->lost)
        return false;
    const qint64 now = counterNow(*d);
    // A slow caller sees the counter jump, as frames nobody asked for are not kept.
    if (now == d->delivered)
        return false;
    d->delivered = now;
    return true;
}

bool SyntheticCamera::getPixels(int device, unsigned char* rgb, std::size_t size)
{
    // The state is copied under the lock and the frame drawn after it is released, so a large
    // frame does not hold up other threads.
    int w = 0;
    int h = 0;
    int brightness = 0;
    int mark = 0;
    qint64 counter = 0;
    {
        const std::lock_guard lock(m_mutex);
        const Device* d = find(device);
        if (!d || !d->open || d->lost || !rgb)
            return false;
        w = d->width;
        h = d->height;
        brightness = d->brightness;
        // Before the first isFrameNew() the frame drawn is number 0.
        counter = std::max<qint64>(d->delivered, 0);
        if (m_options.deviceMarks)
            mark = device + 1;
    }
    if (size < size_t(w) * size_t(h) * 3)
        return false;
    render(quint32(counter), brightness, w, h, rgb, mark);
    return true;
}

bool SyntheticCamera::isLost(int device) const
{
    const std::lock_guard lock(m_mutex);
    const Device* d = find(device);
    return d && d->open && d->lost;
}

QString SyntheticCamera::errorText(int device) const
{
    // isLost() locks the mutex itself, so it must not be held here.
    return isLost(device) ? QStringLiteral("synthetic camera %1 unplugged").arg(device) : QString();
}

QList<CameraControl> SyntheticCamera::controls(int device)
{
    const std::lock_guard lock(m_mutex);
    const Device* d = find(device);
    if (!d || !d->open)
        return {};
    CameraControl brightness;
    brightness.id = kBrightnessId;
    brightness.name = QStringLiteral("Brightness");
    brightness.minimum = -kBrightnessRange;
    brightness.maximum = kBrightnessRange;
    brightness.value = d->brightness;
    return {brightness};
}

bool SyntheticCamera::setControl(int device, quint32 id, int value)
{
    const std::lock_guard lock(m_mutex);
    Device* d = find(device);
    if (!d || !d->open || id != kBrightnessId)
        return false;
    d->brightness = std::clamp(value, -kBrightnessRange, kBrightnessRange);
    return true;
}

void SyntheticCamera::close(int device)
{
    closeSettingsPage(device);
    const std::lock_guard lock(m_mutex);
    // A reset device reports size 0 and is no longer lost; m_lastOpened keeps its value.
    if (Device* d = find(device))
        *d = Device();
}

void SyntheticCamera::unplug(int device)
{
    const std::lock_guard lock(m_mutex);
    // A closed device cannot be unplugged, and opening again clears the mark.
    if (Device* d = find(device); d && d->open)
        d->lost = true;
}

int SyntheticCamera::lastOpened() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastOpened;
}

void SyntheticCamera::render(quint32 counter, int brightness, int width, int height,
                             unsigned char* rgb, int mark)
{
    if (width <= 0 || height <= 0 || !rgb)
        return;
    const size_t stride = size_t(width) * 3;
    // Frames narrower than 32 pixels cannot hold the cells, so they get bars from the top row on.
    const int band = width >= kCells ? std::min(height, bandHeight(height)) : 0;

    // The counter band: cell i shows bit 31 - i.
    for (int x = 0; x < width && band > 0; ++x) {
        // At width 640 a cell is 20 pixels wide and x = 639 falls in cell 31. Counter 5 (binary
        // 101) makes cells 29 and 31 white.
        const int cell = int(qint64(x) * kCells / width);
        const unsigned char v = (counter >> (kCells - 1 - cell)) & 1u ? 255 : 0;
        std::memset(rgb + size_t(x) * 3, v, 3);
    }
    for (int y = 1; y < band; ++y)
        std::memcpy(rgb + size_t(y) * stride, rgb, stride);

    // Bars moving to the right by 8 pixels a frame; every row below the band is the same.
    if (band >= height)
        return;
    unsigned char* row = rgb + size_t(band) * stride;
    // At width 640, frame 100 is shifted by 800 % 640 = 160, so the first bar starts at x = 160.
    // Adding the width below keeps the remainder from going negative left of that point.
    const qint64 shift = (qint64(counter) * 8) % width;
    for (int x = 0; x < width; ++x) {
        const qint64 sx = (x - shift + width) % width;
        const unsigned char* bar = kBars[sx * 8 / width];
        for (int c = 0; c < 3; ++c)
            row[size_t(x) * 3 + size_t(c)] =
                static_cast<unsigned char>(std::clamp(bar[c] + brightness, 0, 255));
    }
    for (int y = band + 1; y < height; ++y)
        std::memcpy(rgb + size_t(y) * stride, row, stride);

    // The panels are drawn last, over the bars, and clear of the counter band. Devices past the
    // ninth go without a mark, as there is a single digit.
    if (mark < 1 || mark > 9)
        return;
    for (const QRect& panel :
         {markRect(QSize(width, height)), cornerMarkRect(QSize(width, height))}) {
        if (panel.isEmpty())
            continue;
        fill(rgb, width, panel, 255);
        const std::array<QRect, 7> segments = segmentRects(panel);
        for (int i = 0; i < 7; ++i) {
            // Digit 1 is 0x06, bits 1 and 2: the two strokes on the right.
            if (kDigitSegments[mark] & (1u << i))
                fill(rgb, width, segments[size_t(i)], 0);
        }
    }
}

QRect SyntheticCamera::markRect(QSize frame)
{
    const int band = bandHeight(frame.height());
    // In a 640x480 frame the panel is 106x120 at (40, 60). Frames too small for a legible digit
    // get an empty rectangle, which render() skips and digitIn() refuses.
    const QRect panel(frame.width() / 16, band + frame.height() / 24, frame.width() / 6,
                      frame.height() / 4);
    return panel.width() >= 12 && panel.height() >= 16 && QRect(QPoint(0, 0), frame).contains(panel)
               ? panel
               : QRect();
}

std::optional<quint32> SyntheticCamera::frameCounter(const QImage& frame)
{
    if (frame.width() < kCells || frame.height() < 1)
        return std::nullopt;
    // The middle row of the band is the furthest from edges blurred by rescaling.
    const int y = bandHeight(frame.height()) / 2;
    quint32 counter = 0;
    for (int i = 0; i < kCells; ++i) {
        // The first pixel of the cell, moved to its middle when cells are wide.
        const int first = (i * frame.width() + kCells - 1) / kCells;
        // Rounding up undoes the rounding down in render(). At width 100, cell 1 covers x = 4 to
        // 6: first is 4 and the pixel read is 5.
        const int x = first + (frame.width() / kCells - 1) / 2;
        const int grey = qGray(frame.pixel(x, y));
        // A middling grey is neither black nor white, so the whole reading is refused rather than
        // one bit guessed. An all-black row still reads as counter 0.
        if (grey > 64 && grey < 192)
            return std::nullopt;
        counter = (counter << 1) | (grey >= 192 ? 1u : 0u);
    }
    return counter;
}

QRect SyntheticCamera::cornerMarkRect(QSize frame)
{
    const QRect panel = markRect(frame);
    if (panel.isEmpty())
        return QRect();
    // Keeps the left panel's side margin: at 640x480 that panel ends at x = 145, so this one
    // starts at 494 and leaves 40 pixels free on the right. Its top is at 340.
    return QRect(frame.width() - 1 - panel.right(),
                 frame.height() - frame.height() / 24 - panel.height(), panel.width(),
                 panel.height());
}

std::optional<int> SyntheticCamera::deviceMark(const QImage& image, QSize frameSize)
{
    // A crop needs the full frame's size, since the panel's place is computed from it and not from
    // what was cut out.
    return digitIn(image, markRect(frameSize.isValid() ? frameSize : image.size()));
}

std::optional<int> SyntheticCamera::wholeFrameMark(const QImage& image)
{
    const std::optional<int> topLeft = digitIn(image, markRect(image.size()));
    // The first digit must exist before the two are compared; otherwise two missing digits would
    // count as a match.
    return topLeft && digitIn(image, cornerMarkRect(image.size())) == topLeft ? topLeft
                                                                              : std::nullopt;
}

std::optional<int> SyntheticCamera::digitIn(const QImage& image, const QRect& panel)
{
    if (panel.isEmpty() || !image.rect().contains(panel))
        return std::nullopt;
    auto dark = [&](QPoint p) { return qGray(image.pixel(p)) < 64; };
    auto light = [&](QPoint p) { return qGray(image.pixel(p)) > 192; };
    // Both points lie in the white margin, so an image without a panel there is mostly turned away
    // before its strokes are read.
    if (!light(panel.topLeft() + QPoint(1, 1)) || !light(panel.bottomRight() - QPoint(1, 1)))
        return std::nullopt;
    const std::array<QRect, 7> segments = segmentRects(panel);
    unsigned bits = 0;
    for (int i = 0; i < 7; ++i) {
        // Each stroke is judged by its centre pixel. Digit 4 has b, c, f and g dark, bits 1, 2, 5
        // and 6, which is 0x66; a grey centre refuses the reading.
        const QPoint c = segments[size_t(i)].center();
        if (dark(c))
            bits |= 1u << i;
        else if (!light(c))
            return std::nullopt;
    }
    // 0 is left out because render() does not draw it as a mark.
    for (int digit = 1; digit <= 9; ++digit) {
        if (kDigitSegments[digit] == bits)
            return digit;
    }
    return std::nullopt;
}

} // namespace platform::fake

namespace platform {

std::unique_ptr<Camera> makeSyntheticCamera(int devices)
{
    // Zero and negative counts also give one device, with the default name and no mark.
    if (devices <= 1)
        return std::make_unique<fake::SyntheticCamera>();
    fake::SyntheticCameraOptions options;
    // The options start with a default name, which would add an extra device.
    options.names.clear();
    for (int i = 1; i <= devices; ++i)
        options.names << QStringLiteral("Synthetic camera %1").arg(i);
    options.deviceMarks = true;
    return std::make_unique<fake::SyntheticCamera>(options);
}

} // namespace platform
