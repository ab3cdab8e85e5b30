/*
 * Combines four line edits into one address box and moves the focus between them as the user
 * types. A shared validator limits what can be typed, textEdited handles a full field, and an
 * event filter handles the dot. The address lives only in the fields' texts, which GetAddress
 * turns into numbers on request.
 */
#include "CIPAddressCtrl.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(0);
    // The outer question mark lets a field be empty. 255 is accepted, while 256 and numbers with a
    // leading zero, such as 07, are refused.
    auto* octet = new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?")), this);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (i > 0)
            row->addWidget(new QLabel(QStringLiteral("."), this));
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(3);
        field->setValidator(octet);
        field->installEventFilter(this);
        // textEdited reports typing but not setText, so SetAddress does not move the focus. The
        // last field has no successor and keeps it.
        connect(field, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            if (text.size() == 3 && i + 1 < m_fields.size()) {
                m_fields[i + 1]->setFocus();
                m_fields[i + 1]->selectAll();
            }
        });
        row->addWidget(field, 1);
        m_fields[i] = field;
    }
    // Focus given to the box as a whole goes to its first field.
    setFocusProxy(m_fields[0]);
}

void CIPAddressCtrl::SetAddress(int first, int second, int third, int fourth)
{
    const int octets[] = {first, second, third, fourth};
    // Only the low eight bits are kept: 300 becomes 44 and -1 becomes 255.
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->setText(QString::number(octets[i] & 0xFF));
}

void CIPAddressCtrl::ClearAddress()
{
    for (QLineEdit* field : m_fields)
        field->clear();
}

int CIPAddressCtrl::GetAddress(std::array<int, 4>& octets) const
{
    // The count tells a blank field from a typed 0: fields of 10, blank, 0 and 7 give 10, 0, 0, 7
    // and return 3.
    int filled = 0;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const QString text = m_fields[i]->text();
        octets[i] = text.isEmpty() ? 0 : text.toInt();
        filled += !text.isEmpty();
    }
    return filled;
}

bool CIPAddressCtrl::IsBlank() const
{
    std::array<int, 4> octets{};
    return GetAddress(octets) == 0;
}

bool CIPAddressCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The dot is swallowed in any field but moves on only from a filled one. After 192 the
        // focus has already jumped, so a dot typed next into a still empty second field does not
        // skip it.
        if (key->key() == Qt::Key_Period) {
            for (size_t i = 0; i + 1 < m_fields.size(); ++i) {
                if (watched == m_fields[i] && !m_fields[i]->text().isEmpty()) {
                    m_fields[i + 1]->setFocus();
                    m_fields[i + 1]->selectAll();
                }
            }
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void CIPAddressCtrl::changeEvent(QEvent* event)
{
    // A disabled box greys its background like the other edits.
    if (event->type() == QEvent::EnabledChange)
        setBackgroundRole(isEnabled() ? QPalette::Base : QPalette::Window);
    QFrame::changeEvent(event);
}
