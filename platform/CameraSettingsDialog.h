#pragma once

#include "Camera.h"

#include <QDialog>
#include <QList>

#include <functional>
#include <map>

class QFormLayout;

namespace platform {

// The settings page of a camera: one row per control (slider with a number for integers,
// a check box, a menu, a button). Each change is applied at once through `write`; the page
// then reads the controls again, since one change may enable or disable others (automatic
// exposure and exposure time). Non-modal; GUI thread.
class CameraSettingsDialog : public QDialog {
public:
    using Reader = std::function<QList<CameraControl>()>;
    using Writer = std::function<bool(quint32 id, int value)>;

    CameraSettingsDialog(const QString& deviceName, Reader read, Writer write,
                         QWidget* parent = nullptr);

    // The editor of a control (QSlider, QCheckBox, QComboBox or QPushButton), or null.
    QWidget* editorFor(quint32 id) const;

private:
    void build();
    void apply(quint32 id, int value);
    void refresh();

    Reader m_read;
    Writer m_write;
    QFormLayout* m_form = nullptr;
    std::map<quint32, QWidget*> m_editors;
    bool m_refreshing = false;
};

} // namespace platform
