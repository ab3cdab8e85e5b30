#pragma once

#include "SettingsTemplates.h"

#include <QSize>
#include <vector>

class QWidget;

// Builds a dialog template's controls as children of `dialog`, in template order (the tab
// order), each with its id, placed by the dialog-unit conversion; radios of one group share
// an exclusive button group; the template's own texts are put in. Returns the dialog's pixel
// size.
QSize CreateTemplateControls(QWidget* dialog, QSize dluSize,
                             const std::vector<settings_templates::ControlSpec>& controls);

// Puts the language texts of the table into the controls.
void SetTemplateTexts(QWidget* dialog,
                      const std::vector<settings_templates::ControlSpec>& controls);
