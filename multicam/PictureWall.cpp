/*
 * Draws a wall of pictures that moves left one pixel per Scroll call. Load and Add keep the list
 * of paths and decode each new path into a cache, and Draw lays the list out column by column from
 * the scroll cell. Draw also records which entry stands just right of the wall, and Add relies on
 * that index to insert a newcomer where it is about to come into view.
 */
#include "PictureWall.h"

#include "PictureGuard.h"

#include <QImageReader>
#include <QPainter>

namespace {

// A cell's picture keeps 2 pixels off its sides and 5 off its top and bottom.
constexpr QMargins kCellInset(2, 5, 2, 5);

} // namespace

// Column 0 starts on the base cell, right of the wall, so the pictures scroll in from the right.
PictureWall::PictureWall(const multicam::WallGeometry& geometry)
    : m_geometry(geometry), m_scrollCell(geometry.baseCell)
{}

void PictureWall::Load(const QStringList& paths)
{
    m_pictures = paths;
    for (const QString& path : paths)
        Decode(path);
}

void PictureWall::Add(const QString& path)
{
    if (m_pictures.size() < Capacity() || m_insertionIndex < 0 ||
        m_insertionIndex >= m_pictures.size())
        m_pictures.append(path);
    else
        m_pictures.insert(m_insertionIndex, path);
    Decode(path);
}

void PictureWall::Decode(const QString& path)
{
    // A failed load is stored as a null image and so is not tried again. A path already known
    // keeps its first image even if the file changes.
    if (m_decoded.contains(path))
        return;
    // Scaled once to the cell's inside, so each scroll step only copies pixels.
    const QSize inside = QRect(QPoint(0, 0), QSize(m_geometry.cellWidth, m_geometry.cellHeight))
                             .marginsRemoved(kCellInset)
                             .size();
    platform::picture::Reader reader(path);
    QImage picture = reader.admit() ? reader.read() : QImage();
    if (!picture.isNull() && inside.isValid() && !inside.isEmpty())
        picture = picture.scaled(inside, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
    m_decoded.insert(path, picture);
}

void PictureWall::Draw(QImage& back, const QImage& background)
{
    const multicam::WallGeometry& g = m_geometry;
    if (!g.valid)
        return;
    QPainter p(&back);
    // Source mode replaces the old pixels outright, so nothing of the previous frame shows
    // through.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(g.band.topLeft(), background, g.band);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setClipRect(g.wall);
    const int size = int(m_pictures.size());
    const QPoint baseCentre = multicam::Centre(g.baseCell);
    // One column more than fits, because mid-scroll the wall shows part of a column at each end.
    for (int c = 0; c <= g.columns; ++c) {
        for (int r = 0; r < g.rows; ++r) {
            const int k = c * g.rows + r;
            if (k >= size)
                return;
            // Both terms are normally below the size, so one subtraction wraps the index: with 12
            // pictures, 5 + 9 = 14 becomes 2.
            int i = k + m_firstIndex;
            if (i >= size)
                i -= size;
            if (i < 0 || i >= size)
                continue;
            const QRect cell = m_scrollCell.translated(c * g.cellWidth, r * g.cellHeight);
            const QRect inside = cell.marginsRemoved(kCellInset);
            const QImage& picture = m_decoded.value(m_pictures[i]);
            if (!picture.isNull() && inside.intersects(g.wall))
                p.drawImage(inside.topLeft(), picture);
            // Columns stand one cell width apart, so just one can fall in this range, and the zero
            // height difference picks its top row. When no picture reaches that cell, the old
            // index stays.
            const QPoint d = multicam::Centre(cell) - baseCentre;
            if (d.x() >= 0 && d.x() < g.cellWidth && d.y() == 0)
                m_insertionIndex = i;
        }
    }
}

bool PictureWall::Scroll(QImage& back, const QImage& background)
{
    const multicam::WallGeometry& g = m_geometry;
    if (m_pictures.isEmpty() || !g.valid)
        return false;
    m_scrollCell.translate(-1, 0);
    Draw(back, background);
    // At this distance column 0 has just left the wall on the left. The test is for equality,
    // which works because the cell moves one pixel at a time.
    if (g.baseCell.left() - m_scrollCell.left() == g.cellWidth * (g.columns + 1)) {
        if (m_pictures.size() > Capacity()) {
            // Moving back one cell while the first index skips one column leaves the remaining
            // pictures where they were, so the wall runs on without a jump.
            m_scrollCell.translate(g.cellWidth, 0);
            m_firstIndex += g.rows;
            if (m_firstIndex >= m_pictures.size())
                m_firstIndex -= int(m_pictures.size());
        } else {
            m_scrollCell.translate(g.cellWidth * (g.columns + 1), 0);
        }
    }
    return true;
}
