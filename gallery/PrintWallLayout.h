#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <vector>

// The print wall's grid: where the thumbnails go and which list entry each slot of a page
// shows. Plain values, no widgets; any thread.
//
// Rectangles here are (left, top, right, bottom) with right and bottom exclusive, kept as
// QRect built from a position and a size.
class PrintWallLayout {
public:
    static constexpr int kTopBarPx = 100;

    struct Settings {
        int left = 0, top = 0, right = 0, bottom = 0; // [Dunmere] grid, client coordinates
        int columns = 0, rows = 0;                    // col_num, row_num
        int columnSpace = 0, rowSpace = 0;            // col_space, row_space
    };

    PrintWallLayout() = default;
    PrintWallLayout(const Settings& settings, QSize client);

    // The grid rectangle: the configured one, or (0, 100, W, H) when it leaves the window,
    // reaches into the top bar or is empty.
    static QRect GridRect(const Settings& settings, QSize client);

    int Columns() const { return m_columns; }
    int Rows() const { return m_rows; }
    int PageSize() const { return m_columns * m_rows; }
    QRect Grid() const { return m_grid; }
    QRect FirstCell() const { return m_firstCell; }

    // ComputeCellScale: margins that fit a picture of `first` at its own proportions into the
    // first cell inset by the column and row spaces. An empty size (unreadable picture) makes
    // the thumbnails fill the inset box.
    void ComputeCellScale(QSize first);
    QPoint Margins() const { return m_margins; }
    float Scale() const { return m_scale; }
    // Every thumbnail's size: the first cell less the margins on each side (never negative).
    QSize ThumbnailSize() const;
    // Where slot `pos` of a page draws its thumbnail.
    QRect SlotRect(int pos) const;

private:
    int m_columns = 1;
    int m_rows = 1;
    int m_columnSpace = 0;
    int m_rowSpace = 0;
    QRect m_grid;
    QRect m_firstCell;
    QPoint m_margins;
    float m_scale = 0.0f;
};

// The thumbnail ring and the page starts. Every thumbnail made counts one picture (N); a
// page start is a multiple of P. Any thread, one at a time.
class PrintWallPaging {
public:
    explicit PrintWallPaging(int pageSize = 1);

    int PageSize() const { return m_pageSize; }
    // AddThumbnail's ring step.
    void Count();
    int Counted() const { return m_counted; }
    // r = N mod P.
    int Remainder() const { return m_counted % m_pageSize; }
    // P × floor(N / P): the largest page start the next button reaches.
    int LastPageStart() const { return m_counted / m_pageSize * m_pageSize; }

    int Next(int pageStart) const;
    int Previous(int pageStart) const;

    // The list indexes a page shows, in slot order, for a list of `listSize` entries.
    std::vector<int> PageEntries(int pageStart, int listSize) const;

private:
    int m_pageSize;
    int m_counted = 0;
};
