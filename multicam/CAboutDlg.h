#pragma once

#include <QDialog>

// "About Quorvik": the program's icon, its name and version, and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static inline const QString kVersionText = QStringLiteral("Quorvik, Version 1.0");

    explicit CAboutDlg(QWidget* parent = nullptr);
};
