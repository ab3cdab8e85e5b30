/*
 * Runs the picker modally and turns its outcome into an index. The chooser fills m_names after
 * construction, the first show copies them into the list, OK stores the row in m_selected, and the
 * chooser reads it once exec returns.
 */
#include "DeviceSelect.h"

#include "Controls.h"
#include "Language.h"

#include <QListWidget>
#include <QPushButton>

namespace {

// Dialog units of an 8-point dialog font, in pixels.
QRect dlu(int x, int y, int w, int h)
{
    // Multiplied before dividing, with fractions cut off: 157 by 156 units become 235 by 253
    // pixels.
    return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}

class DialogDeviceChooser final : public IDeviceChooser {
public:
    int chooseDevice(const QStringList& names, QWidget* parent) override
    {
        DeviceSelect dialog(parent);
        dialog.m_names = names;
        return dialog.exec() == QDialog::Accepted ? dialog.m_selected : -1;
    }
};

} // namespace

DeviceSelect::DeviceSelect(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("设备选择"));
    setModal(true);
    setFixedSize(dlu(0, 0, 157, 156).size());

    m_list = new QListWidget(this);
    m_list->setGeometry(dlu(10, 7, 136, 121));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows must keep the order of m_names, as the row number is returned as the index.
    m_list->setSortingEnabled(false);
    SetDlgItemId(m_list, IDC_DEVICE_LIST);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setGeometry(dlu(11, 135, 50, 14));
    ok->setDefault(true);
    SetDlgItemId(ok, 1);
    connect(ok, &QPushButton::clicked, this, &DeviceSelect::OnOK);

    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setGeometry(dlu(95, 135, 50, 14));
    SetDlgItemId(cancel, 2);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void DeviceSelect::showEvent(QShowEvent* event)
{
    // Only the first show fills the list; names changed later are not picked up.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void DeviceSelect::OnInitDialog()
{
    m_initialised = true;
    setWindowTitle(GetLanStr(55));
    m_list->clear();
    m_list->addItems(m_names);
    m_list->clearSelection();
    m_list->setCurrentRow(-1);
}

void DeviceSelect::OnOK()
{
    // Reads the selection, since a current row need not be selected. With none, the dialog is
    // still accepted and the answer is -1.
    const QList<QListWidgetItem*> chosen = m_list->selectedItems();
    m_selected = chosen.isEmpty() ? -1 : m_list->row(chosen.first());
    accept();
}

std::unique_ptr<IDeviceChooser> makeDialogDeviceChooser()
{
    return std::make_unique<DialogDeviceChooser>();
}
