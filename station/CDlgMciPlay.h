#pragma once

#include "CBitmapEx.h"
#include "Controls.h"
#include "Video.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

class CDlgPngTemplate;

// The video loop: a full-screen window that plays the station's videos one after another,
// endlessly, inside the frame picture; only its exit button closes it. GUI thread.
class CDlgMciPlay : public QDialog {
    Q_OBJECT
public:
    // `player` replaces the libmpv one (tests); the window owns it.
    explicit CDlgMciPlay(QWidget* parent = nullptr,
                         std::unique_ptr<platform::video::Player> player = nullptr);
    ~CDlgMciPlay() override;

    // Runs OnInitDialog, then the window modally.
    int DoModal();
    bool OnInitDialog();

    void PlayCurrent();
    void OnPlayStateChange(platform::video::PlayState state);
    void OnTimer(int id);
    void OnExit();

    // The player, or null once the window has closed (its threads are gone then).
    platform::video::Player* Player() const { return m_player; }
    CButtonST* ExitButton() const { return m_exitButton; }
    bool LoopStopped() const { return m_stopped; }

    unsigned m_current = 0;
    CAutoCtrlSize m_layout;
    CDlgPngTemplate* m_frame = nullptr;
    CBitmapEx m_exitSkin;
    const QStringList* m_videoList = nullptr; // the signing window's m_videos; not owned

    static constexpr int kTimerReady = 1;
    static constexpr int kReadyCheckMs = 200;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    // Moves to the next video that has not failed, after the last one back to the first.
    void Advance();
    bool Playable(const QString& path) const;

    platform::video::Player* m_player = nullptr;
    CButtonST* m_exitButton = nullptr;
    QWidget* m_frameArea = nullptr; // control 1092
    QTimer m_timer;
    std::vector<bool> m_failed;
    bool m_stopped = false;
};
