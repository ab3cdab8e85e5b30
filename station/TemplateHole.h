#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// One frame template of the signing window's list: its file and the rectangle of its hole
// in overlay coordinates, found the first time the template is shown (right == left and
// bottom == top: not yet found).
struct TemplateEntry {
    QString path;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    explicit TemplateEntry(QString p = QString()) : path(std::move(p)) {}
    bool holeKnown() const { return right != left || bottom != top; }
};

// The rectangle the camera picture fills behind a template: the bounding box of the pixels
// whose alpha is at most maxAlpha (compared unsigned, so a negative value takes every
// pixel), grown by a 10-pixel margin and fitted to the camera frame's proportions inside the
// picture. Fails for a picture without an alpha channel.
std::optional<QRect> FindTemplateHole(const QImage& composite, int maxAlpha, QSize cameraFrame);

// Where the day's signatures go over the template: `rows` rows of `cols` cells of
// cellW x cellH from (startX, startY), filled left to right and top to bottom; each picture
// keeps its proportions at the top-left of its cell. No cells for rows or cols below 1 or
// an empty cell.
struct MatrixSettings {
    int startX = 0;
    int startY = 0;
    int cellW = 0;
    int cellH = 0;
    int rows = 0;
    int cols = 0;
};
std::vector<QRect> MatrixPlacement(const MatrixSettings& m, const std::vector<QSize>& pictures);
