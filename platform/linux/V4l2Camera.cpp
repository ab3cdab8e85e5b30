/*
 * Presents the V4L2 webcams of a folder by index. list() fills m_nodes, and open() turns an index
 * into an Opened, a device with its running capture, which stays in m_open until close(). The
 * other calls look the index up there and give 0, false or an empty result when it is not open.
 * Errors of open() are kept in m_openErrors, because a failed attempt leaves no Opened to ask.
 */
#include "V4l2Camera.h"

#include "V4l2Capture.h"
#include "V4l2Controls.h"
#include "V4l2Device.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace platform::v4l2 {

// Members are destroyed in reverse order, so the capture, which refers to the device, ends its
// thread and unmaps its buffers before the device goes.
struct V4l2Camera::Opened {
    V4l2Device device;
    V4l2Capture capture{device};
};

V4l2Camera::V4l2Camera(QString deviceFolder) : m_folder(std::move(deviceFolder)) {}

V4l2Camera::~V4l2Camera()
{
    closeAllSettingsPages();
    m_open.clear();
}

void V4l2Camera::list()
{
    static const QRegularExpression kNode(QStringLiteral("^video(\\d+)$"));
    std::vector<std::pair<int, QString>> found;
    const QStringList entries =
        QDir(m_folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        const auto match = kNode.match(entry);
        if (match.hasMatch())
            found.emplace_back(match.captured(1).toInt(), entry);
    }
    // Sorting by number puts video2 before video10; sorting by name would not.
    std::sort(found.begin(), found.end());

    // An index is a position in this list, not the node's number: if only video0 and video2
    // capture, device 1 is video2. A new listing can shift positions, while m_open stays keyed by
    // the index used at opening.
    m_nodes.clear();
    for (const auto& [number, entry] : found) {
        const QString path = QDir(m_folder).filePath(entry);
        v4l2_capability caps{};
        if (V4l2Device::queryCapabilities(path, caps) != 0 || !V4l2Device::isVideoCapture(caps))
            continue;
        // strnlen() stops at the end of the array even if the driver wrote no terminating null.
        QString name = QString::fromUtf8(
            reinterpret_cast<const char*>(caps.card),
            qsizetype(strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card)));
        m_nodes.push_back({path, name.isEmpty() ? entry : name});
    }
    m_listed = true;
}

int V4l2Camera::deviceCount()
{
    list();
    return int(m_nodes.size());
}

QString V4l2Camera::deviceName(int device)
{
    if (!m_listed)
        list();
    return device >= 0 && size_t(device) < m_nodes.size() ? m_nodes[size_t(device)].name
                                                          : QString();
}

QString V4l2Camera::nodePath(int device) const
{
    return device >= 0 && size_t(device) < m_nodes.size() ? m_nodes[size_t(device)].path
                                                          : QString();
}

V4l2Camera::Opened* V4l2Camera::opened(int device) const
{
    const auto it = m_open.find(device);
    return it == m_open.end() ? nullptr : it->second.get();
}

bool V4l2Camera::open(int device, int width, int height)
{
    // An earlier stream on this index is ended first, so after a failed open() the index is
    // closed, not still running with the old size.
    close(device);
    if (!m_listed)
        list();
    const QString path = nodePath(device);
    if (path.isEmpty()) {
        m_openErrors[device] = QStringLiteral("no camera %1").arg(device);
        return false;
    }
    auto o = std::make_unique<Opened>();
    if (const int e = o->device.open(path)) {
        m_openErrors[device] = path + QStringLiteral(": ") + errnoText(e);
        qWarning("camera %s: %s", qUtf8Printable(path), qUtf8Printable(errnoText(e)));
        return false;
    }
    // On failure the error text is copied out before o goes out of scope and releases the device.
    if (!o->capture.start(width, height)) {
        m_openErrors[device] = o->capture.errorText();
        return false;
    }
    m_openErrors.erase(device);
    // Stored only after a successful start, so no entry of m_open is half set up.
    m_open[device] = std::move(o);
    return true;
}

int V4l2Camera::width(int device) const
{
    const Opened* o = opened(device);
    return o ? o->capture.width() : 0;
}

int V4l2Camera::height(int device) const
{
    const Opened* o = opened(device);
    return o ? o->capture.height() : 0;
}

bool V4l2Camera::isFrameNew(int device)
{
    Opened* o = opened(device);
    return o && o->capture.takeNewFrame();
}

bool V4l2Camera::getPixels(int device, unsigned char* rgb, std::size_t size)
{
    const Opened* o = opened(device);
    // The capture still holds its last frame after a loss; the isLost() check keeps that old
    // picture from being handed out.
    return o && !o->capture.isLost() && o->capture.copyFrame(rgb, size);
}

bool V4l2Camera::isLost(int device) const
{
    const Opened* o = opened(device);
    return o && o->capture.isLost();
}

QString V4l2Camera::errorText(int device) const
{
    if (const Opened* o = opened(device))
        return o->capture.errorText();
    const auto it = m_openErrors.find(device);
    return it == m_openErrors.end() ? QString() : it->second;
}

QList<CameraControl> V4l2Camera::controls(int device)
{
    const Opened* o = opened(device);
    return o ? readControls(o->device) : QList<CameraControl>();
}

bool V4l2Camera::setControl(int device, quint32 id, int value)
{
    const Opened* o = opened(device);
    if (!o)
        return false;
    if (const int e = writeControl(o->device, id, value)) {
        qWarning("camera %s: control 0x%x: %s", qUtf8Printable(o->device.path()), id,
                 qUtf8Printable(errnoText(e)));
        return false;
    }
    return true;
}

void V4l2Camera::close(int device)
{
    closeSettingsPage(device);
    const auto it = m_open.find(device);
    if (it == m_open.end())
        return;
    it->second->capture.stop();
    m_open.erase(it);
}

} // namespace platform::v4l2

namespace platform {

std::unique_ptr<Camera> makeV4l2Camera(const QString& deviceFolder)
{
    return std::make_unique<v4l2::V4l2Camera>(deviceFolder);
}

} // namespace platform
