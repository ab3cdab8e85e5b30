#pragma once

#include "CommandKeys.h"
#include "RightClickMenu.h"
#include "TemplateHole.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <future>
#include <optional>
#include <vector>

class CCameraCapture;
class QMenu;

// Flipped by the menu's "显隐模板选择区"; starts as 1. Nothing reads it yet.
extern int g_templateAreaShown;

// What the frame overlay needs of the signing window.
class IOverlayOwner {
public:
    virtual ~IOverlayOwner() = default;
    virtual std::vector<TemplateEntry>& Templates() = 0;
    // The camera whose picture shows through the hole (may be null).
    virtual CCameraCapture* Camera() = 0;
    // Today's picture folder.
    virtual QString DayFolder() = 0;
    virtual bool PhotoFrozen() const = 0;
    // The frame is shown as the show/hide-frame button set it; while it is hidden the camera
    // keeps the whole picture area.
    virtual bool FrameShown() const = 0;
    // Carries out what a key of the frame asks for.
    virtual void CarryOut(CommandKeys::Action action) = 0;
    // The window's and the application's part of the menu's check marks and states.
    virtual menu::State MenuState() const = 0;
    // A menu command that the overlay does not handle itself.
    virtual void OnMenuCommand(int command) = 0;
};

// The windows' keys see these: [config] control as the file holds it now, and which of the
// seat guide and the mail dialog are visible among this program's windows.
CommandKeys::Context KeyContextNow(bool frozen);

// The frame overlay: one ARGB picture (the frame template, the leaf picture, the matrix of
// signatures) painted with per-pixel alpha over the camera picture of the same window.
// Fully transparent pixels take no mouse or touch input: it reaches the window beneath.
// GUI thread.
class CChildDialog : public QWidget {
    Q_OBJECT
public:
    explicit CChildDialog(QWidget* parent = nullptr);
    ~CChildDialog() override;

    // Reads the overlay's settings and prepares the leaf picture ("LeafTemp.png").
    bool OnInitDialog();

    void SetTemplate(const QString& path);
    QString GetTemplatePath() const { return m_templatePath; }
    // Renders the template `path` ahead on a worker thread, so that SetTemplate of it later
    // decodes nothing. One template is kept ready at a time. `picture`, when given, is the
    // template's file being decoded already.
    void PrepareTemplate(const QString& path, std::shared_future<QImage> picture = {});
    // With [MatrixSigna] isopen = 1: renders the layer again, with the day's signatures
    // when showMatrix is nonzero.
    void RefreshMatrixSignature(int showMatrix);

    // The rendered layer (tests, capture).
    const QImage& Layer() const { return m_layerBitmap; }
    // True when the layer takes input at this point (alpha above 0).
    bool HitsLayer(QPoint p) const;
    // The live picture back into the current template's hole (after the frame was hidden).
    void PlaceCamera();

    // The right-click menu at `at` (overlay coordinates), unless [config] MaskPopMenu is
    // set in the file now.
    void ShowPopupMenu(QPoint at);
    void OnAllowDblClkSave();
    void OnHotKeyHelp();
    void OnToggleTemplateArea();
    void OnToggleRightMenu();
    // The overlay's key table (while the frame has the keyboard focus).
    CommandKeys::Result HandleHotKey(int key);
    // Runs the menu at a screen point and returns the chosen command (0: none). The menu
    // itself unless replaced (tests).
    std::function<int(QMenu& menu, QPoint screenPos)> m_menuRunner;

    IOverlayOwner* m_owner = nullptr;
    QString m_templatePath = QStringLiteral("default.jpg");
    QImage m_leafPicture;
    QRect m_leafRect; // [LeafSign] in overlay coordinates
    int m_maxAlpha = 0;
    int m_maskPopMenu = 0;
    int m_allowDblClkSave = 0;

signals:
    // A left press on the visible frame (the owner takes or drops the photo).
    void framePressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    // A template stretched over the overlay (with the leaf picture in display type 2) and
    // the hole found in it. Made by any thread from copies of what it needs.
    struct Composite {
        QString path;
        QSize size;
        QImage picture;
        bool holeSearched = false;
        std::optional<QRect> hole;
    };
    struct CompositeInput {
        QString path;
        std::shared_future<QImage> picture; // the decoded file, or read by Compose
        QSize size;
        QImage leaf; // drawn at leafRect, or null
        QRect leafRect;
        int maxAlpha = 0;
        QSize cameraFrame;
        bool findHole = true; // the template's entry has no hole yet
    };
    static Composite Compose(const CompositeInput& in);
    CompositeInput InputFor(const QString& path) const;
    QSize CameraFrame() const;
    // The composite of `path` at the overlay's size: kept, prepared or made now.
    const Composite& CompositeOf(const QString& path);
    void RenderLayer(const QString& path, int constantAlpha, bool withMatrix);
    void ApplyTemplateHole(const Composite& composite);
    void DrawMatrix(QImage& layer);

    QImage m_layerBitmap;
    int m_constantAlpha = 255;
    Composite m_composite;                  // of the template shown
    std::future<Composite> m_nextComposite; // the one PrepareTemplate asked for
};
