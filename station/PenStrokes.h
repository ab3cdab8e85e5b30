#pragma once

#include <QColor>
#include <QPoint>

#include <array>
#include <map>
#include <optional>

// One segment written on the frozen photo; the handwriting picture redraws them.
struct StrokeSegment {
    QPoint from;
    QPoint to;
    int penType = 0;
    QColor color;
    int width = 0;
    bool operator==(const StrokeSegment&) const = default;
};

namespace pens {

enum PenType { kPencil = 0, kHighlighter = 1, kBrush = 2 };

// The colour buttons and their colours.
struct ColourButton {
    int id;
    QColor color;
};
inline const std::array<ColourButton, 6> kColourButtons{{
    {1010, QColor(0, 0, 0)},
    {1011, QColor(23, 35, 155)},
    {1012, QColor(255, 0, 0)},
    {1014, QColor(171, 94, 16)},
    {1017, QColor(91, 162, 34)},
    {1018, QColor(96, 19, 173)},
}};

inline const QColor kHighlighterColor(233, 233, 22);
constexpr int kHighlighterWidth = 15;
constexpr int kBrushWidth = 3;
constexpr int kBrushExtra = 8;   // the brush draws this much wider than the slider says
constexpr int kPencilFactor = 3; // the pencil draws this many times wider

// The line width a pen kind draws for a slider width.
constexpr int DrawnWidth(int penType, int penWidth)
{
    return penType == kPencil  ? penWidth * kPencilFactor
           : penType == kBrush ? penWidth + kBrushExtra
                               : penWidth;
}

// A Windows colour value (red in the low byte) as stored in the settings file.
inline QColor FromColorRef(unsigned value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// The last point of each running stroke, per contact id (0 = mouse). A contact without one
// has no stroke running.
class ContactPoints {
public:
    std::optional<QPoint> Last(quint32 contact) const
    {
        const auto it = m_points.find(contact);
        return it == m_points.end() ? std::nullopt : std::optional<QPoint>(it->second);
    }
    bool Running(quint32 contact) const { return m_points.count(contact) != 0; }
    void Set(quint32 contact, QPoint pt) { m_points[contact] = pt; }
    void End(quint32 contact) { m_points.erase(contact); }
    void Clear() { m_points.clear(); }
    size_t Count() const { return m_points.size(); }

private:
    std::map<quint32, QPoint> m_points;
};

} // namespace pens
