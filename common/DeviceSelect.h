#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

class QListWidget;

// The device picker (dialog 136): the device names in the order given, nothing
// preselected; OK keeps the selected row (-1 when none). GUI thread.
class DeviceSelect : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 136, IDC_DEVICE_LIST = 1019 };

    explicit DeviceSelect(QWidget* parent = nullptr);

    QStringList m_names; // filled before the dialog is shown
    int m_selected = -1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnOK();

    QListWidget* m_list = nullptr;
    bool m_initialised = false;
};

// Asks which camera to use when several exist. GUI thread.
class IDeviceChooser {
public:
    virtual ~IDeviceChooser() = default;
    // The chosen index into `names`, or -1 (nothing chosen, or cancelled).
    virtual int chooseDevice(const QStringList& names, QWidget* parent) = 0;
};

// Runs DeviceSelect modally.
std::unique_ptr<IDeviceChooser> makeDialogDeviceChooser();

// Answers from `answers` in order (then -1) and records the names of each question.
class ScriptedDeviceChooser final : public IDeviceChooser {
public:
    explicit ScriptedDeviceChooser(QList<int> answers = {}) : m_answers(std::move(answers)) {}
    int chooseDevice(const QStringList& names, QWidget*) override
    {
        asked << names;
        return m_answers.isEmpty() ? -1 : m_answers.takeFirst();
    }
    QList<QStringList> asked;

private:
    QList<int> m_answers;
};
