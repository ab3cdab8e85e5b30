#include "MainWindowPlaceholder.h"

MainWindowPlaceholder::MainWindowPlaceholder(const QString& title, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setWindowState(Qt::WindowFullScreen);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}
