/*
 * Supplies the fixed layout of a window and its three pages as constant tables, with one function
 * for a size and one for the controls. Each table is built on the first call and returned by const
 * reference, so a caller may keep the reference while the program runs. A new control belongs at
 * its place in the tab sequence, not simply at the end.
 */
#include "SettingsTemplates.h"

namespace settings_templates {

QSize SheetSize()
{
    return {339, 202};
}

const std::vector<ControlSpec>& Sheet()
{
    // The tab control ends at 1 + 337 = 338 across and 1 + 201 = 202 down, so it reaches the
    // sheet's bottom edge.
    static const std::vector<ControlSpec> controls = {
        {1053, Kind::Tab, {1, 1, 337, 201}, 0, 0, nullptr},
    };
    return controls;
}

QSize ManagementSize()
{
    // Label 1045 ends at 258 + 60 = 318 and button 1033 at 169 + 14 = 183, which leaves 3 units at
    // the right and bottom.
    return {321, 186};
}

const std::vector<ControlSpec>& Management()
{
    // Rows with text 0 and no literal, such as button 1064 and label 1034, get no caption from
    // this table.
    static const std::vector<ControlSpec> controls = {
        {1049, Kind::Group, {7, 0, 225, 122}, 36, 0, nullptr},
        {1019, Kind::List, {16, 11, 215, 108}, 0, 0, nullptr},
        {1045, Kind::Label, {258, 4, 60, 9}, 12, 0, nullptr},
        {1029, Kind::Combo, {251, 18, 56, 12}, 0, 0, nullptr},
        {1043, Kind::Button, {251, 36, 56, 14}, 2, 0, nullptr},
        {1044, Kind::Button, {251, 55, 56, 14}, 3, 0, nullptr},
        {3, Kind::Button, {251, 75, 56, 14}, 4, 0, nullptr},
        {1046, Kind::Label, {259, 93, 49, 8}, 34, 0, nullptr},
        {1030, Kind::Combo, {251, 104, 56, 30}, 0, 0, nullptr},
        {1075, Kind::Label, {7, 127, 58, 8}, 107, 0, nullptr},
        {1073, Kind::Radio, {70, 126, 111, 10}, 105, 1, nullptr},
        {1074, Kind::Radio, {185, 126, 127, 10}, 106, 1, nullptr},
        {1064, Kind::Button, {259, 140, 50, 14}, 0, 0, nullptr},
        {1034, Kind::Label, {7, 158, 302, 8}, 0, 0, nullptr},
        {1047, Kind::Label, {7, 174, 248, 8}, 37, 0, nullptr},
        {1033, Kind::Button, {262, 169, 50, 14}, 32, 0, nullptr},
    };
    return controls;
}

QSize ConnectionSize()
{
    return {321, 208};
}

const std::vector<ControlSpec>& Connection()
{
    // The radios of group 2 are not listed from left to right: 1079 at x 131 precedes 1081 at x
    // 75, so sorting rows by position would change the tab order.
    static const std::vector<ControlSpec> controls = {
        {1054, Kind::Radio, {17, 6, 32, 10}, 64, 1, nullptr},
        {1055, Kind::Radio, {107, 6, 40, 10}, 65, 1, nullptr},
        {1056, Kind::Radio, {211, 6, 40, 10}, 66, 1, nullptr},
        {1057, Kind::WrappedLabel, {17, 21, 298, 15}, 0, 0, nullptr},
        {1061, Kind::Label, {19, 49, 48, 8}, 67, 0, nullptr},
        {1059, Kind::AddressEdit, {77, 46, 100, 15}, 0, 0, nullptr},
        {1060, Kind::DefaultButton, {205, 45, 50, 14}, 68, 0, nullptr},
        {1063, Kind::Label, {19, 73, 109, 8}, 75, 0, nullptr},
        {1062, Kind::DigitsEdit, {135, 68, 40, 14}, 0, 0, nullptr},
        {1106, Kind::WrappedLabel, {18, 105, 199, 26}, 137, 0, nullptr},
        {1071, Kind::WrappedLabel, {18, 133, 168, 18}, 100, 0, nullptr},
        {1002, Kind::DigitsEdit, {206, 131, 40, 14}, 0, 0, nullptr},
        {1072, Kind::Label, {18, 157, 209, 8}, 0, 0, nullptr},
        {1076, Kind::Button, {203, 68, 50, 14}, 0, 0, nullptr},
        {1078, Kind::Radio, {19, 90, 49, 10}, 43, 2, nullptr},
        {1079, Kind::Radio, {131, 90, 60, 10}, 134, 2, nullptr},
        {1081, Kind::Radio, {75, 90, 51, 10}, 133, 2, nullptr},
        {1085, Kind::Radio, {198, 90, 51, 10}, 135, 2, nullptr},
        {1096, Kind::Radio, {256, 90, 50, 10}, 136, 2, nullptr},
    };
    return controls;
}

QSize HelpSize()
{
    return {316, 183};
}

const std::vector<ControlSpec>& Help()
{
    // Group 1 also occurs in the tables of the other two pages, so a group number identifies its
    // radios only within one table.
    static const std::vector<ControlSpec> controls = {
        {1094,
         Kind::Label,
         {14, 5, 278, 8},
         0,
         0,
         "技术支持：请联系设备提供方，或查看随机附带的使用说明"},
        {1104, Kind::Label, {14, 24, 62, 8}, 128, 0, nullptr},
        {1099, Kind::Radio, {89, 23, 47, 10}, 129, 1, nullptr},
        {1098, Kind::Radio, {156, 23, 52, 10}, 130, 1, nullptr},
        {1041, Kind::Check, {14, 49, 59, 10}, 131, 0, nullptr},
        {1105, Kind::Label, {87, 49, 201, 8}, 132, 0, nullptr},
    };
    return controls;
}

} // namespace settings_templates
