#pragma once

#include "CBitmapEx.h"
#include "Controls.h"

#include <QDialog>
#include <QImage>
#include <QTimer>

#include <map>

class CTessalyApp;
class CTessalyDlg;

// The station's start window: full-screen picture buttons that open the signing window, the
// lottery, the settings and the display programs. The station's main window when
// [config] showstart is set; closing it ends the station. GUI thread.
class CStartUpDlg : public QDialog {
    Q_OBJECT
public:
    explicit CStartUpDlg(CTessalyApp* app, QWidget* parent = nullptr);

    // Runs OnInitDialog, then the window modally.
    int DoModal();
    bool OnInitDialog();

    CButtonST* Button(int id) const;

    // The actions that open the station's own modal windows, virtual so a test can count
    // them without running the windows.
    virtual void OnSignButton();
    virtual void OnLotteryButton();
    virtual void OpenSettings();
    virtual void Show3DWall();

    void StartLumbrix();
    void StartDualScreenProgram();
    // Asks "是否确认退出?"; Yes closes the window.
    void AskQuit();

    // Keys on their way to the window; true when one is used up here.
    bool HandleStartKey(int key);

    // The session's end: a signing window opened from here, shown or hidden, ends through its
    // own exit, then this window closes.
    void EndSession();

    QImage m_backgroundImage;
    std::map<int, CBitmapEx> m_skins;
    QSize m_screen;
    QRect m_quitCorner = QRect(0, 0, 100, 100);

    // Timer 1: the settings open half a second after the last A.
    static constexpr int kSettingsDelayMs = 500;
    bool SettingsTimerRunning() const { return m_settingsTimer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateButtons();
    void OnTimer();

    CTessalyApp* m_app = nullptr;
    // The signing window opened from here, hidden or shown; the start window takes no input
    // while there is one.
    CTessalyDlg* m_signing = nullptr;
    QTimer m_settingsTimer;
};
