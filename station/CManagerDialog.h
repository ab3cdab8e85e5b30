#pragma once

#include "PresetWinners.h"

#include <QStringList>
#include <QWidget>

class CTessalyApp;
class QComboBox;
class QTableWidget;

// The settings window's management page (dialog 137): the predetermined lottery winners, the
// storage folder, the camera resolution, the screen size and the remote-control keys. Every
// control writes its setting at once; the preset list is written when the window closes.
// GUI thread.
class CManagerDialog : public QWidget {
    Q_OBJECT
public:
    // `app` (may be null in tests without a storage root) keeps the storage root.
    explicit CManagerDialog(CTessalyApp* app, QWidget* parent = nullptr);

    bool OnInitDialog();
    void OnAddPresetWinners();
    void OnDeletePresetWinner();
    void OnDeleteAllPresetWinners();
    // Writes the preset list to "SetInfo.ini" in one replace; on failure the old file stays
    // and the user is told. False then.
    bool WritePresetWinners();
    void ChooseStorageRoot();
    void SetCameraResolution(int index);
    void ToggleRemoteControlMode();
    void OnSmallScreen();
    void OnLargeScreen();

    QWidget* Control(int id) const;
    QTableWidget* PresetList() const { return m_presetList; }

    PresetWinnerList m_presets;

protected:
    // Enter, Esc and Space neither press a button nor close the window on this page.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InsertPresetRow(const PresetWinner& record);
    void SwallowKeys(QWidget* widget);

    CTessalyApp* m_app;
    QComboBox* m_levelCombo = nullptr;
    QTableWidget* m_presetList = nullptr;
    QComboBox* m_resolutionCombo = nullptr;
};
