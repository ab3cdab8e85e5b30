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
    delete it->second.data();
    m_pages.erase(it);
}

void Camera::closeAllSettingsPages()
{
    for (auto& [device, page] : m_pages)
        delete page.data();
    m_pages.clear();
}

std::unique_ptr<Camera> makeCamera()
{
    const QString choice = qEnvironmentVariable("SUITE_CAMERA").trimmed();
    if (choice.isEmpty())
        return makeV4l2Camera();
    if (choice.compare(QStringLiteral("synthetic"), Qt::CaseInsensitive) == 0)
        return makeSyntheticCamera();
    return makeReplayCamera(choice);
}

} // namespace platform
