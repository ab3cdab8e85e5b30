#pragma once

#include "Camera.h"

#include <QList>

namespace platform::v4l2 {

class V4l2Device;

// The user-visible controls of an open device (integers, switches, menus, buttons) with
// their current values. Disabled controls and control classes are left out.
QList<CameraControl> readControls(const V4l2Device& device);
// Sets one control: 0 or errno.
int writeControl(const V4l2Device& device, quint32 id, int value);

} // namespace platform::v4l2
