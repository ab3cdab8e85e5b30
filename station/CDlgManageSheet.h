#pragma once

#include <QDialog>

class CDlgConnect;
class CDlgHelp;
class CManagerDialog;
class CTessalyApp;
class QTabWidget;

// The settings window (dialog 147): a tab control over the management, connection and help
// pages. It is closed with its caption's close button; a server station then starts its
// display program, and the preset list is written. GUI thread.
class CDlgManageSheet : public QDialog {
    Q_OBJECT
public:
    // `app` keeps the storage root and starts the display program (null in some tests).
    explicit CDlgManageSheet(CTessalyApp* app, QWidget* parent = nullptr);
    ~CDlgManageSheet() override;

    // Runs OnInitDialog, then the window modally.
    int DoModal();
    bool OnInitDialog();
    void OnTabChange();
    void OnDestroy();

    QTabWidget* Tabs() const { return m_tab; }
    CManagerDialog* ManagerPage() const { return m_manager; }
    CDlgConnect* ConnectPage() const { return m_connect; }
    CDlgHelp* HelpPage() const { return m_help; }

protected:
    void done(int result) override;

private:
    CTessalyApp* m_app;
    QTabWidget* m_tab = nullptr;
    CManagerDialog* m_manager = nullptr;
    CDlgConnect* m_connect = nullptr;
    CDlgHelp* m_help = nullptr;
    bool m_destroyed = false;
};
