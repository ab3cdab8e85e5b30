/*
 * Shows a black full-screen dialog that turns one key into a shortcut to the lottery and leaves
 * the rest of the keyboard to QDialog.
 */
#include "MainWindowPlaceholder.h"

#include "CIni.h"
#include "CParamDialog.h"
#include "CTessalyApp.h"
#include "Settings.h"

#include <QKeyEvent>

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

void MainWindowPlaceholder::keyPressEvent(QKeyEvent* event)
{
    // The start window's remote key N: the lottery on today's pictures.
    const CIni ini(settings::kConfigFile);
    if (event->key() == Qt::Key_N && theApp() &&
        ini.GetIValue(settings::section::kConfig, settings::key::kControl) != 0) {
        OpenLottery(theApp(), this);
        return;
    }
    // N with control off also ends here; without this call Esc would no longer close the dialog.
    QDialog::keyPressEvent(event);
}
