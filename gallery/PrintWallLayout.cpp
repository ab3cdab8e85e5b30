/*
 * Divides a window area into equal cells, centres one thumbnail size in them and works out which
 * list entries a page shows. The constructor fixes the grid and the first cell. ComputeCellScale
 * then derives the margins from one picture, and ThumbnailSize and SlotRect read them, so until it
 * has run the thumbnails fill whole cells. Paging is separate arithmetic on a running count and a
 * page size.
 */
#include "PrintWallLayout.h"

#include <algorithm>

PrintWallLayout::PrintWallLayout(const Settings& settings, QSize client)
    : m_columns(std::max(1, settings.columns)), m_rows(std::max(1, settings.rows)),
      m_columnSpace(settings.columnSpace), m_rowSpace(settings.rowSpace),
      m_grid(GridRect(settings, client))
{
    // A missing col_num/row_num reads 0: one column or row keeps the cells finite.
    const int cellWidth = m_grid.width() / m_columns;
    // Integer division leaves spare pixels unused at the right and bottom: 1000 pixels over 3
    // columns give cells of 333.
    const int cellHeight = m_grid.height() / m_rows;
    m_firstCell = QRect(m_grid.left(), m_grid.top(), cellWidth, cellHeight);
}

QRect PrintWallLayout::GridRect(const Settings& s, QSize client)
{
    const int w = client.width();
    const int h = client.height();
    // An inverted or empty rectangle would give cells of negative size: fall back as well.
    if (s.left < 0 || s.top < kTopBarPx || s.right > w || s.bottom > h || s.right <= s.left ||
        s.bottom <= s.top)
        return QRect(0, kTopBarPx, std::max(0, w), std::max(0, h - kTopBarPx));
    return QRect(s.left, s.top, s.right - s.left, s.bottom - s.top);
}

void PrintWallLayout::ComputeCellScale(QSize first)
{
    const int cellWidth = m_firstCell.width();
    const int cellHeight = m_firstCell.height();
    if (first.width() <= 0 || first.height() <= 0) {
        // Nothing to take proportions from: the thumbnails fill the inset box.
        m_scale = 0.0f;
        m_margins = QPoint(m_columnSpace, m_rowSpace);
        return;
    }
    const int boxWidth = cellWidth - 2 * m_columnSpace;
    const int boxHeight = cellHeight - 2 * m_rowSpace;
    // A percentage; the tighter direction wins. A 600 x 400 picture in a 300 x 200 cell with
    // spaces of 10 gets min(46.7, 45) = 45, so it takes 270 x 180 and the margins become (15, 10).
    m_scale = float(std::min(boxWidth * 100.0 / first.width(), boxHeight * 100.0 / first.height()));
    m_margins = QPoint(int(cellWidth - first.width() * m_scale / 100) / 2,
                       int(cellHeight - first.height() * m_scale / 100) / 2);
}

QSize PrintWallLayout::ThumbnailSize() const
{
    return QSize(std::max(0, m_firstCell.width() - 2 * m_margins.x()),
                 std::max(0, m_firstCell.height() - 2 * m_margins.y()));
}

QRect PrintWallLayout::SlotRect(int pos) const
{
    const int row = pos / m_columns;
    const int column = pos % m_columns;
    return QRect(QPoint(m_firstCell.left() + column * m_firstCell.width() + m_margins.x(),
                        m_firstCell.top() + row * m_firstCell.height() + m_margins.y()),
                 ThumbnailSize());
}

PrintWallPaging::PrintWallPaging(int pageSize) : m_pageSize(std::max(1, pageSize)) {}

void PrintWallPaging::Count()
{
    ++m_counted;
}

int PrintWallPaging::Next(int pageStart) const
{
    return std::min(pageStart + m_pageSize, LastPageStart());
}

int PrintWallPaging::Previous(int pageStart) const
{
    return std::max(pageStart - m_pageSize, 0);
}

std::vector<int> PrintWallPaging::PageEntries(int pageStart, int listSize) const
{
    std::vector<int> entries;
    const int r = Remainder();
    for (int pos = 0; pos < m_pageSize && pos < listSize; ++pos) {
        int idx = pageStart + pos;
        // Past the first page, slots from the remainder on step back one page, which fills a
        // partly filled last page. With 10 counted and 4 per page the remainder is 2: page start 8
        // shows 8, 9, 6, 7 and page start 4 shows 4, 5, 2, 3.
        if (pos >= r && pageStart >= m_pageSize)
            idx -= m_pageSize;
        if (idx < 0 || idx >= listSize)
            break;
        entries.push_back(idx);
    }
    return entries;
}
