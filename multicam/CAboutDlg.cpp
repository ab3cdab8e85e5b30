/*
 * Lays out the icon, the version text and a default OK button that accepts the dialog. The icon is
 * taken from the parent window when there is one, otherwise from the dialog itself.
 */
#include "CAboutDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Quorvik"));
    auto* layout = new QGridLayout(this);
    auto* icon = new QLabel(this);
    const QIcon programIcon = parent ? parent->windowIcon() : windowIcon();
    icon->setPixmap(programIcon.pixmap(32, 32));
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(new QLabel(kVersionText, this), 0, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, 2);
}
