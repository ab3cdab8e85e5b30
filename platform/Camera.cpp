/*
 * Keeps at most one settings dialog per device and picks the kind of camera from an environment
 * variable. The dialog's callbacks call back into the Camera, so its pages must be gone before the
 * object is.
 */
#include "Camera.h"

#include "CameraSettingsDialog.h"

#include <QtGlobal>

namespace platform {

Camera::~Camera()
{
    closeAllSettingsPages();
}

QWidget* Camera::showSettingsPage(int device, QWidget* parent)
{
    if (width(device) <= 0)
        return nullptr;
    // A page the user closed deletes itself and leaves this pointer null, so the next call builds
    // a new one; a page still open is only brought forward.
    QPointer<QWidget>& page = m_pages[device];
    if (!page) {
        page = new CameraSettingsDialog(
            deviceName(device), [this, device] { return controls(device); },
            [this, device](quint32 id, int value) { return setControl(device, id, value); },
            parent);
        page->setAttribute(Qt::WA_DeleteOnClose);
    }
    page->show();
    page->raise();
    page->activateWindow();
    return page;
}

void Camera::closeSettingsPage(int device)
{
    const auto it = m_pages.find(device);
    if (it == m_pages.end())
        return;
    // Null when the user has already closed the page; deleting null does nothing.
    delete it->second.data();
    m_pages.erase(it);
}

void Camera::closeAllSettingsPages()
{
    for (auto& [device, page] : m_pages)
        delete page.data();
    m_pages.clear();
}

namespace {
constexpr int kMaxSyntheticDevices = 16;
}

std::unique_ptr<Camera> makeCamera()
{
    const QString choice = qEnvironmentVariable("SUITE_CAMERA").trimmed();
    if (choice.isEmpty())
        return makeV4l2Camera();
    const QString synthetic = QStringLiteral("synthetic");
    if (choice.compare(synthetic, Qt::CaseInsensitive) == 0)
        return makeSyntheticCamera();
    // "synthetic:3" gives three devices, while "synthetic:17" and "synthetic:x" warn and give one.
    if (choice.startsWith(synthetic + u':', Qt::CaseInsensitive)) {
        bool ok = false;
        const int devices = choice.mid(synthetic.size() + 1).toInt(&ok);
        if (ok && devices >= 1 && devices <= kMaxSyntheticDevices)
            return makeSyntheticCamera(devices);
        qWarning("SUITE_CAMERA=%s: the count must be 1 to %d; one synthetic device taken",
                 qUtf8Printable(choice), kMaxSyntheticDevices);
        return makeSyntheticCamera();
    }
    return makeReplayCamera(choice);
}

} // namespace platform
