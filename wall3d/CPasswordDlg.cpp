/*
 * Builds a small keypad dialog and compares the digits typed on it with the password given at
 * construction. Each key adds its digit to the typed text and shows it masked; the confirm button
 * then either accepts the dialog or empties the text for another try. The result stays readable
 * after the dialog has closed.
 */
#include "CPasswordDlg.h"

#include "CIni.h"
#include "Settings.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CPasswordDlg::CPasswordDlg(QString password, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowSystemMenuHint),
      m_password(std::move(password))
{
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("请输入密码:"), this), 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edit%1").arg(kEditId));
    // Read-only and without focus, so the text changes only through appendDigit and always matches
    // m_typed.
    m_edit->setReadOnly(true);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(m_edit, 0, 1, 1, 2);
    auto* confirm = new QPushButton(QStringLiteral("确认"), this);
    // Without this, Qt could make a focused push button the default one, and Enter would press it
    // instead of the close button.
    confirm->setAutoDefault(false);
    grid->addWidget(confirm, 0, 3);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setDefault(true);
    grid->addWidget(close, 0, 4);
    m_status = new QLabel(QStringLiteral("当前状态:"), this);
    m_status->setObjectName(QStringLiteral("status%1").arg(kStatusId));
    grid->addWidget(m_status, 1, 0, 1, 5);
    for (int digit = 1; digit <= 5; ++digit) {
        auto* key = new QPushButton(QString::number(digit), this);
        key->setAutoDefault(false);
        key->setMinimumSize(63, 46);
        grid->addWidget(key, 2, digit - 1);
        connect(key, &QPushButton::clicked, this, [this, digit] { appendDigit(digit); });
    }
    connect(confirm, &QPushButton::clicked, this, &CPasswordDlg::checkPassword);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QString CPasswordDlg::configuredPassword()
{
    const CIni ini(settings::kConfigFile);
    const QString value =
        ini.GetSValue(settings::section::kCredentials, settings::key::kWallDeletePassword);
    return value.isEmpty() ? settings::defaults::kWallDeletePassword : value;
}

void CPasswordDlg::appendDigit(int digit)
{
    m_typed += QString::number(digit);
    m_edit->setText(m_typed);
}

void CPasswordDlg::checkPassword()
{
    // The empty check comes first because an empty password would otherwise equal the empty text
    // of an untouched keypad.
    if (!m_password.isEmpty() && m_typed == m_password) {
        m_accepted = true;
        accept();
        return;
    }
    m_accepted = false;
    // The next try starts from nothing; digits kept from the wrong one would spoil it.
    m_typed.clear();
    m_edit->setText(m_typed);
    m_status->setText(QStringLiteral("输入密码错误"));
}
