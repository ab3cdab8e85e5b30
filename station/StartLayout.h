#pragma once

#include <QRect>
#include <QSize>

#include <utility>
#include <vector>

// The start window's dialog template: its picture buttons and where they go on a screen.
namespace startwindow {

struct ButtonSpec {
    int id;
    QRect dlu;           // x, y, width, height in dialog units
    const char* caption; // template text (UTF-8)
    bool visible;        // in the template
    const char* face;    // file in images/wedding/MainWindow
};

// The eleven buttons, in template order.
const std::vector<ButtonSpec>& Buttons();
const ButtonSpec* FindButton(int id);

// The client size of the template: 379 x 221 dialog units.
QSize TemplateClientSize();
// Screen width / client width and screen height / client height, in single precision.
std::pair<float, float> ScaleFactors(QSize screen);
// Where a button lands on a screen: its template rectangle scaled by screen / client size.
QRect ScreenRect(int id, QSize screen);

} // namespace startwindow
