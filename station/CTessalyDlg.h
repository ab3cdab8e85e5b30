#pragma once

#include "CBitmapEx.h"
#include "CCameraCapture.h"
#include "CChildDialog.h"
#include "CGifImage.h"
#include "CMyPen.h"
#include "CWave.h"
#include "Controls.h"
#include "DragToSave.h"
#include "FtpUploader.h"
#include "PenStrokes.h"
#include "SaveZone.h"
#include "ServerSender.h"
#include "SignSaver.h"
#include "SignedPhotoPrinter.h"
#include "TemplateHole.h"
#include "VoiceNote.h"
#include "WindowMessage.h"
#include "tstring.h"

#include <QCursor>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CTessalyApp;
class CDLgCamPreview;
class CMySliderControl;
class IDeviceChooser;
class QListWidget;
class QListWidgetItem;

// The signing window's title: other programs send it WindowMessage.h's messages by this name.
inline const QString kSignWindowTitle = QStringLiteral("Tessaly 签到");

// A countdown before a photo runs (process-wide: a new signing window starts without one).
extern std::atomic<bool> g_countdownRunning;
// Milliseconds (steady clock) of the last brush repaint request.
extern qint64 g_lastStrokeRedraw;

// The station's signing window: the live camera picture under the frame overlay, the pens,
// the template list and the command buttons, full screen. GUI thread.
class CTessalyDlg : public QDialog, public IOverlayOwner {
    Q_OBJECT
public:
    explicit CTessalyDlg(CTessalyApp* app, QWidget* parent = nullptr);
    ~CTessalyDlg() override;

    // Runs OnInitDialog, then the window modally until it ends (hiding it does not end it).
    int DoModal();
    bool OnInitDialog();
    // Gives a skinned button its picture, stretched to the button's size on white.
    void LoadButtonSkin(CBitmapEx& bitmap, const QString& path, CButtonST* button);

    // The device picker used when several cameras exist (the dialog unless replaced).
    void SetDeviceChooser(std::unique_ptr<IDeviceChooser> chooser);

    // The control with this id (buttons, labels, list, slider, picture area, frames).
    QWidget* Control(int id) const { return GetDlgItem(this, id); }
    CButtonST* Button(int id) const;
    CLabel* Label(int id) const;

    // IOverlayOwner
    std::vector<TemplateEntry>& Templates() override { return m_templates; }
    CCameraCapture* Camera() override { return m_camera.get(); }
    QString DayFolder() override;
    bool PhotoFrozen() const override { return m_photoFrozen; }
    bool FrameShown() const override { return m_frameVisible != 0; }
    void CarryOut(CommandKeys::Action action) override;
    menu::State MenuState() const override;
    void OnMenuCommand(int command) override;

    // Fills the list; the thumbnails are made on worker threads and reach the list when
    // ShowTemplateThumbnails() runs.
    void LoadTemplateList();
    // `picture` is the template's file being decoded.
    void AddTemplateEntry(const QString& path, const std::shared_future<QImage>& picture);
    void ShowTemplateThumbnails();
    // The list's thumbnail of a template picture (any thread).
    static QImage TemplateThumbnail(const QImage& picture, QSize icon);
    void CountSavedPhotos();
    void LoadVideoList();
    // The video loop over m_videos, modal.
    void OnVideoButton();
    // Hides the window and the overlay.
    void HideSignWindow();

    // Photo and capture modes.
    void OnPhotoButton();
    void TakePhoto();
    // TakePhoto once the window shows a camera picture: at once, or with the first frame of
    // a camera that has just opened.
    void TakePhotoWhenShown();
    void ResetCapture();
    void OnReturnButton();
    // The window's own exit, as the return button answered Yes: the frozen photo is dropped,
    // the camera closed and the dialog ended (its closing steps write the pen settings).
    void ExitSigning();
    void OnCameraButton();
    void ToggleSignOnly();
    void ToggleDelayPhoto();
    int OnShowSignWindow();

    // Keys, remote commands, the idle watchdog, the menu's toggles and the other buttons.
    // The window's key table; the key is a Qt::Key.
    CommandKeys::Result HandleSignPageKey(int key);
    // WM_REMOTE_COMMAND from another program; only the code is used. Result 0.
    int OnRemoteCommand(qint64 code);
    // With [config] ScreenProtect set in the file now, the watchdog's period starts again.
    void RestartIdleTimer();
    void OnSeatGuide();
    void ToggleFrame();
    // Shows the frame over the live picture, its camera in the frame's hole.
    void ShowFrame();
    void OnAlbumWall();
    void ShowHelpPicture();
    void StartLumbrix();
    void ToggleTimeStamp();
    void ToggleFtpUpload();
    void ToggleStartWindow();
    // Writes the mode of the next start; the open window keeps its own.
    void ToggleLastPhotoMode();
    void OnCameraAdjust();

    // Pens. Points in window coordinates; contact 0 is the mouse, touches are their id + 1.
    void PenDown(quint32 contact, int x, int y);
    void PenMove(int buttons, quint32 contact, int x, int y);
    void PenUp(quint32 contact, int x, int y);
    void SelectPencil();
    void SelectHighlighter();
    void SelectBrush();
    void SelectPenColor(const QColor& color);
    void OnCustomColor();
    void OnPenWidthReleased();
    void ReSign();
    void OnTemplateClick(QListWidgetItem* item);
    // The cursor of a pen kind (pencil, highlighter, brush).
    static QCursor PenCursor(int penType);

    // Saving a sign-in.
    void OnSaveButton();
    bool SaveSignedPhoto();
    // The save zone as the guest sees it, composed from the window's layers.
    QImage CaptureSaveZone();
    int NextTemplate();
    // The template after the one shown, in list order (the first after the last); empty
    // with fewer than two templates or when the one shown is not in the list.
    QString NextTemplatePath() const;
    void OnGifFinished();
    // Rubber-band choice of the save zone (the next press and drag on the frozen picture).
    void StartZoneSelection();
    // A selection not completed ends with the picture it was started on: a photo, a save and a
    // template change drop it.
    void DropZoneSelection();
    // Print, mail and voice notes.
    void PrintSignedPhoto();
    // Chooses the printer and the print mode again (right-click menu).
    void ReconfigurePrinter();
    // The sizes a frame-template designer needs (right-click menu).
    void ShowPictureTips();
    void MailSignedPhoto();
    void OnRecordButton();
    void OnReRecordButton();
    // The printer, its mode and margin colour, kept for the window's life.
    SignedPhotoPrinter m_print;

    // The files of the last save (empty: none).
    SaveResult m_lastSave;
    QDateTime m_saveTime;
    QString m_uploadName;

    std::vector<StrokeSegment> m_strokes;
    std::vector<_PENNODE> m_leafNodes;
    // Last point per running stroke; a contact without one has no stroke.
    pens::ContactPoints m_lastPoint;
    CWave m_recorder;
    // The own-colour choice (the colour dialog unless replaced); nullopt: cancelled.
    std::function<std::optional<QColor>(const QColor&)> m_colorChooser;

    int m_largeScreen = 0;
    int m_multiTouch = 0;
    int m_autoMail = 0;
    int m_defaultPrinter = 0;
    QString m_tempPhotoPath;
    QString m_tempVoicePath; // a voice note of a sign-in whose save failed, until it is saved
    // The frozen photo has a camera picture kept as temp.jpg; its save needs it.
    bool m_plainPhotoKept = false;
    int m_cameraShown = 0;
    int m_defaultPenWidth = 3;
    QStringList m_videos;
    QColor m_penColor = QColor(0, 0, 0);
    int m_signerCount = 0;
    std::vector<TemplateEntry> m_templates;
    QListWidget* m_templateList = nullptr;
    int m_penType = 0;
    int m_signOnly = 0;
    int m_frameVisible = 1;
    int m_lastPhotoMode = 0;
    std::unique_ptr<CCameraCapture> m_camera;
    StationLiveState m_liveState;
    QImage m_background;
    QImage m_panelBackground;
    QImage m_cornerIcon;
    CChildDialog* m_overlay = nullptr;
    CDLgCamPreview* m_preview = nullptr;
    int m_stampTime = 1;
    QString m_lastPicturePath;
    QString m_lastPhotoPath;
    QString m_lastAudioPath;
    QString m_lastLeafPath;
    bool m_photoFrozen = false;
    QRect m_pictureRect;
    CGifImage m_gifIdle;
    CGifImage m_gifSaving;
    CMyPen m_pen;
    QImage m_penDC;
    QWidget* m_picture = nullptr;
    QDateTime m_lastShotTime;
    CMySliderControl* m_penSlider = nullptr;
    int m_penWidth = 3;
    int m_paintTicks = 0;
    tstring m_countFormat;
    QImage m_helpImage;
    bool m_helpShown = false;
    bool m_overlayWasVisible = false;
    std::mutex m_uploadLock;
    std::map<int, CBitmapEx> m_skins;
    CAutoCtrlSize m_layout;
    QImage m_qrBitmap;
    QRect m_qrRect;
    QRect m_saveZone;
    int m_zoneSelecting = 0;
    QRect m_zoneBand;
    QRect m_panelRect;
    QRect m_hotCorner = QRect(0, 0, 100, 100);
    int m_delayPhoto = 0;
    int m_dragMode = 0;
    bool m_dragArmed = false;
    QImage m_workImage;

    // What the guest reads when a photo cannot be kept; the reason goes to the log.
    static inline const QString kPhotoNotKeptText =
        QStringLiteral("照片未能保存，请再拍一次或联系工作人员。");

    // Timer ids of the window.
    enum TimerId {
        kTimerHotCorner = 3,
        kTimerCountdown = 4,
        kTimerSignOnly = 5,
        kTimerHide = 7,
        kTimerIdle = 9,
    };
    bool IsTimerRunning(int id) const;
    // Milliseconds until the timer fires; -1 when it does not run.
    int TimerRemainingMs(int id) const;
    // The watchdog's period.
    static constexpr int kIdleTimerMs = 60000;
    int m_idleTimerMs = kIdleTimerMs;

signals:
    // Sign-only mode is due (the window opened with [config] AutoPhoto set).
    void signOnlyDue();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void done(int result) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Removes the frozen photo and the voice note waiting in the storage root.
    void DropTempFiles();
    void CreateControls();
    void OnEraseBkgnd(QPainter& painter);
    void OnPaint(QPainter& painter);
    void OnDestroy();
    void StartTimer(int id, int ms);
    void KillTimer(int id);
    void OnTimer(int id);
    void ApplySkins();
    void WirePhotoAndPens();
    void WireCommands();
    // A 0/1 setting that counts from the next start: flipped in the file, then the box with
    // the text for the new value (or that it could not be written).
    void FlipNextStartSetting(const QString& section, const QString& key,
                              const std::function<QString(int next)>& text, const QString& caption);
    void WireSaving();
    void WirePrintMailVoice();
    // The zone copied from the frozen picture when the window shows nothing else there;
    // null otherwise.
    QImage FrozenZone() const;
    // The overlay shows `path`; the template after it is rendered ahead for the next guest.
    void ShowTemplate(const QString& path);
    // The saving animation is read after the window's first paint (it is not seen before a
    // save) or at the first save that comes sooner.
    void LoadSavingAnimation();
    // What waits for the first paint: the saving animation and the next template.
    void AfterFirstPaint();
    // The QR copy of a save when FTP upload runs: written to "TwoCodeImg" and handed to the
    // upload thread.
    void HandOverToFtp(const QImage& captured, const SaveResult& saved);
    void SetButtonSkin(int id, const QString& text, const QString& skinFile);
    void StartCountdown();
    void ShowSignOnlyButtons();
    void SetFrozen(bool frozen);
    // Writes the camera frame as temp.jpg; false when it cannot be kept (said to the guest
    // unless in sign-only mode).
    bool KeepTempPhoto(const QImage& frame);
    void ShowGuestMessage(const QString& text);
    // The QR code shown in the panel (null: none); the idle animation gives way to it.
    void ShowQrCode(const QImage& code);
    // The picture area follows control 1000 (large-screen layout), with everything on it.
    void ApplyPictureRect();
    // The idle animation beside the template list, beneath the panel's controls.
    void PlaceIdleAnimation();
    // The point may take ink: inside the save zone and, in leaf display, the leaf rectangle.
    bool InWritingArea(QPoint pt) const;
    void UpdatePenCursor(QPoint pt);
    void DrawSegmentNow(const StrokeSegment& segment);
    bool m_mouseCaptured = false;
    bool m_unansweredShown = false; // a "未响应此消息" box is open
    QWidget* m_helpView = nullptr;
    int m_displayType = 1; // read at each pen-down: the settings file is not read per move
    std::map<quint32, size_t> m_leafTaken; // brush nodes already in m_leafNodes, per contact
    QRect m_pendingBrushDirty;

    CTessalyApp* m_app = nullptr;
    std::unique_ptr<IDeviceChooser> m_deviceChooser;
    // Drag-to-save ([config] DragMode): the gesture, its slide-out timer and clock.
    void ComposeDragFrame(QPoint offset);
    bool DragPress(QPoint pt);
    bool DragMove(QPoint pt);
    void DragRelease();
    void ZoneRelease(QPoint pt);
    std::unique_ptr<SaveZone> m_zone;
    std::unique_ptr<DragToSave> m_drag;
    QTimer* m_slideTimer = nullptr;
    QElapsedTimer m_slideClock;
    std::unique_ptr<FtpUploader> m_ftpUploader;
    std::unique_ptr<ServerSender> m_serverSender;
    std::map<int, QTimer*> m_timers;
    bool m_destroyed = false;
    VoiceNote m_voiceNote{m_recorder};
    bool m_initialized = false;
    int m_previewSetting[4] = {0, 0, 0, 0}; // [camera] left, top, right, bottom
    bool m_savingAnimationRead = false;
    std::vector<std::future<QImage>> m_thumbnails;
    // Pictures decoded on worker threads while the window opens: take() hands one over,
    // decoding it then when it was not started.
    class PictureLoads {
    public:
        void start(const QString& path);
        QImage take(const QString& path);

    private:
        std::map<QString, std::future<QImage>> m_loads;
    };
    PictureLoads m_pictureLoads;
    bool m_painted = false;
};
