#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

// One picture, as the station and the display programs use it: stretched drawing that
// remembers where it drew (for HitTest), drawing with one colour keyed out, copies, captures
// of our own windows, a BMP writer at the display's depth and two loaders. The picture is kept
// opaque (Format_RGB32) like a screen bitmap; a null image means "no bitmap". The object owns
// its picture and is not copyable (CopyTo makes a copy). CaptureScreen and SaveBitmap(path)
// run on the GUI thread; everything else on one thread at a time.
class CBitmapEx {
public:
    static constexpr int kDrawAtTopPx = 20;

    CBitmapEx() = default;
    CBitmapEx(const CBitmapEx&) = delete;
    CBitmapEx& operator=(const CBitmapEx&) = delete;
    CBitmapEx(CBitmapEx&&) = default;
    CBitmapEx& operator=(CBitmapEx&&) = default;

    // The picture held (null when none). Paint into image() with a QPainter to change it.
    const QImage& image() const { return m_image; }
    QImage& image() { return m_image; }
    // Takes a picture; colour values are kept and alpha dropped, as in a blit to the screen.
    void setImage(const QImage& picture);

    // Stretches the whole picture into rect (right and bottom exclusive: x + width, y + height)
    // with the painter's own render hints. Any key colour other than white goes through
    // DrawTransparent. With no active painter or no picture nothing happens and the last draw
    // rectangle stays.
    void Draw(QPainter* dc, QRect rect, QColor keyColor = QColor(Qt::white));
    // Stretched draw with every pixel of the key colour left out; nothing for a white key.
    void DrawTransparent(QPainter* dc, QRect rect, QColor keyColor) const;
    // Unscaled draw with the top-left corner at (x, 20).
    void DrawAt(int x, QPainter* dc);
    // The point lies in the last draw rectangle: left and top inclusive, right and bottom not.
    bool HitTest(QPoint point) const;
    // The destination gets its own copy of the picture; nothing when this object has none.
    void CopyTo(CBitmapEx* destination) const;
    int GetHeight() const;

    // Takes rect (in window's own coordinates) of one of our windows with its child widgets,
    // at the window's device pixel ratio. The held picture is dropped first; false for an empty
    // rectangle, no window or a picture too large to allocate. Parts outside the window are
    // black.
    bool CaptureScreen(QRect rect, QWidget* window);
    // The same with explicit physical-to-logical factors: with both exactly 1 the rectangle is
    // copied; otherwise the truncated scaled source rectangle is smoothly scaled into a
    // picture of rect's size.
    bool CaptureScreen(QRect rect, QWidget* window, float horizontalScale, float verticalScale);

    // Writes an uncompressed bottom-up BMP at the primary screen's depth (1, 4, 8, 24 or 32
    // bits; 16 is written as 24). False with no picture or when the file cannot be written; a
    // depth above 32 shows "unKnown" and writes nothing. The file appears complete or not at all.
    bool SaveBitmap(QString path) const;
    bool SaveBitmap(QString path, int displayBitsPerPixel) const;

    // Any picture format Qt decodes; a picture with alpha is premultiplied first, so its
    // transparent parts turn black. False (and no picture) when nothing could be decoded.
    bool LoadFromFile(QString path);
    // A .bmp file (extension compared without case). False when the extension is not BMP or
    // the file cannot be opened; otherwise true, with no picture when the file is not a BMP
    // whose headers, palette and pixels lie inside the file.
    bool LoadBmpFile(QString path);

    // For a Format_ARGB32 image: blue, green and red become value * alpha / 255, truncated;
    // alpha stays. Other formats are left alone.
    static void PremultiplyAlpha(QImage& image);

private:
    QImage m_image;
    QRect m_lastDrawRect;
};
