/*
 * Fills a page of template-made controls from the config file and writes a setting back whenever
 * its button is clicked. The constructor makes the controls and connects three of them, so it has
 * to run before OnInitDialog, which looks them up by number and loads their state. The page keeps
 * no copy of a setting: each handler opens the config file anew.
 */
#include "CDlgHelp.h"

#include "CIni.h"
#include "Controls.h"
#include "DialogTemplate.h"
#include "Settings.h"

#include <QAbstractButton>
#include <QLabel>

using namespace settings;

CDlgHelp::CDlgHelp(QWidget* parent) : QWidget(parent)
{
    resize(
        CreateTemplateControls(this, settings_templates::HelpSize(), settings_templates::Help()));
    auto clicked = [this](int id, void (CDlgHelp::*handler)()) {
        connect(qobject_cast<QAbstractButton*>(Control(id)), &QAbstractButton::clicked, this,
                handler);
    };
    clicked(1099, &CDlgHelp::OnSingleTouch);
    clicked(1098, &CDlgHelp::OnMultiTouch);
    clicked(1041, &CDlgHelp::OnScreenProtect);
}

QWidget* CDlgHelp::Control(int id) const
{
    return GetDlgItem(this, id);
}

bool CDlgHelp::OnInitDialog()
{
    const CIni ini(kConfigFile);
    // 1
    tstring help = ini.GetSValue(section::kVersion, key::kHelp);
    // Text that is only whitespace counts as none and is not put in the label.
    if (!help.Trim().isEmpty())
        qobject_cast<QLabel*>(Control(1094))->setText(help);
    // 2
    const int multiTouch = ini.GetIValue(section::kConfig, key::kAllowMultiTouch);
    // Only 0 checks 1099; any other value, such as 2, checks 1098. setChecked does not emit
    // clicked, so loading writes nothing back.
    qobject_cast<QAbstractButton*>(Control(multiTouch == 0 ? 1099 : 1098))->setChecked(true);
    // 3
    qobject_cast<QAbstractButton*>(Control(1041))
        ->setChecked(ini.GetIValue(section::kConfig, key::kScreenProtect) != 0);
    // 4
    SetTemplateTexts(this, settings_templates::Help());
    return true;
}

void CDlgHelp::OnSingleTouch()
{
    CIni(kConfigFile).WriteValue(section::kConfig, key::kAllowMultiTouch, 0);
}

void CDlgHelp::OnMultiTouch()
{
    CIni(kConfigFile).WriteValue(section::kConfig, key::kAllowMultiTouch, 1);
}

void CDlgHelp::OnScreenProtect()
{
    // clicked comes after the button has toggled, so this reads the new state.
    const bool checked = qobject_cast<QAbstractButton*>(Control(1041))->isChecked();
    CIni(kConfigFile).WriteValue(section::kConfig, key::kScreenProtect, checked ? 1 : 0);
}
