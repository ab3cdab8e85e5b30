/*
 * Builds Qt widgets from a table of control specs and fills in their texts in a second step.
 * CreateTemplateControls makes, tags and places the widgets; SetTemplateTexts finds them again by
 * the ids set there, so it must come later, with the same dialog and a matching table. Running the
 * second step again simply overwrites the texts.
 */
#include "DialogTemplate.h"

#include "CIPAddressCtrl.h"
#include "Controls.h"
#include "DialogUnits.h"
#include "Language.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableWidget>

#include <map>

using settings_templates::ControlSpec;
using settings_templates::Kind;

namespace {

// The dialog becomes the parent and so owns the widget. A new Kind needs a case here, because the
// caller uses the result without testing for null.
QWidget* makeControl(QWidget* dialog, const ControlSpec& spec)
{
    switch (spec.kind) {
    case Kind::Tab:
        return new QTabWidget(dialog);
    case Kind::Group:
        return new QGroupBox(dialog);
    case Kind::List: {
        // The table starts with no rows and two columns, and acts as a read-only list in which one
        // whole row is selected at a time.
        auto* list = new QTableWidget(0, 2, dialog);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->verticalHeader()->hide();
        list->horizontalHeader()->setHighlightSections(false);
        list->setWordWrap(false);
        return list;
    }
    case Kind::Label:
    case Kind::WrappedLabel: {
        auto* label = new QLabel(dialog);
        label->setWordWrap(spec.kind == Kind::WrappedLabel);
        // QLabel centres its text vertically by default; top alignment keeps it at the upper edge
        // of a tall template rectangle.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case Kind::Combo:
        return new QComboBox(dialog);
    case Kind::Button:
    case Kind::DefaultButton: {
        auto* button = new QPushButton(dialog);
        button->setDefault(spec.kind == Kind::DefaultButton);
        return button;
    }
    case Kind::Radio:
        return new QRadioButton(dialog);
    case Kind::Check:
        return new QCheckBox(dialog);
    case Kind::DigitsEdit: {
        auto* edit = new QLineEdit(dialog);
        // The validator matches the whole text, so a typed letter is refused, while an empty field
        // is accepted. The edit owns the validator.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        return edit;
    }
    case Kind::AddressEdit:
        return new CIPAddressCtrl(dialog);
    }
    return nullptr;
}

} // namespace

namespace {
// QAbstractButton covers push buttons, radios and check boxes alike. Other widgets, such as
// combos, edits and tabs, are left unchanged, and so is a null pointer, since qobject_cast passes
// null through.
void setControlText(QWidget* w, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(text);
}
} // namespace

QSize CreateTemplateControls(QWidget* dialog, QSize dluSize,
                             const std::vector<ControlSpec>& controls)
{
    // Keyed by the template's group number and needed only during this call; the button groups
    // themselves belong to the dialog and outlive the map.
    std::map<int, QButtonGroup*> groups;
    for (const ControlSpec& spec : controls) {
        QWidget* w = makeControl(dialog, spec);
        SetDlgItemId(w, spec.id);
        QRect r = dialog::DluToPixels(spec.dlu);
        // A drop-down box's template height includes its list; the box itself is one line.
        if (spec.kind == Kind::Combo)
            r.setHeight(dialog::DluToPixels(QRect(0, 0, 0, 12)).height());
        w->setGeometry(r);
        if (spec.literal)
            setControlText(w, QString::fromUtf8(spec.literal));
        if (spec.group != 0) {
            // The reference points into the map, where a new number starts as null. The first
            // button of a group therefore stores the new group for those that follow.
            QButtonGroup*& group = groups[spec.group];
            if (!group)
                group = new QButtonGroup(dialog);
            // The cast is unchecked, so only button kinds may carry a nonzero group. Using the
            // control id as the button id lets the group's checkedId() return a control id.
            group->addButton(static_cast<QAbstractButton*>(w), spec.id);
        }
    }
    return dialog::DluToPixels(QRect(QPoint(0, 0), dluSize)).size();
}

void SetTemplateTexts(QWidget* dialog, const std::vector<ControlSpec>& controls)
{
    for (const ControlSpec& spec : controls) {
        // Zero means no language text, which leaves a literal from the template in place.
        if (spec.text != 0)
            setControlText(GetDlgItem(dialog, spec.id), GetLanStr(spec.text));
    }
}
