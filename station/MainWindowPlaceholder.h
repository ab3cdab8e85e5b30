#pragma once

#include <QDialog>

// The station's main dialog until the signing and start windows take its place: a plain
// full-screen window; Esc closes it.
class MainWindowPlaceholder : public QDialog {
    Q_OBJECT
public:
    explicit MainWindowPlaceholder(const QString& title, QWidget* parent = nullptr);
};
