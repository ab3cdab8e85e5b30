/*
 * Plays a folder of pictures as a camera on a clock. The constructor lists the pictures once, and
 * open() sets the frame size and restarts the clock. isFrameNew() then moves to the current tick,
 * and getPixels() turns that tick into a picture index, decodes on demand and copies the rows out.
 * The state from open() to close() is guarded by one mutex, while the picture list is not changed
 * after construction and is read without it.
 */
#include "ReplayCamera.h"

#include "Paths.h"
#include "PictureGuard.h"

#include <QDir>
#include <QImageReader>

#include <algorithm>
#include <cstring>

namespace platform::fake {
namespace {

constexpr int kMinSide = 16;
constexpr int kMaxSide = 4096;

bool isPicture(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // This does not decode the pixels, so a damaged file can still get into the list; getPixels()
    // finds that out later and marks it in m_broken.
    return reader.canRead();
}

// The size that covers `target` at the picture's proportions; extreme shapes are stretched
// to `target` instead, so a sliver of a picture never asks for a huge image.
QSize coverSize(const QSize& picture, const QSize& target)
{
    // A 4000x2000 picture for a 640x480 target gives 960x480. A 10x4000 one would give 640x256000,
    // over the limit of 8192, so it is stretched to 640x480.
    const QSize cover = picture.scaled(target, Qt::KeepAspectRatioByExpanding);
    return cover.width() > 2 * kMaxSide || cover.height() > 2 * kMaxSide ? target : cover;
}

} // namespace

ReplayCamera::ReplayCamera(QString folder, ReplayCameraOptions options)
    : m_folder(std::move(folder)), m_options(std::move(options))
{
    for (const QString& name : listFolder(m_folder, ListWhat::Files)) {
        const QString path = QDir(m_folder).filePath(name);
        if (isPicture(path))
            m_pictures << path;
    }
    if (m_pictures.isEmpty())
        qWarning("replay camera: no pictures in %s", qUtf8Printable(m_folder));
}

ReplayCamera::~ReplayCamera()
{
    closeAllSettingsPages();
}

int ReplayCamera::deviceCount()
{
    return m_pictures.isEmpty() ? 0 : 1;
}

QString ReplayCamera::deviceName(int device)
{
    return device == 0 && !m_pictures.isEmpty() ? m_options.name : QString();
}

bool ReplayCamera::open(int device, int width, int height)
{
    if (device != 0 || m_pictures.isEmpty())
        return false;
    const std::lock_guard lock(m_mutex);
    m_open = true;
    m_lost = false;
    m_width = std::clamp(width, kMinSide, kMaxSide);
    m_height = std::clamp(height, kMinSide, kMaxSide);
    m_start = std::chrono::steady_clock::now();
    // -1 matches no tick, so tick 0 counts as new right after opening.
    m_delivered = -1;
    m_decoded = -1;
    // Opening again gives pictures that failed before another chance.
    m_broken.assign(size_t(m_pictures.size()), false);
    m_frame = QImage();
    return true;
}

int ReplayCamera::width(int device) const
{
    const std::lock_guard lock(m_mutex);
    return device == 0 && m_open ? m_width : 0;
}

int ReplayCamera::height(int device) const
{
    const std::lock_guard lock(m_mutex);
    return device == 0 && m_open ? m_height : 0;
}

bool ReplayCamera::isFrameNew(int device)
{
    const std::lock_guard lock(m_mutex);
    if (device != 0 || !m_open || m_lost)
        return false;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_start);
    // With a period of 1000 ms, 2500 ms after opening is tick 2. A caller that polls late skips
    // the ticks in between; the max keeps a zero period from dividing by zero.
    const qint64 tick = elapsed.count() / std::max(1, m_options.framePeriodMs);
    if (tick == m_delivered)
        return false;
    m_delivered = tick;
    return true;
}

bool ReplayCamera::decode(int index)
{
    picture::Reader reader(m_pictures.at(index));
    reader.setAutoTransform(true);
    if (!reader.admit())
        return false;
    const QSize target(m_width, m_height);
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty())
        reader.setScaledSize(coverSize(full, target));
    QImage picture = reader.read();
    if (picture.isNull())
        return false;
    // The image can still be too small on one side, for example when 640x480 is turned to 480x640
    // or the size was not known beforehand. The crop below needs a picture that covers the frame.
    if (picture.width() < m_width || picture.height() < m_height)
        picture = picture.scaled(coverSize(picture.size(), target), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    // Takes the middle: 960x480 for a 640x480 frame is cut from x = 160.
    const QRect crop((picture.width() - m_width) / 2, (picture.height() - m_height) / 2, m_width,
                     m_height);
    m_frame = picture.copy(crop).convertToFormat(QImage::Format_RGB888);
    m_decoded = index;
    return m_frame.size() == target;
}

bool ReplayCamera::getPixels(int device, unsigned char* rgb, std::size_t size)
{
    const std::lock_guard lock(m_mutex);
    if (device != 0 || !m_open || m_lost || !rgb)
        return false;
    const size_t stride = size_t(m_width) * 3;
    if (size < stride * size_t(m_height))
        return false;
    const int count = int(m_pictures.size());
    // Before the first isFrameNew() this is picture 0. With 3 pictures, tick 7 wants index 1; if
    // that one is broken, 2 and then 0 are tried.
    const int wanted = int(std::max<qint64>(m_delivered, 0) % count);
    if (wanted != m_decoded) {
        bool ok = false;
        for (int step = 0; step < count && !ok; ++step) {
            const int index = (wanted + step) % count;
            if (m_broken[size_t(index)])
                continue;
            ok = decode(index);
            if (!ok)
                m_broken[size_t(index)] = true;
        }
        if (!ok) {
            // Stays lost until the next open() or close().
            m_lost = true;
            m_frame = QImage();
            return false;
        }
    }
    // QImage pads its rows to 4 bytes and the caller's buffer is packed, so rows are copied one by
    // one: 641 pixels are 1923 bytes here but 1924 in the image.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(rgb + size_t(y) * stride, m_frame.constScanLine(y), stride);
    return true;
}

bool ReplayCamera::isLost(int device) const
{
    const std::lock_guard lock(m_mutex);
    return device == 0 && m_open && m_lost;
}

QString ReplayCamera::errorText(int device) const
{
    // isLost() takes the mutex itself, and it is not recursive, so this must not be called with it
    // held.
    return isLost(device) ? QStringLiteral("replay camera: no readable picture in %1").arg(m_folder)
                          : QString();
}

QList<CameraControl> ReplayCamera::controls(int)
{
    return {};
}

bool ReplayCamera::setControl(int, quint32, int)
{
    return false;
}

void ReplayCamera::close(int device)
{
    closeSettingsPage(device);
    if (device != 0)
        return;
    const std::lock_guard lock(m_mutex);
    m_open = false;
    m_lost = false;
    m_width = 0;
    m_height = 0;
    m_frame = QImage();
    // Goes with the emptied frame: a stale index would make getPixels() copy from an image that is
    // gone.
    m_decoded = -1;
}

} // namespace platform::fake

namespace platform {

std::unique_ptr<Camera> makeReplayCamera(const QString& folder)
{
    return std::make_unique<fake::ReplayCamera>(folder);
}

} // namespace platform
