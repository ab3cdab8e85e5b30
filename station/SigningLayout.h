#pragma once

#include "DialogUnits.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

// The signing window's dialog template and the rules that place it on a screen.
namespace signing {

enum class Kind { Picture, Button, DefaultButton, Slider, Label, List, Frame };

struct ControlSpec {
    int id;
    Kind kind;
    QRect dlu;        // x, y, width, height in dialog units
    const char* text; // template text (UTF-8)
    bool visible;
    const char* skin; // file in images/wedding/CapWindow, or null
};

// Every control of the window, in template order.
const std::vector<ControlSpec>& Controls();
const ControlSpec* FindControl(int id);

using dialog::DluToPixels;
// The client size of the template: 665 x 442 dialog units.
QSize TemplateClientSize();

// The camera picture area for a W x H screen: as wide as control 1000 scaled by
// W / client width, as high as the screen.
QRect PictureRect(QSize screen);
// Where a control of the template lies on a W x H screen outside the large-screen layout:
// its rectangle scaled by W / client width and H / client height, each value truncated.
QRect ControlRect(int id, QSize screen);
// The save zone: the stored zone when left or right and top or bottom are nonzero, else the
// picture area.
QRect SaveZone(int left, int top, int right, int bottom, const QRect& pictureRect);
// The camera preview child: from (left, top) to (right, bottom), a zero right or bottom
// taking the picture area's edge.
QRect PreviewRect(int left, int top, int right, int bottom, const QRect& pictureRect);
// The large-screen layout needs a screen of at least 1024 x 768 in one direction.
bool LargeScreenTooSmall(QSize screen);
// Height of a template thumbnail of width w, in the screen's proportions.
int ThumbnailHeight(int listWidth, QSize screen);
// Template files of the folder listing that the list shows: ".png" files (without case);
// display type 2 keeps only "leaf.png" ones, every other type leaves those out.
QStringList TemplateFiles(const QStringList& fileNames, int displayType);

// The large-screen layout rows: id, anchor, percent, mode.
struct LayoutRow {
    int id;
    int anchor;
    int percent;
    int mode;
};
const std::vector<LayoutRow>& LargeScreenLayout();

} // namespace signing
