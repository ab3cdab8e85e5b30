/*
 * Keeps a list of picture paths with a parallel list of 0/1 marks and maps clicks and scroll codes
 * onto them. A new list clears the marks and goes back to the top row. Indices, columns and rows
 * count from 0, and scrolling moves the cells over the list by whole rows.
 */
#include "PickerModel.h"

#include "Paths.h"

#include <algorithm>

namespace vemo::wall {

void PickerModel::loadPictureList(const QString& folder)
{
    QStringList paths;
    if (!folder.isEmpty()) {
        static const char* const kinds[] = {".png", ".PNG", ".bmp", ".BMP", ".JPG", ".jpg"};
        for (const QString& name : platform::listFolder(folder, platform::ListWhat::Files)) {
            if (std::any_of(std::begin(kinds), std::end(kinds), [&](const char* kind) {
                    return name.contains(QLatin1String(kind), Qt::CaseSensitive);
                }))
                paths << folder + QLatin1Char('/') + name;
        }
    }
    setPictures(paths);
}

void PickerModel::setPictures(const QStringList& paths)
{
    m_paths.assign(paths.begin(), paths.end());
    m_selected.assign(m_paths.size(), 0);
    m_topRow = 0;
    // 30 pictures give 30 / 7 - 3 = 1, so the last scroll position shows rows 1 to 4.
    m_lastTopRow = std::max(0, count() / kColumns - 3);
}

int PickerModel::indexAt(int column, int row) const
{
    if (column < 0 || row < 0 || column >= kColumns || row >= kRows)
        return -1;
    // Column 2, row 1 with top row 3 is 2 + 7 + 21 = 30; a cell past the last picture gives -1.
    const int index = column + row * kColumns + m_topRow * kColumns;
    return index < count() ? index : -1;
}

bool PickerModel::press(QPoint at)
{
    // Checked before dividing: -5 / 64 is 0 and would hit the first column or row.
    if (at.x() < 0 || at.y() < 0)
        return false;
    const int index = indexAt(at.x() / kCellPx, at.y() / kCellPx);
    if (index < 0)
        return false;
    m_selected[size_t(index)] ^= 1;
    return true;
}

int PickerModel::scroll(Scroll code, int p, int dragged)
{
    switch (code) {
    case Scroll::LineUp:
        m_topRow = std::max(0, p - 1);
        break;
    case Scroll::LineDown:
        m_topRow = std::min(m_lastTopRow, p + 1);
        break;
    case Scroll::PageUp:
        m_topRow = std::max(0, p - kPageRows);
        break;
    case Scroll::PageDown:
        m_topRow = std::min(m_lastTopRow, p + kPageRows);
        break;
    case Scroll::ThumbTrack:
        m_topRow = dragged;
        break;
    case Scroll::Other:
        break;
    }
    return m_topRow;
}

QStringList PickerModel::chosen() const
{
    QStringList paths;
    for (size_t i = 0; i < m_paths.size(); ++i)
        if (m_selected[i])
            paths << m_paths[i];
    return paths;
}

} // namespace vemo::wall
