#pragma once

#include "MulticamLayout.h"

#include <QHash>
#include <QImage>
#include <QStringList>

// The scrolling wall of the day's sign-in pictures in the band between the two views: the
// picture list in wall order, each picture decoded once, the first index (the list entry in
// the top-left cell of column 0), the insertion index and the scroll cell. Draws into the
// screen's back buffer; no widgets. GUI thread.
class PictureWall {
public:
    explicit PictureWall(const multicam::WallGeometry& geometry);

    const multicam::WallGeometry& Geometry() const { return m_geometry; }
    const QStringList& Pictures() const { return m_pictures; }
    int FirstIndex() const { return m_firstIndex; }
    int InsertionIndex() const { return m_insertionIndex; }
    QRect ScrollCell() const { return m_scrollCell; }
    bool IsEmpty() const { return m_pictures.isEmpty(); }
    int Capacity() const { return m_geometry.columns * m_geometry.rows; }

    // Takes the listed pictures in their order (the wall at opening).
    void Load(const QStringList& paths);
    // A new sign-in: appended while the wall is not full, else put before the entry at the
    // insertion index (appended when that lies at or past the end).
    void Add(const QString& path);

    // DrawWall: the band of `background` into `back`, then the visible cells (clipped to the
    // wall); the insertion index becomes the entry drawn in the cell just right of the wall.
    void Draw(QImage& back, const QImage& background);
    // One scroll step: the scroll cell moves one pixel left and the wall is drawn; after a
    // whole turn the full wall advances by one column (the first index by the rows) and a wall
    // that is not full starts again from the right. False (nothing drawn) while empty.
    bool Scroll(QImage& back, const QImage& background);

    // For tests: place the wall at a given state.
    void SetFirstIndex(int index) { m_firstIndex = index; }
    void SetScrollCell(const QRect& cell) { m_scrollCell = cell; }

private:
    void Decode(const QString& path);

    multicam::WallGeometry m_geometry;
    QStringList m_pictures;
    QHash<QString, QImage> m_decoded; // scaled to a cell's inside; null when it did not load
    int m_firstIndex = 0;
    int m_insertionIndex = 0;
    QRect m_scrollCell;
};
