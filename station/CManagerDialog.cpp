/*
 * Runs the settings page for preset winners, photo storage, camera resolution, remote control and
 * screen size. Most controls write to the config file or the app at once, whereas the presets are
 * edited in memory and reach their file only through WritePresetWinners. The preset table mirrors
 * m_presets with the newest record on top, so every change to one must be made to the other.
 * OnInitDialog loads everything and is meant to run once, after the constructor has made and
 * connected the controls.
 */
#include "CManagerDialog.h"

#include "CIni.h"
#include "CTessalyApp.h"
#include "Controls.h"
#include "DialogTemplate.h"
#include "Language.h"
#include "Paths.h"
#include "Seams.h"
#include "Settings.h"
#include "SettingsPageRules.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {

using namespace settings;

const QString kTips = QStringLiteral("Tips");

} // namespace

CManagerDialog::CManagerDialog(CTessalyApp* app, QWidget* parent)
    : QWidget(parent), m_presets(PrizeLevelNames()), m_app(app)
{
    resize(CreateTemplateControls(this, settings_templates::ManagementSize(),
                                  settings_templates::Management()));
    m_levelCombo = qobject_cast<QComboBox*>(Control(1029));
    m_presetList = qobject_cast<QTableWidget*>(Control(1019));
    m_resolutionCombo = qobject_cast<QComboBox*>(Control(1030));
    // The items follow the order of Resolutions(), so a combo index is also a row index there;
    // SetCameraResolution relies on it.
    for (const auto& r : settings_page::Resolutions())
        m_resolutionCombo->addItem(QString::fromLatin1(r.item));

    auto clicked = [this](int id, void (CManagerDialog::*handler)()) {
        connect(qobject_cast<QAbstractButton*>(Control(id)), &QAbstractButton::clicked, this,
                handler);
    };
    clicked(1043, &CManagerDialog::OnAddPresetWinners);
    clicked(1044, &CManagerDialog::OnDeletePresetWinner);
    clicked(3, &CManagerDialog::OnDeleteAllPresetWinners);
    clicked(1033, &CManagerDialog::ChooseStorageRoot);
    clicked(1064, &CManagerDialog::ToggleRemoteControlMode);
    clicked(1073, &CManagerDialog::OnSmallScreen);
    clicked(1074, &CManagerDialog::OnLargeScreen);
    // activated is emitted for a user's choice only, so setting the index in OnInitDialog neither
    // writes the config file nor shows the message.
    connect(m_resolutionCombo, &QComboBox::activated, this, &CManagerDialog::SetCameraResolution);
    // Comes last because it covers just the children that exist now; a control added later would
    // need the filter installed as well.
    SwallowKeys(this);
}

QWidget* CManagerDialog::Control(int id) const
{
    return GetDlgItem(this, id);
}

void CManagerDialog::SwallowKeys(QWidget* widget)
{
    // findChildren searches all levels, so widgets nested inside the controls are filtered too.
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool CManagerDialog::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // All three types arrive as a QKeyEvent, which makes the cast below valid.
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease ||
        type == QEvent::ShortcutOverride) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Space:
            // Consumed here, Enter and Escape do not travel up to the surrounding dialog, where
            // they could press a default button or close it, and Space does not press the focused
            // button. Other keys pass through.
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool CManagerDialog::OnInitDialog()
{
    const CIni ini(kConfigFile);
    // 1
    SetTemplateTexts(this, settings_templates::Management());

    // 2
    const int large = ini.GetIValue(section::kConfig, key::kLargeScreen);
    // A value other than 0 and 1 checks neither button here. setChecked does not emit clicked, so
    // OnSmallScreen's message does not appear while loading.
    if (large == 1)
        qobject_cast<QRadioButton*>(Control(1074))->setChecked(true);
    else if (large == 0)
        qobject_cast<QRadioButton*>(Control(1073))->setChecked(true);

    // 3
    m_levelCombo->addItems(m_presets.levelNames());
    m_levelCombo->setCurrentIndex(0);

    // 4
    const int w = m_presetList->width();
    // The first column shows the level and the second the photo's file name, which
    // OnDeletePresetWinner uses as its key.
    m_presetList->setHorizontalHeaderLabels({GetLanStr(12), GetLanStr(31)});
    m_presetList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A width of 300 gives columns of 100 and 195, leaving 5 pixels spare.
    m_presetList->setColumnWidth(0, w / 3);
    m_presetList->setColumnWidth(1, 2 * w / 3 - 5);
    m_presetList->setShowGrid(true);

    // 5-6
    const PresetWinnerFile file(kCheatFile);
    // Without a file the list starts empty.
    if (file.exists())
        m_presets.load(file);
    // Each record goes on top of the ones before it: the list shows them in reverse.
    const auto& records = m_presets.records();
    const int rows = int(records.size());
    m_presetList->setRowCount(rows);
    for (int i = 0; i < rows; ++i) {
        // With three records, row 0 takes records[2] and row 2 takes records[0].
        const PresetWinner& r = records[size_t(rows - 1 - i)];
        m_presetList->setItem(i, 0, new QTableWidgetItem(m_presets.levelName(r.level)));
        m_presetList->setItem(i, 1, new QTableWidgetItem(r.photoFileName));
    }

    // 7
    qobject_cast<QLabel*>(Control(1034))->setText(m_app ? m_app->StorageRoot() : QString());

    // 8
    m_resolutionCombo->setCurrentIndex(
        settings_page::ResolutionIndexForWidth(ini.GetIValue(section::kCamera, key::kWidth)));

    // 9
    qobject_cast<QAbstractButton*>(Control(1064))
        ->setText(GetLanStr(ini.GetIValue(section::kConfig, key::kControl) != 0 ? 78 : 77));
    return true;
}

void CManagerDialog::InsertPresetRow(const PresetWinner& record)
{
    // Inserting at the top keeps the newest-first order that OnInitDialog sets up.
    m_presetList->insertRow(0);
    m_presetList->setItem(0, 0, new QTableWidgetItem(m_presets.levelName(record.level)));
    m_presetList->setItem(0, 1, new QTableWidgetItem(record.photoFileName));
}

void CManagerDialog::OnAddPresetWinners()
{
    // The picker's starting folder depends on the storage root, today's date and whether photos go
    // in one folder; without an app the root is empty.
    const QString folder = settings_page::AddPhotosFolder(m_app ? m_app->StorageRoot() : QString(),
                                                          platform::seams().clock->now().date(),
                                                          m_app && m_app->m_saveOneFolder != 0);
    const QStringList paths = platform::seams().filePicker->pickFiles(
        this, GetLanStr(2), folder, QStringLiteral("jpg文件(*.jpg)"));

    // Levels count from 1 and combo entries from 0, so the first entry is level 1. All the photos
    // picked in one go get this level.
    const int level = m_levelCombo->currentIndex() + 1;
    // Collects bare file names for a single message after the loop. The name starts after the last
    // slash of either kind; with none, lastIndexOf gives -1 and the whole path is kept.
    QStringList refused;
    for (const QString& path : paths) {
        // A row is added only for Added, and it shows the record at the end of the list. An
        // outcome other than Added and Refused is passed over without a message.
        const PresetWinnerList::Added added = m_presets.add(level, path);
        if (added == PresetWinnerList::Added::Added)
            InsertPresetRow(m_presets.records().back());
        else if (added == PresetWinnerList::Added::Refused)
            refused << path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    }
    if (!refused.isEmpty()) {
        platform::warningBox(this, kTips,
                             QStringLiteral("以下照片的名称含有预设名单无法保存的字符"
                                            "（= [ ] ; 换行，或首尾空格），未添加：\n") +
                                 refused.join(u'\n'));
    }
}

void CManagerDialog::OnDeletePresetWinner()
{
    int row = -1;
    for (int r = 0; r < m_presetList->rowCount(); ++r) {
        // Selection is judged by the first column, and the search stops at the topmost match, so
        // one click deletes one row.
        if (m_presetList->item(r, 0) && m_presetList->item(r, 0)->isSelected()) {
            row = r;
            break;
        }
    }
    if (row < 0)
        return;
    // The record is found by its file name, not by its row, because table and records run in
    // opposite orders. The name must be read before removeRow destroys the item.
    const QTableWidgetItem* name = m_presetList->item(row, 1);
    m_presets.remove(name ? name->text() : QString());
    m_presetList->removeRow(row);
}

void CManagerDialog::OnDeleteAllPresetWinners()
{
    // Empties the table and the records in memory; the file keeps its content until
    // WritePresetWinners.
    m_presetList->setRowCount(0);
    m_presets.clear();
}

bool CManagerDialog::WritePresetWinners()
{
    const PresetWinnerFile file(kCheatFile);
    // On failure the user is told and the caller gets false; the records stay in memory, so saving
    // can be tried again.
    if (m_presets.save(file))
        return true;
    platform::warningBox(
        this, kTips, QStringLiteral("预设中奖名单未能保存，原来的名单保持不变：\n") + file.path());
    return false;
}

void CManagerDialog::ChooseStorageRoot()
{
    if (!m_app)
        return;
    const QString picked = platform::seams().folderPicker->pickFolder(nullptr, GetLanStr(57));
    // An empty path means nothing was picked, and the storage root stays.
    if (picked.isEmpty())
        return;
    if (!m_app->AdoptPickedStorageRoot(picked)) {
        platform::warningBox(this, kTips,
                             QStringLiteral("无法在所选位置创建存储文件夹，存储路径未更改：\n") +
                                 picked);
        return;
    }
    // Shows the root the app now reports, not the folder as picked. After a failed change this
    // line is not reached, so the label keeps the old root.
    qobject_cast<QLabel*>(Control(1034))->setText(m_app->StorageRoot());
}

void CManagerDialog::SetCameraResolution(int index)
{
    const auto& rows = settings_page::Resolutions();
    if (index < 0 || index >= int(rows.size()))
        return;
    CIni ini(kConfigFile);
    // Width and height come from the same row and are written together; OnInitDialog selects the
    // entry by width alone.
    ini.WriteValue(section::kCamera, key::kWidth, rows[size_t(index)].size.width());
    ini.WriteValue(section::kCamera, key::kHeight, rows[size_t(index)].size.height());
    platform::warningBox(this, kTips, GetLanStr(44));
}

void CManagerDialog::ToggleRemoteControlMode()
{
    auto* button = qobject_cast<QAbstractButton*>(Control(1064));
    // The button's caption serves as the state, so texts 77 and 78 must differ in every language.
    // Showing 77 means off: a click then shows 78 and writes 1, and the next click reverses both.
    const bool turnOn = button->text() == QString(GetLanStr(77));
    button->setText(GetLanStr(turnOn ? 78 : 77));
    CIni(kConfigFile).WriteValue(section::kConfig, key::kControl, turnOn ? 1 : 0);
}

void CManagerDialog::OnSmallScreen()
{
    // Written before the message is put up, so the setting does not depend on how the box is
    // closed.
    CIni(kConfigFile).WriteValue(section::kConfig, key::kLargeScreen, 0);
    platform::MsgBox box;
    box.owner = this;
    box.caption = QStringLiteral("温馨提醒");
    box.text = QStringLiteral("小屏幕模式签到页面按钮放大\n方便在触摸屏点击");
    platform::messageBox(box);
}

void CManagerDialog::OnLargeScreen()
{
    // The counterpart of OnSmallScreen, with no message; OnInitDialog turns this 1 back into a
    // checked 1074.
    CIni(kConfigFile).WriteValue(section::kConfig, key::kLargeScreen, 1);
}
