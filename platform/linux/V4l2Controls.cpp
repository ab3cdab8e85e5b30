/*
 * Translates between the driver's controls and CameraControl. readControls() walks the controls
 * and passes each to describe(), which leaves out unsupported kinds and asks the driver for menu
 * entries and the current value. writeControl() sends one value back and returns the result of the
 * ioctl, 0 for success. Nothing is cached, so each call asks the device again.
 */
#include "V4l2Controls.h"

#include "V4l2Device.h"

#include <cstring>

namespace platform::v4l2 {
namespace {

constexpr int kMaxMenuEntries = 256;
constexpr int kMaxControls = 512;

QString fixedText(const __u8* text, std::size_t size)
{
    const char* s = reinterpret_cast<const char*>(text);
    return QString::fromUtf8(s, qsizetype(strnlen(s, size)));
}

bool describe(const V4l2Device& device, const v4l2_queryctrl& q, CameraControl& c)
{
    if (q.flags & V4L2_CTRL_FLAG_DISABLED)
        return false;
    switch (q.type) {
    case V4L2_CTRL_TYPE_INTEGER:
        c.kind = CameraControl::Kind::Integer;
        break;
    case V4L2_CTRL_TYPE_BOOLEAN:
        c.kind = CameraControl::Kind::Boolean;
        break;
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        c.kind = CameraControl::Kind::Menu;
        break;
    case V4L2_CTRL_TYPE_BUTTON:
        c.kind = CameraControl::Kind::Button;
        break;
    default:
        return false; // 64-bit, string, compound: nothing a guest station adjusts
    }
    c.id = q.id;
    c.name = fixedText(q.name, sizeof q.name);
    c.minimum = q.minimum;
    c.maximum = q.maximum;
    // A step of 0 would leave a control that cannot be moved.
    c.step = q.step > 0 ? q.step : 1;
    c.defaultValue = q.default_value;
    // Such controls stay in the list but are marked as not adjustable, for instance an exposure
    // time while automatic exposure is on.
    c.enabled =
        !(q.flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_INACTIVE | V4L2_CTRL_FLAG_GRABBED));
    if (c.kind == CameraControl::Kind::Menu) {
        // The 64-bit counter can pass q.maximum even when that is the largest int; a 32-bit one
        // would overflow.
        for (qint64 i = q.minimum; i <= q.maximum && c.menu.size() < kMaxMenuEntries; ++i) {
            v4l2_querymenu m{};
            m.id = q.id;
            m.index = quint32(i);
            // Menus may have gaps. With only entries 1 and 3 present, the items keep the values 1
            // and 3, not their positions, because the driver expects its own index when the
            // control is set.
            if (device.driverIoctl(VIDIOC_QUERYMENU, &m) != 0)
                continue;
            const QString label = q.type == V4L2_CTRL_TYPE_MENU
                                      ? fixedText(m.name, sizeof m.name)
                                      : QString::number(qlonglong(m.value));
            c.menu.append({int(i), label});
        }
    }
    // A button has no value and a write-only control cannot be read, so c.value is left alone. If
    // reading another control fails, its default is shown.
    if (c.kind != CameraControl::Kind::Button && !(q.flags & V4L2_CTRL_FLAG_WRITE_ONLY)) {
        v4l2_control value{};
        value.id = q.id;
        c.value = device.driverIoctl(VIDIOC_G_CTRL, &value) == 0 ? value.value : q.default_value;
    }
    return true;
}

} // namespace

QList<CameraControl> readControls(const V4l2Device& device)
{
    QList<CameraControl> result;
    if (!device.isOpen())
        return result;
    v4l2_queryctrl q{};
    // With this flag the driver returns the first control whose id is above the given one, here
    // the very first.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    bool walked = false;
    quint32 last = 0;
    for (int n = 0; n < kMaxControls && device.driverIoctl(VIDIOC_QUERYCTRL, &q) == 0; ++n) {
        // Ids must rise; a driver that repeats one would otherwise add duplicates until
        // kMaxControls is reached.
        if (walked && q.id <= last)
            break; // a driver that does not move on
        walked = true;
        last = q.id;
        CameraControl c;
        if (describe(device, q, c))
            result.append(c);
        const quint32 next = q.id;
        // The driver filled the struct with its answer, so the next request starts from a zeroed
        // one that carries only the last id and the flag.
        q = v4l2_queryctrl{};
        q.id = next | V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    // Tests walked, not the result: a driver that answered but has only unsupported controls gives
    // an empty list without the slower search.
    if (walked)
        return result;
    // Drivers without NEXT_CTRL: ask the user and camera control ranges one by one.
    const quint32 ranges[][2] = {{V4L2_CID_BASE, V4L2_CID_LASTP1},
                                 {V4L2_CID_CAMERA_CLASS_BASE, V4L2_CID_CAMERA_CLASS_BASE + 64}};
    for (const auto& range : ranges) {
        // The upper bound is excluded, and ids the driver does not know are skipped.
        for (quint32 id = range[0]; id < range[1]; ++id) {
            q = v4l2_queryctrl{};
            q.id = id;
            CameraControl c;
            if (device.driverIoctl(VIDIOC_QUERYCTRL, &q) == 0 && describe(device, q, c))
                result.append(c);
        }
    }
    return result;
}

int writeControl(const V4l2Device& device, quint32 id, int value)
{
    v4l2_control c{};
    c.id = id;
    c.value = value;
    return device.driverIoctl(VIDIOC_S_CTRL, &c);
}

} // namespace platform::v4l2
