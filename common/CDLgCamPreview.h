#pragma once

#include <QWidget>

// The camera preview (dialog 156): a caption-less child of the window that shows it, hidden
// until shown, that the camera paints its frames into in LastPhoto mode. It paints nothing
// itself; being a child, it is part of what rendering the window composes. GUI thread.
class CDLgCamPreview : public QWidget {
    Q_OBJECT
public:
    enum { IDD = 156 };

    explicit CDLgCamPreview(QWidget* parent = nullptr);
};
