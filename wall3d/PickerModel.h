#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <vector>

namespace vemo::wall {

// The picture picker's grid without its window: the pictures of a folder in 7 columns by 4
// rows of 64-pixel cells from the top-left corner, scrolled by whole rows, each picture
// selected or not. Plain class; GUI thread.
class PickerModel {
public:
    static constexpr int kColumns = 7;
    static constexpr int kRows = 4;
    static constexpr int kCellPx = 64;
    static constexpr int kPageRows = 4;

    enum class Scroll { LineUp, LineDown, PageUp, PageDown, ThumbTrack, Other };

    // Lists the folder (sorted by name): every file whose name holds ".png", ".PNG", ".bmp",
    // ".BMP", ".JPG" or ".jpg", as folder + "/" + name. Nothing for an empty folder text.
    void loadPictureList(const QString& folder);
    void setPictures(const QStringList& paths);

    int count() const { return int(m_paths.size()); }
    const QString& path(int index) const { return m_paths[size_t(index)]; }
    bool selected(int index) const { return m_selected[size_t(index)] != 0; }
    int topRow() const { return m_topRow; }
    // The largest top row: (pictures / 7) - 3, 0 when that is not above 0.
    int lastTopRow() const { return m_lastTopRow; }
    bool scrolls() const { return m_lastTopRow > 0; }

    // The picture shown in cell (column, row) at the current top row; -1 for none.
    int indexAt(int column, int row) const;
    // A press at a client point toggles the picture under it; false when it hits none.
    bool press(QPoint at);
    // The new top row for a scroll code starting from position p (ThumbTrack: the dragged
    // position, taken as it is); it becomes the top row.
    int scroll(Scroll code, int p, int dragged = 0);
    // The selected paths in list order.
    QStringList chosen() const;

private:
    std::vector<QString> m_paths;
    std::vector<int> m_selected;
    int m_topRow = 0;
    int m_lastTopRow = 0;
};

} // namespace vemo::wall
