#pragma once

#include "StationRole.h"

#include <QWidget>

class CIPAddressCtrl;
class QLineEdit;

// The settings window's connection page (dialog 149): the station's role, the 3D wall's
// dwell time and zoom margin, the display program and starting with the session. Every
// control writes its setting at once; a role is applied on a worker thread. GUI thread.
class CDlgConnect : public QWidget {
    Q_OBJECT
public:
    explicit CDlgConnect(QWidget* parent = nullptr);
    ~CDlgConnect() override;

    bool OnInitDialog();
    // Radio, address box and hint for a role; standalone also stops a running server.
    void SelectStationRole(int role);
    void ShowRoleHint(int role);
    // Applies the checked role on the worker thread; 1060 and the role radios wait for it.
    void OnConfigureRole();
    void WriteDwellTime();
    void WriteZoomPercent();
    void ToggleAutoStart();
    void SelectDisplayType(int type);
    // Waits for a role still being applied.
    void OnDestroy();

    QWidget* Control(int id) const;
    CIPAddressCtrl* AddressControl() const { return m_address; }
    const StationRoleTask& RoleTask() const { return m_roleTask; }

    int m_dwellTime = 5;
    int m_zoomPercent = 0;
    bool m_autoStart = false;

signals:
    // A role was applied (after the page showed its outcome).
    void roleApplied(int way, bool applied);

private:
    void OnRoleApplied(int way, bool applied);
    // Radio, address box and hint of a role, without writing anything.
    void ShowRole(int role);
    void SetRoleControlsEnabled(bool enabled);
    void ShowPhotoSize();
    void Check(int id);

    CIPAddressCtrl* m_address = nullptr;
    QLineEdit* m_dwellEdit = nullptr;
    QLineEdit* m_zoomEdit = nullptr;
    StationRoleTask m_roleTask;
};
