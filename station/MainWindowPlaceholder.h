#pragma once

#include <QDialog>

// The station's main dialog until the start window takes its place: a plain full-screen
// window; Esc closes it, and N (with [config] control set) opens the lottery.
class MainWindowPlaceholder : public QDialog {
    Q_OBJECT
public:
    explicit MainWindowPlaceholder(const QString& title, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
