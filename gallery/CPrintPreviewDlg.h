#pragma once

#include "CBitmapEx.h"

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QTimer>

class CAutoSizePrinter;

// The print wall's full-screen preview of one picture: the photo enlarged by [Dunmere]
// percentZoom, a print button and a return button. It closes after printing, on return,
// Enter or Esc, and after a minute without a click (not while the printer dialog or the print
// question is open). The printer object is the caller's and outlives the preview. GUI thread.
class CPrintPreviewDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIdleCloseMs = 60000;

    enum class PrintOutcome { Printed, Cancelled, PhotoUnreadable, StartFailed };

    CPrintPreviewDlg(const QString& photoPath, CAutoSizePrinter* printer,
                     QWidget* parent = nullptr);

    // Where the photo goes in a client of `client`: percentZoom / 100 of its own size, halved
    // once when too large, centred.
    static QRect ComputeZoomRect(int percentZoom, QSize photo, QSize client);

    // Chooses a printer and asks fit or stretch on the first print of the printer object,
    // prints one page and closes; stays open (after telling the user why) when nothing could
    // be printed.
    PrintOutcome PrintPhoto();

    QRect PhotoRect() const { return m_photoRect; }
    QRect PrintButtonRect() const;
    QRect ReturnButtonRect() const;
    bool IdleTimerActive() const { return m_idle.isActive(); }
    int IdleRemainingMs() const { return m_idle.remainingTime(); }
    void SetIdleCloseMs(int ms);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void ComputeZoomRect();
    void tellUser(const QString& text);

    QString m_path;
    CAutoSizePrinter* m_printer;
    QImage m_photo;
    QImage m_background;
    CBitmapEx m_printButton;
    CBitmapEx m_returnButton;
    float m_zoom = 1.0f;
    QRect m_photoRect;
    bool m_stretch = false;
    QTimer m_idle;
};
