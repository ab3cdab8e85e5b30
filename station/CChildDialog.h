#pragma once

#include "TemplateHole.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class CCameraCapture;

// What the frame overlay needs of the signing window.
class IOverlayOwner {
public:
    virtual ~IOverlayOwner() = default;
    virtual std::vector<TemplateEntry>& Templates() = 0;
    // The camera whose picture shows through the hole (may be null).
    virtual CCameraCapture* Camera() = 0;
    // Today's picture folder.
    virtual QString DayFolder() = 0;
};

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
    // With [MatrixSigna] isopen = 1: renders the layer again, with the day's signatures
    // when showMatrix is nonzero.
    void RefreshMatrixSignature(int showMatrix);

    // The rendered layer (tests, capture).
    const QImage& Layer() const { return m_layerBitmap; }
    // True when the layer takes input at this point (alpha above 0).
    bool HitsLayer(QPoint p) const;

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
    // A right button release on the frame, at this point (the owner's menu).
    void frameRightReleased(QPoint at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void RenderLayer(const QString& path, int constantAlpha, bool withMatrix);
    void ApplyTemplateHole(const QImage& composite, const QString& path);
    void DrawMatrix(QImage& layer);

    QImage m_layerBitmap;
    int m_constantAlpha = 255;
};
