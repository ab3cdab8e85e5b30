#pragma once

#include <QRect>
#include <QSize>

#include <vector>

// The dialog templates of the settings window (dialog 147) and its three pages (dialogs 137,
// 149 and 151), in dialog units, in template (tab) order.
namespace settings_templates {

enum class Kind {
    Tab,
    Group,
    List,
    Label,
    WrappedLabel,
    Combo,
    Button,
    DefaultButton,
    Radio,
    Check,
    DigitsEdit,
    AddressEdit
};

struct ControlSpec {
    int id;
    Kind kind;
    QRect dlu;           // x, y, width, height
    int text;            // language text put in when the page opens; 0: none
    int group;           // radios of one group share a number; 0: none
    const char* literal; // the template's own text (UTF-8), or null
};

QSize SheetSize(); // 339 x 202
const std::vector<ControlSpec>& Sheet();

QSize ManagementSize(); // 321 x 186
const std::vector<ControlSpec>& Management();

QSize ConnectionSize(); // 321 x 208
const std::vector<ControlSpec>& Connection();

QSize HelpSize(); // 316 x 183
const std::vector<ControlSpec>& Help();

} // namespace settings_templates
