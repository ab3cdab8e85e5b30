#pragma once

#include "PrintWall.h"

#include <QDialog>
#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>

class CAutoSizePrinter;
namespace platform::ipc {
class Endpoint;
}

// The print wall's printer, shared by every preview of the run; deleted with the window.
extern CAutoSizePrinter* g_printer;

// The print wall window "Dunmere": borderless, over the extended screen (else the primary),
// showing PrintWall and listening for pictures sent by the station. GUI thread.
class CDunmereDlg : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Dunmere");

    explicit CDunmereDlg(QWidget* parent = nullptr);
    ~CDunmereDlg() override;

    PrintWall& Wall() { return *m_wall; }
    bool IsListening() const;
    // Opens the preview of a clicked picture; tests replace it to stay out of its modal loop.
    void SetPreviewOpener(std::function<void(const QString&)> opener)
    {
        m_openPreview = std::move(opener);
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnInitDialog();
    int OnCopyData(const QByteArray& data);
    void OnLButtonDown(QPoint point);

    QRect m_screen;
    std::unique_ptr<PrintWall> m_wall;
    QImage m_backBuffer;
    std::unique_ptr<platform::ipc::Endpoint> m_endpoint;
    QTimer m_replace;
    std::function<void(const QString&)> m_openPreview;
};
