#pragma once

#include <QDialog>

// The camera preview (dialog 156): a caption-less surface, hidden until shown, that the
// camera paints its frames into in LastPhoto mode. It paints nothing itself. GUI thread.
class CDLgCamPreview : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 156 };

    explicit CDLgCamPreview(QWidget* parent = nullptr);
};
