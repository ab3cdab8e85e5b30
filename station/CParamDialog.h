#pragma once

#include "CBitmapEx.h"
#include "Controls.h"
#include "LotteryDraw.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QTimer>

#include <map>
#include <memory>

class CTessalyApp;
class QComboBox;
class QMenu;

namespace lottery {

// What a key does in the lottery window for a [config] control value.
enum class KeyAction { Pass, Swallow, Start, Stop, Toggle, ShowWall, Return, Close };
KeyAction KeyActionFor(int control, int qtKey);

// Menu commands of the window's right-click menu.
constexpr int kMenuSelectMask = 32807;
constexpr int kMenuOperationZone = 32788;
constexpr int kMenuClearWinners = 32808;

} // namespace lottery

// The station's full-screen lottery window: the picture area on the left shows the rolling
// pictures and then the grid of a draw's winners; a column on the right chooses the prize level
// and the winners per draw and starts, stops, undoes and shows draws. The draw itself is
// LotteryDraw's. GUI thread.
class CParamDialog : public QDialog {
    Q_OBJECT
public:
    explicit CParamDialog(QString storageRoot, QWidget* parent = nullptr);
    ~CParamDialog() override;

    // Before the window opens: the pictures that can win.
    void LoadLotteryPool(const QString& folder) { m_draw.LoadLotteryPool(folder); }
    // Runs OnInitDialog, then the window modally.
    int DoModal();
    bool OnInitDialog();

    QWidget* Control(int id) const { return GetDlgItem(this, id); }
    CButtonST* Button(int id) const;
    CLabel* Label(int id) const;
    QComboBox* LevelBox() const;
    QComboBox* CountBox() const;
    LotteryDraw& Draw() { return m_draw; }
    bool IsTimerRunning() const { return m_timer.isActive(); }

    void ToggleDraw();
    void StartDraw();
    void StopDraw();
    void UndoDraw();
    void ReturnFromLottery();
    void ShowLevelOn3DWall();
    void OnLevelChanged(int index);
    void OnDrawCountEdited(const QString& text);
    // True when the key was the window's.
    bool HandleLotteryKey(int qtKey);
    void UpdateDrawnCountLabel();

    // Mask zone: the next left drag chooses it, in window coordinates.
    void BeginMaskSelection() { m_maskSelecting = true; }
    void TrackMaskRubberBand(QPoint point);
    void ConfirmMaskZone(QPoint point);
    void ToggleOperationZone();
    void ClearWinners();
    // The right-click menu with its texts and check mark; ShowLotteryMenu runs it at a point.
    std::unique_ptr<QMenu> BuildLotteryMenu();
    void ShowLotteryMenu(QPoint point);
    void OnMenuCommand(int id);

    bool m_dragToMove = true;
    bool m_operationZoneShown = true;
    bool m_maskSelecting = false;
    QPoint m_bandStart;
    QPoint m_bandEnd;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void CreateControls();
    void Relayout();
    void PaintLottery(QPainter& painter);
    void OnLotteryTimer();
    // Caption, skin and ticks of the draw state, the count label, and a repaint.
    void RefreshDrawState();
    void SkinButton(int id, const QString& file);
    QRect PictureArea() const;

    LotteryDraw m_draw;
    CAutoCtrlSize m_layout;
    QTimer m_timer;
    std::map<int, CBitmapEx> m_skins;
    bool m_skinnedRolling = false;
    QImage m_areaBackground;
    QImage m_columnBackground;
    QImage m_areaScaled;
    QImage m_columnScaled;
    bool m_manualMove = false;
    QPoint m_moveOffset;
};

// The lottery on today's pictures (the day folder's "WithTemplate"), run modally.
int OpenLottery(CTessalyApp* app, QWidget* parent = nullptr);
