#include "SyntheticCamera.h"

#include <algorithm>
#include <cstring>

namespace platform::fake {
namespace {

constexpr int kCells = 32;
constexpr int kMinSide = 16;
constexpr int kBrightnessRange = 64;

int bandHeight(int height)
{
    return (height + 11) / 12;
}

const unsigned char kBars[8][3] = {
    {235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
    {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16},
};

} // namespace

SyntheticCamera::SyntheticCamera(SyntheticCameraOptions options)
    : m_options(std::move(options)), m_devices(size_t(m_options.names.size()))
{}

SyntheticCamera::~SyntheticCamera()
{
    closeAllSettingsPages();
}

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
    return elapsed.count() / std::max(1, m_options.framePeriodMs);
}

bool SyntheticCamera::isFrameNew(int device)
{
    const std::lock_guard lock(m_mutex);
    Device* d = find(device);
    if (!d || !d->open || d->lost)
        return false;
    const qint64 now = counterNow(*d);
    if (now == d->delivered)
        return false;
    d->delivered = now;
    return true;
}

bool SyntheticCamera::getPixels(int device, unsigned char* rgb, std::size_t size)
{
    int w = 0;
    int h = 0;
    int brightness = 0;
    qint64 counter = 0;
    {
        const std::lock_guard lock(m_mutex);
        const Device* d = find(device);
        if (!d || !d->open || d->lost || !rgb)
            return false;
        w = d->width;
        h = d->height;
        brightness = d->brightness;
        counter = std::max<qint64>(d->delivered, 0);
    }
    if (size < size_t(w) * size_t(h) * 3)
        return false;
    render(quint32(counter), brightness, w, h, rgb);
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
    if (Device* d = find(device))
        *d = Device();
}

void SyntheticCamera::unplug(int device)
{
    const std::lock_guard lock(m_mutex);
    if (Device* d = find(device); d && d->open)
        d->lost = true;
}

int SyntheticCamera::lastOpened() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastOpened;
}

void SyntheticCamera::render(quint32 counter, int brightness, int width, int height,
                             unsigned char* rgb)
{
    if (width <= 0 || height <= 0 || !rgb)
        return;
    const size_t stride = size_t(width) * 3;
    const int band = width >= kCells ? std::min(height, bandHeight(height)) : 0;

    // The counter band: cell i shows bit 31 - i.
    for (int x = 0; x < width && band > 0; ++x) {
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
}

std::optional<quint32> SyntheticCamera::frameCounter(const QImage& frame)
{
    if (frame.width() < kCells || frame.height() < 1)
        return std::nullopt;
    const int y = bandHeight(frame.height()) / 2;
    quint32 counter = 0;
    for (int i = 0; i < kCells; ++i) {
        // The first pixel of the cell, moved to its middle when cells are wide.
        const int first = (i * frame.width() + kCells - 1) / kCells;
        const int x = first + (frame.width() / kCells - 1) / 2;
        const int grey = qGray(frame.pixel(x, y));
        if (grey > 64 && grey < 192)
            return std::nullopt;
        counter = (counter << 1) | (grey >= 192 ? 1u : 0u);
    }
    return counter;
}

} // namespace platform::fake

namespace platform {

std::unique_ptr<Camera> makeSyntheticCamera()
{
    return std::make_unique<fake::SyntheticCamera>();
}

} // namespace platform
