#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// Halvex's brush: draws calligraphy strokes into a target picture over a background.
// GUI thread.
class CMyPen {
public:
    // The picture the pen draws into (not owned) and its size.
    void SetDibTarget(QImage* target, int width, int height);
    void SetPenType(int type) { m_penType = type; }
    int PenType() const { return m_penType; }
    void SetWidth(int width) { m_width = width; }
    int Width() const { return m_width; }
    // Returns the previous colour.
    QColor SetColor(const QColor& color);
    QColor Color() const { return m_color; }
    // The background the target shows under the strokes: a picture file (relative paths
    // below the suite folder), stretched over the target. False when it cannot be read.
    bool SetBkImage(const QString& path);
    void SetBkImage(const QImage& picture);
    const QImage& BkImage() const { return m_background; }
    // Puts the background (white without one) back into the target.
    void Clear();

private:
    QImage* m_target = nullptr;
    QSize m_size;
    QImage m_background;
    int m_penType = 0;
    int m_width = 1;
    QColor m_color = Qt::black;
};
