#pragma once

#include "PluginRegistrar.h"

#include <QDialog>
#include <QIcon>
#include <QStringList>

// The registration utility's window: two buttons that register or unregister the plug-ins
// named in "ocxlst.ini" of the suite folder. Closing it (close button, Enter, Esc) ends the
// program. GUI thread.
class CKobrelDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 102, IDC_REGISTER = 1000, IDC_UNINSTALL = 1001 };

    explicit CKobrelDlg(QWidget* parent = nullptr);

    int DoModal();
    // Reads the plug-in list; the window reads it once.
    bool OnInitDialog();
    void OnBnClickedRegister();
    void OnBnClickedUninstall();

    const QStringList& pluginList() const { return m_pluginList; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QIcon m_icon;
    QStringList m_pluginList;
    QString m_listRefusal;
    pluginreg::PluginRegistrar m_registrar;
};
