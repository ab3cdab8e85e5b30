/*
 * Exercises a CameraSettingsDialog against a device held in memory, so no camera is needed. The
 * dialog is given two callbacks, one that lists the controls and one that writes a value. In the
 * main test both reach the same Settings object, so a write changes what the next read returns.
 * The test changes the editor widgets, then compares them with the device and checks the recorded
 * writes in order. The last test gives the dialog an empty list instead.
 */
#include "CameraSettingsDialog.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

using platform::CameraControl;
using platform::CameraSettingsDialog;

namespace {

enum : quint32 { kBrightness = 1, kAutoExposure = 2, kExposure = 3, kBacklight = 4, kReset = 5 };

CameraControl control(quint32 id, const char* name, CameraControl::Kind kind, int minimum,
                      int maximum, int value, bool enabled = true,
                      QList<QPair<int, QString>> menu = {})
{
    CameraControl c;
    c.id = id;
    c.name = QString::fromLatin1(name);
    c.kind = kind;
    c.minimum = minimum;
    c.maximum = maximum;
    c.value = value;
    c.enabled = enabled;
    c.menu = std::move(menu);
    return c;
}

// A camera's settings the way drivers tie them: the exposure time can be set only in
// manual exposure mode (menu value 1).
struct Settings {
    int brightness = 128;
    int autoExposure = 3;
    int exposure = 150;
    int backlight = 0;
    // The append comes before the switch, so a write with an unknown id is recorded too, although
    // it returns false.
    QList<QPair<quint32, int>> writes;

    // Built afresh from the fields on each call, so the enabled flag of the exposure time follows
    // the mode: autoExposure 3 lists it as disabled, 1 as enabled.
    QList<CameraControl> read() const
    {
        using Kind = CameraControl::Kind;
        return {control(kBrightness, "Brightness", Kind::Integer, 0, 255, brightness),
                control(kAutoExposure, "Auto Exposure", Kind::Menu, 0, 3, autoExposure, true,
                        {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}}),
                control(kExposure, "Exposure Time", Kind::Integer, 3, 2047, exposure,
                        autoExposure == 1),
                control(kBacklight, "Backlight Compensation", Kind::Boolean, 0, 1, backlight),
                control(kReset, "Reset", Kind::Button, 0, 0, 0)};
    }
    bool write(quint32 id, int value)
    {
        writes.append({id, value});
        switch (id) {
        case kBrightness:
            brightness = value;
            break;
        case kAutoExposure:
            autoExposure = value;
            break;
        case kExposure:
            exposure = value;
            break;
        case kBacklight:
            backlight = value;
            break;
        // The value is ignored and only the brightness goes back, which lets a test see whether
        // the page reads the device again after a button press.
        case kReset:
            brightness = 128;
            break;
        default:
            return false;
        }
        return true;
    }
};

} // namespace

TEST(CameraSettingsDialog, AppliesEachChangeAtOnceAndFollowsTheDevice)
{
    // Declared before the page because both lambdas hold it by reference; it must outlive the
    // dialog.
    Settings device;
    CameraSettingsDialog page(
        QStringLiteral("USB Camera"), [&] { return device.read(); },
        [&](quint32 id, int value) { return device.write(id, value); });
    EXPECT_TRUE(page.windowTitle().contains(QStringLiteral("USB Camera")));

    auto* brightness = qobject_cast<QSlider*>(page.editorFor(kBrightness));
    auto* mode = qobject_cast<QComboBox*>(page.editorFor(kAutoExposure));
    auto* exposure = qobject_cast<QSlider*>(page.editorFor(kExposure));
    auto* backlight = qobject_cast<QCheckBox*>(page.editorFor(kBacklight));
    auto* reset = qobject_cast<QPushButton*>(page.editorFor(kReset));
    // A wrong widget type also ends here, since qobject_cast then gives null and the lines below
    // dereference all five.
    ASSERT_TRUE(brightness && mode && exposure && backlight && reset);
    EXPECT_EQ(brightness->value(), 128);
    EXPECT_EQ(mode->currentText(), QStringLiteral("Aperture Priority Mode"));
    EXPECT_FALSE(exposure->isEnabled());  // automatic exposure
    EXPECT_TRUE(device.writes.isEmpty()); // building the page changes nothing

    brightness->setValue(200);
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // the next line emits it. Index 0 is the first menu entry, whose value is 1, hence the
    // expected write {kAutoExposure, 1}.
    mode->setCurrentIndex(0);
    emit mode->activated(0);
    EXPECT_TRUE(exposure->isEnabled()); // manual mode frees the exposure time
    exposure->setValue(400);
    backlight->setChecked(true);
    reset->click();
    EXPECT_EQ(brightness->value(), 128); // the page shows what the device reports
    EXPECT_EQ(page.findChild<QSpinBox*>()->value(), 128);
    // The exact list also proves that refreshing the widgets causes no writes: after the reset the
    // slider returns from 200 to 128, yet no {kBrightness, 128} follows.
    EXPECT_EQ(device.writes, (QList<QPair<quint32, int>>{{kBrightness, 200},
                                                         {kAutoExposure, 1},
                                                         {kExposure, 400},
                                                         {kBacklight, 1},
                                                         {kReset, 1}}));
}

TEST(CameraSettingsDialog, ADeviceWithoutSettingsSaysSo)
{
    CameraSettingsDialog page(QString(), [] { return QList<CameraControl>(); }, {});
    EXPECT_EQ(page.findChildren<QSlider*>().size(), 0);
    EXPECT_NE(page.findChild<QLabel*>(), nullptr);
    EXPECT_EQ(page.editorFor(1), nullptr);
}
