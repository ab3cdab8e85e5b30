#pragma once

#include <QWidget>

// The settings window's help page (dialog 151): the support text, one or several touch
// points, and the signing window's screen protection. Every control writes its setting at
// once. GUI thread.
class CDlgHelp : public QWidget {
    Q_OBJECT
public:
    explicit CDlgHelp(QWidget* parent = nullptr);

    bool OnInitDialog();
    void OnSingleTouch();
    void OnMultiTouch();
    void OnScreenProtect();

    QWidget* Control(int id) const;
};
