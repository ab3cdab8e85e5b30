/*
 * Brings webcam frames from a capture thread to a widget on the GUI thread. Open sizes the buffers
 * and starts the thread last; a pass that is not paused first turns the previously fetched frame
 * into a screen image, then fetches the next. Pixels go from m_deviceFrame, through m_scaled when
 * the sizes differ, into m_buffer, then as RGB32 from m_screenBack over m_screenFront to
 * m_screenShown, which the event filter paints. The hand-overs between the threads are swaps under
 * m_frameMutex. Close joins the thread before it touches the device or the buffers.
 */
#include "CCameraCapture.h"

#include "CIni.h"
#include "DeviceSelect.h"
#include "Seams.h"
#include "Settings.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {

// The pause follows the work of a pass, so the real period is 10 ms plus the time for fetching and
// converting.
constexpr auto kPass = std::chrono::milliseconds(10);
constexpr QSize kMulticamSize(640, 480);

QSize configuredSize()
{
    const CIni ini(settings::kConfigFile);
    const int w = ini.GetIValue(settings::section::kCamera, settings::key::kWidth);
    const int h = ini.GetIValue(settings::section::kCamera, settings::key::kHeight);
    const QSize size = CCameraCapture::stationFrameSize(w, h);
    // Zero falls back silently; a negative or too large value is logged. Width 5000 is reported as
    // taken as 4096, width 0 is not mentioned.
    if (w < 0 || h < 0 || (w > 0 && w != size.width()) || (h > 0 && h != size.height()))
        qWarning("camera: [camera] size %dx%d taken as %dx%d", w, h, size.width(), size.height());
    return size;
}

std::unique_ptr<platform::Camera> orDefault(std::unique_ptr<platform::Camera> kit)
{
    return kit ? std::move(kit) : platform::makeCamera();
}

} // namespace

CCameraCapture::CCameraCapture(CaptureVariant variant, std::unique_ptr<platform::Camera> kit)
    : CCameraCapture(variant == CaptureVariant::Station ? configuredSize() : kMulticamSize, variant,
                     std::move(kit))
{}

CCameraCapture::CCameraCapture(QSize requested, CaptureVariant variant,
                               std::unique_ptr<platform::Camera> kit)
    : m_variant(variant), m_kit(orDefault(std::move(kit)))
{
    const QSize size = stationFrameSize(requested.width(), requested.height());
    m_width = size.width();
    m_height = size.height();
    // Both signals are emitted by the capture thread. The queued connection runs the slots from
    // the GUI event loop, where widgets and message boxes may be used.
    connect(this, &CCameraCapture::frameCaptured, this, &CCameraCapture::onFrameCaptured,
            Qt::QueuedConnection);
    connect(this, &CCameraCapture::captureFailed, this, &CCameraCapture::onCaptureFailed,
            Qt::QueuedConnection);
}

CCameraCapture::~CCameraCapture()
{
    // The thread uses this object's members, and destroying a std::thread that is still joinable
    // ends the program, so it is joined before any member goes away.
    Close();
    if (m_targetWnd)
        m_targetWnd->removeEventFilter(this);
}

// The sides are treated separately, without keeping proportions: settings of 0 and 5000 give the
// default width with a height of 4096.
QSize CCameraCapture::stationFrameSize(int widthSetting, int heightSetting)
{
    auto side = [](int value, int fallback) {
        return value <= 0 ? fallback : std::min(value, kMaxFrameSide);
    };
    return QSize(side(widthSetting, settings::defaults::kStationCaptureWidth),
                 side(heightSetting, settings::defaults::kStationCaptureHeight));
}

int CCameraCapture::GetDeviceCount()
{
    return m_kit->deviceCount();
}

QString CCameraCapture::GetDeviceName(int index)
{
    return m_kit->deviceName(index);
}

// Takes effect at the next Open. A camera already running keeps its index in m_device, which Close
// needs to close the right device.
void CCameraCapture::SetDevice(int index)
{
    m_deviceIndex = index;
    m_deviceGiven = true;
}

void CCameraCapture::SetOwnerWindow(QWidget* target)
{
    if (m_targetWnd)
        m_targetWnd->removeEventFilter(this);
    m_targetWnd = target;
    if (target)
        target->installEventFilter(this);
}

bool CCameraCapture::Open()
{
    // Assigning a new std::thread over a joinable one would end the program, so an earlier run is
    // stopped first.
    if (m_opened || m_thread.joinable())
        Close();
    // With no view size set, the view takes the widget's present size. It does not follow later
    // resizes; setViewRect does that.
    if (m_targetWnd && m_viewW == 0 && m_viewH == 0) {
        m_viewW = m_targetWnd->width();
        m_viewH = m_targetWnd->height();
    }
    // stopThread leaves this flag false; without the reset a reopened camera's thread would leave
    // its loop at once.
    m_running = true;
    m_device = m_deviceGiven ? m_deviceIndex : 0;
    m_opened = false;
    m_failed = false;

    if (!m_kit->open(m_device, m_width, m_height))
        return false;
    m_opened = true;
    const int realW = m_kit->width(m_device);
    const int realH = m_kit->height(m_device);
    // A zero side would make the highest source index -1 in buildRescaleTables, so the size is
    // checked before anything is derived from it.
    if (realW <= 0 || realH <= 0 || realW > kMaxDeliveredSide || realH > kMaxDeliveredSide) {
        qWarning("camera %d: unusable frame size %dx%d", m_device, realW, realH);
        m_kit->close(m_device);
        m_opened = false;
        return false;
    }
    m_realWidth = realW;
    m_realHeight = realH;
    m_rescale = realW != m_width || realH != m_height;
    if (m_rescale) {
        platform::MsgBox box;
        box.caption = QStringLiteral("Tips");
        box.text = QStringLiteral("目前你的摄像头只能支持:%1*%2\n接下来图像将会缩放\n"
                                  "如要不缩放,请在管理或配置文件中设置")
                       .arg(realW)
                       .arg(realH);
        platform::messageBox(box);
    }

    // Every buffer of the frame path is made here, so a running camera allocates nothing.
    const size_t frameBytes = size_t(m_width) * size_t(m_height) * 3;
    try {
        m_deviceFrame.assign(size_t(realW) * size_t(realH) * 3, 0);
        if (m_rescale) {
            m_scaled.assign(frameBytes, 0);
            buildRescaleTables();
        }
        const std::lock_guard lock(m_frameMutex);
        m_buffer.assign(frameBytes, 0);
        m_screenFront = QImage(m_width, m_height, QImage::Format_RGB32);
        m_frontFresh = false;
    } catch (const std::bad_alloc&) {
        // The vectors throw when memory runs out, while QImage turns null. Clearing this image
        // lets the one null test below catch both cases.
        m_screenFront = QImage();
    }
    m_screenBack = QImage(m_width, m_height, QImage::Format_RGB32);
    m_screenShown = QImage(m_width, m_height, QImage::Format_RGB32);
    m_shownValid = false;
    if (m_screenFront.isNull() || m_screenBack.isNull() || m_screenShown.isNull()) {
        qWarning("camera %d: no memory for %dx%d frames", m_device, m_width, m_height);
        Close();
        return false;
    }
    m_newFrame = false;
    // Set before the thread starts: set afterwards, it could overwrite the false that a quickly
    // ending thread has already stored.
    m_threadAlive = true;
    // The owner pointer is passed by value, so a later change of m_owner reaches the thread only
    // through another Open.
    m_thread = std::thread(&CCameraCapture::CaptureThread, this, m_owner);
    return true;
}

// Without an owner the loop only waits, which leaves Grab and prepareScreenFrame free for another
// thread. The pause state is read once per pass, so both steps act on the same answer. The screen
// step must come first because Grab clears m_newFrame; a frame fetched just before a pause
// therefore stays pending and is shown on resuming.
void CCameraCapture::CaptureThread(CCameraCapture* self, ICameraOwner* owner)
{
    while (self->m_running) {
        if (owner) {
            const bool paused = owner->IsLivePaused(self->m_device);
            // A frame fetched in one pass reaches the screen in the next.
            if (!paused && self->m_newFrame)
                self->prepareScreenFrame();
            if (!paused)
                self->Grab();
        }
        std::unique_lock lock(self->m_wakeMutex);
        // The predicate is tested before sleeping too, so a stop requested during the fetch is
        // noticed without waiting out the pause.
        self->m_wake.wait_for(lock, kPass, [self] { return !self->m_running; });
    }
    self->m_threadAlive = false;
}

void CCameraCapture::Grab()
{
    if (!m_opened || m_failed)
        return;
    // Cleared before the camera is asked, so a pass without a new frame does not make the next
    // pass convert the old one again.
    m_newFrame = false;
    if (!m_kit->isFrameNew(m_device)) {
        if (m_kit->isLost(m_device))
            reportFailure();
        return;
    }
    // A failed read from a device that is not lost just drops this frame; the next pass tries
    // again.
    if (!m_kit->getPixels(m_device, m_deviceFrame.data(), m_deviceFrame.size())) {
        if (m_kit->isLost(m_device))
            reportFailure();
        return;
    }
    if (m_rescale) {
        rescale(m_deviceFrame.data(), m_scaled.data());
        const std::lock_guard lock(m_frameMutex);
        // Both vectors hold m_width * m_height * 3 bytes, so the old frame becomes the scratch
        // buffer for the next one. Rescaling stays outside the lock, which covers just the
        // exchange.
        m_buffer.swap(m_scaled);
    } else {
        const std::lock_guard lock(m_frameMutex);
        m_buffer.swap(m_deviceFrame);
    }
    m_hasFrame = true;
    m_newFrame = true;
}

void CCameraCapture::prepareScreenFrame()
{
    // Only the fetching thread replaces m_buffer, so it reads it without the lock.
    if (m_screenBack.isNull() || m_buffer.empty())
        return;
    const unsigned char* s = m_buffer.data();
    uchar* bits = m_screenBack.bits();
    const qsizetype stride = m_screenBack.bytesPerLine();
    for (int y = 0; y < m_height; ++y) {
        QRgb* d = reinterpret_cast<QRgb*>(bits + y * stride);
        // The source has no padding between rows, so s simply runs on, while the destination row
        // is found by its stride. Red, green, blue of 1, 2, 3 become 0xff010203.
        for (int x = 0; x < m_width; ++x, s += 3)
            d[x] = 0xff000000u | (QRgb(s[0]) << 16) | (QRgb(s[1]) << 8) | QRgb(s[2]);
    }
    bool notify = false;
    {
        const std::lock_guard lock(m_frameMutex);
        m_screenBack.swap(m_screenFront);
        // Must be read before the flag is set: a flag already true means an earlier notice is
        // still to be handled, and it will pick up this newer image.
        notify = !m_frontFresh;
        m_frontFresh = true;
    }
    // One queued notice at a time: a busy GUI thread takes the newest image when it can.
    if (notify)
        emit frameCaptured();
}

void CCameraCapture::buildRescaleTables()
{
    // Single-precision factors and products, rows counted from the bottom on both sides.
    const float fx = float(m_realWidth) / float(m_width);
    const float fy = float(m_realHeight) / float(m_height);
    m_sourceColumn.resize(size_t(m_width));
    for (int x = 0; x < m_width; ++x) {
        // The product is truncated, and min keeps a rounded-up float inside the row. From 1280 to
        // 640 columns, x = 639 gives column 1278 and byte offset 3834.
        const int sx = std::min(int(fx * float(x)), m_realWidth - 1);
        m_sourceColumn[size_t(x)] = sx * 3;
    }
    m_sourceRow.resize(size_t(m_height));
    // Counting from the bottom decides which rows are dropped. From 720 to 480 rows the factor is
    // 1.5: the top row has y = 479, sy = 718 and reads source row 1, while the bottom row reads
    // source row 719.
    for (int t = 0; t < m_height; ++t) {
        const int y = m_height - 1 - t;
        const int sy = std::min(int(fy * float(y)), m_realHeight - 1);
        m_sourceRow[size_t(t)] = m_realHeight - 1 - sy;
    }
}

void CCameraCapture::rescale(const unsigned char* source, unsigned char* destination) const
{
    const size_t sourceStride = size_t(m_realWidth) * 3;
    const size_t stride = size_t(m_width) * 3;
    const int* columns = m_sourceColumn.data();
    for (int t = 0; t < m_height; ++t) {
        unsigned char* d = destination + size_t(t) * stride;
        // When enlarging, neighbouring rows often share a source row, so the finished row above is
        // copied. From 240 to 480 rows, rows 0 and 1 both read source row 0.
        if (t > 0 && m_sourceRow[size_t(t)] == m_sourceRow[size_t(t) - 1]) {
            std::memcpy(d, d - stride, stride);
            continue;
        }
        const unsigned char* s = source + size_t(m_sourceRow[size_t(t)]) * sourceStride;
        for (int x = 0; x < m_width; ++x, d += 3) {
            const unsigned char* p = s + columns[x];
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
        }
    }
}

// Must not run on the capture thread, which cannot join itself. Without a started thread it does
// no harm.
void CCameraCapture::stopThread()
{
    {
        // Changing the flag under the mutex keeps it from falling between the thread's test and
        // its sleep, where the wake-up would be lost.
        const std::lock_guard lock(m_wakeMutex);
        m_running = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    m_threadAlive = false;
}

// Can be called repeatedly and after a half-finished Open. The join comes first because Grab uses
// the device and the scratch buffers without a lock.
void CCameraCapture::Close()
{
    stopThread();
    if (m_opened) {
        m_kit->close(m_device);
        m_opened = false;
    }
    {
        const std::lock_guard lock(m_frameMutex);
        m_buffer = {};
        m_screenFront = QImage();
        // A notice queued before the stop may still arrive; with this flag false onFrameCaptured
        // ignores it instead of showing a null image.
        m_frontFresh = false;
    }
    m_deviceFrame = {};
    m_scaled = {};
    m_sourceColumn = {};
    m_sourceRow = {};
    m_screenBack = QImage();
    m_screenShown = QImage();
    m_shownValid = false;
    m_newFrame = false;
    m_hasFrame = false;
}

void CCameraCapture::ToImage(QImage& image) const
{
    const std::lock_guard lock(m_frameMutex);
    if (m_buffer.empty())
        return;
    QImage copy(m_width, m_height, QImage::Format_RGB888);
    if (copy.isNull())
        return;
    const size_t stride = size_t(m_width) * 3;
    // QImage pads its rows to four bytes, so one block copy would skew some widths: 641 pixels
    // take 1923 bytes in m_buffer but 1924 in the image.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(copy.scanLine(y), m_buffer.data() + size_t(y) * stride, stride);
    image = std::move(copy);
}

void CCameraCapture::ShownImage(QImage& image) const
{
    if (!m_shownValid || m_screenShown.isNull())
        return;
    QImage copy = m_screenShown.convertToFormat(QImage::Format_RGB888);
    if (!copy.isNull())
        image = std::move(copy);
}

void CCameraCapture::reportFailure()
{
    // exchange returns the former value, so only the first report after Open emits. The flag also
    // makes Grab stop asking the device.
    if (!m_failed.exchange(true))
        emit captureFailed(m_kit->errorText(m_device));
}

void CCameraCapture::onFrameCaptured()
{
    {
        const std::lock_guard lock(m_frameMutex);
        if (!m_frontFresh)
            return;
        // The picture shown until now goes back into circulation, so three images rotate without
        // copying pixels.
        m_screenFront.swap(m_screenShown);
        m_frontFresh = false;
    }
    m_shownValid = true;
    if (m_targetWnd && m_viewW > 0 && m_viewH > 0)
        m_targetWnd->update(viewRect());
}

void CCameraCapture::onCaptureFailed(const QString& reason)
{
    qWarning("camera %d stopped: %s", m_device, qUtf8Printable(reason));
    // Neither Open nor Close clears this flag, so the box appears once per object, while the log
    // line is written for each failure.
    if (m_failureShown)
        return;
    m_failureShown = true;
    platform::MsgBox box;
    box.caption = QStringLiteral("Tips");
    box.text =
        QStringLiteral("摄像头连接已断开，实时画面已停止。\n请检查摄像头后重新打开签到窗口。");
    box.icon = platform::MsgIcon::Warning;
    platform::messageBox(box);
}

// The base class result is passed on, so the widget still receives its paint event after the frame
// has been drawn.
bool CCameraCapture::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched == m_targetWnd.data())
        paintFrame(m_targetWnd);
    return QObject::eventFilter(watched, event);
}

void CCameraCapture::paintFrame(QWidget* target)
{
    if (!m_shownValid || m_screenShown.isNull() || m_viewW <= 0 || m_viewH <= 0)
        return;
    QPainter p(target);
    const QRect view = viewRect();
    if (m_variant == CaptureVariant::Station) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(view, m_screenShown);
        return;
    }
    // A view smaller than the frame shows all of it, not a crop of its top-left. Plain
    // scaling: it runs for every frame of two cameras.
    const QRect placed = fittedFrameRect(m_screenShown.size(), view);
    // Only the strips beside the picture are filled, so no pixel is painted black and then
    // covered.
    for (const QRect& bar : QRegion(view).subtracted(placed))
        p.fillRect(bar, Qt::black);
    p.drawImage(placed, m_screenShown);
}

// A 640 x 480 frame in a 400 x 400 view becomes 400 x 300, placed 50 pixels down. An odd leftover
// pixel goes to the right or bottom. Empty input gives an empty rectangle.
QRect CCameraCapture::fittedFrameRect(QSize frame, const QRect& view)
{
    if (frame.isEmpty() || view.isEmpty())
        return QRect();
    const QSize size = frame.scaled(view.size(), Qt::KeepAspectRatio);
    return QRect(view.x() + (view.width() - size.width()) / 2,
                 view.y() + (view.height() - size.height()) / 2, size.width(), size.height());
}

int CCameraCapture::chooseStationDevice(bool signOnly, int configuredDeviceId,
                                        IDeviceChooser& chooser, QWidget* parent)
{
    const int count = GetDeviceCount();
    // With one device or in sign-only mode SetDevice is not called, so Open uses device 0 unless
    // an index was set earlier. With three devices, a configured 3 is out of range and the chooser
    // is asked.
    if (count > 1 && !signOnly) {
        int index = configuredDeviceId;
        if (index < 0 || index >= count) {
            QStringList names;
            for (int i = 0; i < count; ++i)
                names << GetDeviceName(i);
            index = chooser.chooseDevice(names, parent);
            if (index < 0 || index >= count)
                index = 0;
        }
        SetDevice(index);
    }
    return count;
}

QWidget* CCameraCapture::showSettingsPage()
{
    if (!m_opened)
        return nullptr;
    return m_kit->showSettingsPage(m_device, m_targetWnd ? m_targetWnd->window() : nullptr);
}

void CCameraCapture::setViewRect(const QRect& view)
{
    // Read before the fields change, so the area the picture leaves is repainted as well.
    const QRect old = viewRect();
    m_viewX = view.x();
    m_viewY = view.y();
    m_viewW = view.width();
    m_viewH = view.height();
    if (m_targetWnd) {
        m_targetWnd->update(old);
        m_targetWnd->update(view);
    }
}
