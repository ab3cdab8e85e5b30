/*
 * Builds a form of editors from the controls the reader returns and sends user changes to the
 * writer. A change runs from an editor's signal through apply to the writer; refresh then reads
 * the controls again and puts their values and enabled states into the existing editors. Rows are
 * made once, in the constructor, so a control that first appears later gets none. The m_refreshing
 * flag keeps values set by refresh from being written back to the device.
 */
#include "CameraSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace platform {

CameraSettingsDialog::CameraSettingsDialog(const QString& deviceName, Reader read, Writer write,
                                           QWidget* parent)
    : QDialog(parent), m_read(std::move(read)), m_write(std::move(write))
{
    setWindowTitle(deviceName.isEmpty() ? QStringLiteral("摄像头设置")
                                        : QStringLiteral("摄像头设置 - %1").arg(deviceName));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_form = new QFormLayout;
    layout->addLayout(m_form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    build();
}

QWidget* CameraSettingsDialog::editorFor(quint32 id) const
{
    const auto it = m_editors.find(id);
    return it == m_editors.end() ? nullptr : it->second;
}

void CameraSettingsDialog::build()
{
    const QList<CameraControl> controls = m_read ? m_read() : QList<CameraControl>();
    if (controls.isEmpty()) {
        m_form->addRow(new QLabel(QStringLiteral("该摄像头没有可调整的设置。"), this));
        return;
    }
    for (const CameraControl& c : controls) {
        // Copied because the lambdas below run long after the loop variable is gone.
        const quint32 id = c.id;
        QWidget* editor = nullptr;
        switch (c.kind) {
        case CameraControl::Kind::Integer: {
            auto* row = new QWidget(this);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            auto* slider = new QSlider(Qt::Horizontal, row);
            auto* number = new QSpinBox(row);
            slider->setRange(c.minimum, c.maximum);
            number->setRange(c.minimum, c.maximum);
            // A reported step below 1 counts as 1, so that the arrow keys still move the value.
            slider->setSingleStep(qMax(1, c.step));
            number->setSingleStep(qMax(1, c.step));
            // Values are set before the signals are connected, so building the page writes nothing
            // to the device.
            slider->setValue(c.value);
            number->setValue(c.value);
            h->addWidget(slider, 1);
            h->addWidget(number);
            // The two follow each other without looping, since setting a value already held emits
            // nothing. Only the slider is tied to apply, so a change made in the number box is
            // written once.
            connect(slider, &QSlider::valueChanged, number, &QSpinBox::setValue);
            connect(number, &QSpinBox::valueChanged, slider, &QSlider::setValue);
            connect(slider, &QSlider::valueChanged, this, [this, id](int v) { apply(id, v); });
            editor = slider;
            m_form->addRow(c.name, row);
            break;
        }
        case CameraControl::Kind::Boolean: {
            auto* box = new QCheckBox(this);
            box->setChecked(c.value != 0);
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) { apply(id, on ? 1 : 0); });
            editor = box;
            m_form->addRow(c.name, box);
            break;
        }
        case CameraControl::Kind::Menu: {
            auto* combo = new QComboBox(this);
            for (const auto& [value, label] : c.menu)
                combo->addItem(label, value);
            // findData gives -1 for a value missing from the menu, which leaves the combo box with
            // nothing selected.
            combo->setCurrentIndex(combo->findData(c.value));
            // activated fires for a user's choice only, not when refresh sets the index.
            connect(combo, &QComboBox::activated, this,
                    [this, id, combo](int index) { apply(id, combo->itemData(index).toInt()); });
            editor = combo;
            m_form->addRow(c.name, combo);
            break;
        }
        case CameraControl::Kind::Button: {
            auto* button = new QPushButton(c.name, this);
            connect(button, &QPushButton::clicked, this, [this, id] { apply(id, 1); });
            editor = button;
            m_form->addRow(QString(), button);
            break;
        }
        }
        if (editor) {
            editor->setEnabled(c.enabled);
            // A slider's parent is its row, and disabling the row takes the number box along.
            if (editor->parentWidget() != this)
                editor->parentWidget()->setEnabled(c.enabled);
            m_editors[id] = editor;
        }
    }
}

void CameraSettingsDialog::apply(quint32 id, int value)
{
    if (m_refreshing || !m_write)
        return;
    // The result is not looked at: the reread that follows shows the value the device reports,
    // whether it took the change or refused it.
    m_write(id, value);
    refresh();
}

void CameraSettingsDialog::refresh()
{
    if (!m_read)
        return;
    m_refreshing = true;
    for (const CameraControl& c : m_read()) {
        QWidget* editor = editorFor(c.id);
        if (!editor)
            continue;
        if (auto* slider = qobject_cast<QSlider*>(editor)) {
            // The number beside the slider follows through its connection.
            slider->setValue(c.value);
            slider->parentWidget()->setEnabled(c.enabled);
        } else if (auto* box = qobject_cast<QCheckBox*>(editor)) {
            // Blocked so that toggled stays silent. The slider above must not be blocked, as its
            // signal moves the number beside it.
            const QSignalBlocker block(box);
            box->setChecked(c.value != 0);
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(combo->findData(c.value));
        }
        editor->setEnabled(c.enabled);
    }
    m_refreshing = false;
}

} // namespace platform
