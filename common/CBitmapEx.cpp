/*
 * Keeps one picture as an opaque 32-bit image and draws it, captures it from a widget, and reads
 * and writes it as a file. Pictures from files pass through setImage, which drops alpha, so the
 * drawing and saving code can read plain colour values. Draw and DrawAt remember the rectangle
 * they used, and HitTest answers from that memory, so it is only meaningful after one of them has
 * drawn. Saving builds the complete BMP in memory and hands it over in one piece, while BMP
 * loading checks the headers against the file's length before decoding.
 */
#include "CBitmapEx.h"

#include "MessageBox.h"
#include "PictureGuard.h"
#include "SafeWrite.h"
#include "Seams.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <array>
#include <cstdint>
#include <limits>

namespace {

constexpr int kFileHeaderBytes = 14;
constexpr int kInfoHeaderBytes = 40;

// A null or inactive painter turns the drawing calls into no-ops, and the remembered rectangle
// then stays as it was.
bool isTarget(const QPainter* dc)
{
    return dc != nullptr && dc->isActive();
}

// White stands for "no key colour" in the drawing methods, so white itself can never be cut out.
// The mask ignores the alpha of the colour.
bool isWhite(const QColor& color)
{
    return (color.rgb() & RGB_MASK) == RGB_MASK;
}

// ---- BMP writing ----

void putLe16(QByteArray& out, std::uint32_t value)
{
    // Low byte first, whatever the byte order of the machine: 0x1234 is written as 34 12.
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void putLe32(QByteArray& out, std::uint32_t value)
{
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}

// The sixteen colours of a 4-bit display, in their usual order.
constexpr std::array<QRgb, 16> kSixteenColours = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The order of the entries has to agree with paletteIndex, which computes positions in this table.
// In the 8-bit palette entry 224 is 7 in the red bits and 0 elsewhere, so it is pure red. Depths
// above 8 get an empty palette.
QList<QRgb> paletteFor(int bits)
{
    QList<QRgb> palette;
    if (bits == 1) {
        palette = {0x000000, 0xFFFFFF};
    } else if (bits == 4) {
        palette = QList<QRgb>(kSixteenColours.begin(), kSixteenColours.end());
    } else if (bits == 8) {
        // Three bits of red, three of green, two of blue.
        for (int i = 0; i < 256; ++i)
            palette << qRgb(((i >> 5) & 7) * 255 / 7, ((i >> 2) & 7) * 255 / 7, (i & 3) * 255 / 3);
    }
    return palette;
}

// One bit splits at a weighted brightness of 128. Eight bits rounds each channel to its few
// levels: red 128 gives (896 + 127) / 255 = 4, stored as 4 << 5. Any other depth searches the
// sixteen colours.
int paletteIndex(int bits, QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    if (bits == 1)
        return (r * 299 + g * 587 + b * 114) / 1000 >= 128 ? 1 : 0;
    if (bits == 8)
        return ((r * 7 + 127) / 255) << 5 | ((g * 7 + 127) / 255) << 2 | ((b * 3 + 127) / 255);
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < int(kSixteenColours.size()); ++i) {
        const QRgb c = kSixteenColours[i];
        const int dr = r - qRed(c), dg = g - qGreen(c), db = b - qBlue(c);
        const int distance = dr * dr + dg * dg + db * db;
        // Nearest by squared distance, and on a tie the lower index stays. For (200, 0, 0) dark
        // red is 72² = 5184 away and bright red 55² = 3025, so index 9 wins.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Rows bottom-up, each padded to four bytes.
void appendRows(QByteArray& out, const QImage& image, int bits, qint64 rowBytes)
{
    // The rows are read as QRgb, so the image must already be in a 32-bit format; SaveBitmap
    // converts it before the call.
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // The zero fill matters three times: it is the row padding, the fourth byte of a 32-bit
        // pixel, and the clean start that the OR below needs.
        QByteArray row(rowBytes, '\0');
        auto* dst = reinterpret_cast<std::uint8_t*>(row.data());
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (bits >= 24) {
                std::uint8_t* px = dst + qsizetype(x) * (bits / 8);
                px[0] = std::uint8_t(qBlue(p));
                px[1] = std::uint8_t(qGreen(p));
                px[2] = std::uint8_t(qRed(p));
            } else {
                const int index = paletteIndex(bits, p);
                const int bitPos = x * bits;
                // The leftmost pixel takes the highest bits. At 4 bits pixel 0 is shifted by 4 and
                // pixel 1 by 0; at 1 bit pixel 10 goes into byte 1, shifted by 5.
                dst[bitPos / 8] |= std::uint8_t(index << (8 - bits - bitPos % 8));
            }
        }
        out.append(row);
    }
}

// ---- BMP reading ----

quint32 le16(const QByteArray& b, qsizetype at)
{
    // The casts to unsigned keep bytes from 0x80 up from being sign-extended. There is no range
    // check here, so callers must know that the bytes exist.
    return quint32(std::uint8_t(b[at])) | quint32(std::uint8_t(b[at + 1])) << 8;
}

quint32 le32(const QByteArray& b, qsizetype at)
{
    return le16(b, at) | le16(b, at + 2) << 16;
}

// A file whose headers promise a palette or pixels beyond its end is refused before any
// decoder sees it.
bool bmpFitsFile(const QByteArray& bytes)
{
    const qint64 size = bytes.size();
    // Eighteen bytes are the least that allow the header size at offset 14 to be read.
    if (size < kFileHeaderBytes + 4)
        return false;
    // Held in 64 bits so that the sums below cannot wrap on large 32-bit values from the file.
    const qint64 pixelOffset = le32(bytes, 10);
    const qint64 headerBytes = le32(bytes, 14);
    const bool core = headerBytes == 12;
    if (!core && headerBytes != 40 && headerBytes != 52 && headerBytes != 56 &&
        headerBytes != 108 && headerBytes != 124)
        return false;
    // Once this holds, the fixed-offset reads below stay inside the data: the last one ends at
    // byte 50, and a long header reaches at least byte 54.
    if (kFileHeaderBytes + headerBytes > size)
        return false;

    qint64 width = 0, height = 0;
    quint32 planes = 0, bits = 0, compression = 0, imageBytes = 0, coloursUsed = 0;
    if (core) {
        width = le16(bytes, 18);
        height = le16(bytes, 20);
        planes = le16(bytes, 22);
        bits = le16(bytes, 24);
    } else {
        // Read as signed: a negative height marks rows stored top-down, while a negative width is
        // refused below.
        width = qint32(le32(bytes, 18));
        height = qint32(le32(bytes, 22));
        planes = le16(bytes, 26);
        bits = le16(bytes, 28);
        compression = le32(bytes, 30);
        imageBytes = le32(bytes, 34);
        coloursUsed = le32(bytes, 46);
    }
    if (planes != 1 || width <= 0 || height == 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    if (core && (bits == 16 || bits == 32))
        return false;
    const bool rle = compression == 1 || compression == 2;
    // Ties each compression to its depths: 1 (RLE8) to 8 bits, 2 (RLE4) to 4, and 3 (colour masks)
    // to 16 or 32.
    if ((compression == 1 && bits != 8) || (compression == 2 && bits != 4) ||
        (compression == 3 && bits != 16 && bits != 32) || compression > 3)
        return false;
    if (rle && height < 0)
        return false;

    qint64 tableStart = kFileHeaderBytes + headerBytes;
    if (compression == 3 && headerBytes == 40)
        tableStart += 12; // the three colour masks follow the short header
    // Up to 8 bits a count of zero means a full palette. A 4-bit file with a 40-byte header then
    // has 16 entries of 4 bytes, so its pixels may start at 14 + 40 + 64 = 118 at the earliest.
    // Above 8 bits a stated count still takes up room.
    qint64 entries = coloursUsed;
    if (bits <= 8) {
        if (coloursUsed > (1u << bits))
            return false;
        if (coloursUsed == 0)
            entries = qint64(1) << bits;
    }
    const qint64 tableEnd = tableStart + entries * (core ? 3 : 4);
    if (tableEnd > size || pixelOffset < tableEnd || pixelOffset >= size)
        return false;

    const qint64 available = size - pixelOffset;
    // Run-length rows have no fixed size, so only the stated byte count can be compared with what
    // is left; a count of zero passes.
    if (rle)
        return imageBytes <= available;
    // Rounds a row up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, which makes 32
    // bytes.
    const qint64 rowBytes = (qint64(bits) * width + 31) / 32 * 4;
    const qint64 rows = height < 0 ? -height : height;
    // Divides instead of multiplying, so huge dimensions cannot overflow. The width is above zero
    // here, so rowBytes is at least 4.
    return rowBytes <= available && rows <= available / rowBytes;
}

} // namespace

// A null picture, or a failed allocation for one with alpha, leaves the object empty. Otherwise
// the result is Format_RGB32, which the pixel loops here rely on.
void CBitmapEx::setImage(const QImage& picture)
{
    if (picture.isNull()) {
        m_image = QImage();
        return;
    }
    if (!picture.hasAlphaChannel()) {
        m_image = picture.convertToFormat(QImage::Format_RGB32);
        return;
    }
    // Format_ARGB32 holds colour values as they are; a blit drops alpha, not colour.
    const QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
    QImage opaque(straight.size(), QImage::Format_RGB32);
    if (opaque.isNull()) {
        m_image = QImage();
        return;
    }
    for (int y = 0; y < straight.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(opaque.scanLine(y));
        for (int x = 0; x < straight.width(); ++x)
            dst[x] = src[x] | 0xFF000000u;
    }
    m_image = opaque;
}

void CBitmapEx::Draw(QPainter* dc, QRect rect, QColor keyColor)
{
    if (!isTarget(dc) || m_image.isNull())
        return;
    // Recorded before the key is looked at, so a keyed draw can be hit-tested too.
    m_lastDrawRect = rect;
    if (!isWhite(keyColor)) {
        DrawTransparent(dc, rect, keyColor);
        return;
    }
    dc->drawImage(rect, m_image, m_image.rect());
}

// Called directly, this draws nothing for a white key and does not update the rectangle used by
// HitTest.
void CBitmapEx::DrawTransparent(QPainter* dc, QRect rect, QColor keyColor) const
{
    if (!isTarget(dc) || m_image.isNull() || isWhite(keyColor))
        return;
    // The key is cut out of a copy: the held picture stays as it is whatever the key.
    const QRgb key = keyColor.rgb() & RGB_MASK;
    QImage keyed(m_image.size(), QImage::Format_ARGB32_Premultiplied);
    if (keyed.isNull())
        return;
    for (int y = 0; y < m_image.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(m_image.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < m_image.width(); ++x) {
            const QRgb colour = src[x] & RGB_MASK;
            // Only an exact match is cut out; a colour one step away stays opaque. Zero and fully
            // opaque values are the same in premultiplied form, so no scaling of the channels is
            // needed.
            dst[x] = colour == key ? 0u : (colour | 0xFF000000u);
        }
    }
    dc->drawImage(rect, keyed, keyed.rect());
}

void CBitmapEx::DrawAt(int x, QPainter* dc)
{
    if (!isTarget(dc) || m_image.isNull())
        return;
    m_lastDrawRect = QRect(x, kDrawAtTopPx, m_image.width(), m_image.height());
    dc->drawImage(QPoint(x, kDrawAtTopPx), m_image);
}

bool CBitmapEx::HitTest(QPoint point) const
{
    const QRect& r = m_lastDrawRect;
    // The right and bottom edges are outside: x = 10 with width 5 hits 10 to 14. A rectangle
    // without width or height is never hit.
    return point.x() >= r.x() && point.x() < r.x() + r.width() && point.y() >= r.y() &&
           point.y() < r.y() + r.height();
}

// An empty source leaves the destination's picture in place. The copy has its own pixels, and the
// last drawn rectangle is not carried over.
void CBitmapEx::CopyTo(CBitmapEx* destination) const
{
    // A copy onto itself would otherwise drop the picture before copying it.
    if (m_image.isNull() || destination == nullptr || destination == this)
        return;
    destination->m_image = m_image.copy();
}

int CBitmapEx::GetHeight() const
{
    return m_image.height();
}

bool CBitmapEx::CaptureScreen(QRect rect, QWidget* window)
{
    const float scale = window ? float(window->devicePixelRatioF()) : 1.0f;
    return CaptureScreen(rect, window, scale, scale);
}

// The old picture goes first, so a false result leaves the object empty. The negated comparisons
// also refuse NaN. Parts of the rectangle outside the window stay black.
bool CBitmapEx::CaptureScreen(QRect rect, QWidget* window, float horizontalScale,
                              float verticalScale)
{
    m_image = QImage();
    if (rect.isEmpty() || window == nullptr || !(horizontalScale > 0) || !(verticalScale > 0))
        return false;
    QImage picture(rect.size(), QImage::Format_RGB32);
    if (picture.isNull())
        return false;
    picture.fill(Qt::black);

    if (horizontalScale == 1.0f && verticalScale == 1.0f) {
        const QRect source = rect & window->rect();
        // The offset keeps the visible part in its place: for a rectangle starting at x = -10 the
        // window's left edge lands at x = 10 of the picture. Without any overlap the result is a
        // black picture and still true.
        if (!source.isEmpty())
            window->render(&picture, source.topLeft() - rect.topLeft(), QRegion(source));
        m_image = picture;
        return true;
    }

    // What the display shows: the window at the scale factors.
    const QRect scaled(
        int(float(rect.left()) * horizontalScale), int(float(rect.top()) * verticalScale),
        int(float(rect.width()) * horizontalScale), int(float(rect.height()) * verticalScale));
    // The scaled values are truncated, so one pixel at a factor of 0.5 becomes 0 and the picture
    // stays black.
    if (!scaled.isEmpty()) {
        QImage source(scaled.size(), QImage::Format_RGB32);
        if (source.isNull())
            return false;
        source.fill(Qt::black);
        {
            // The inner block ends the painter before the image it draws on is read.
            QPainter painter(&source);
            // Points are scaled first and shifted second, although the calls stand the other way
            // round. At a factor of 1.5 a left edge of 10 goes to 15 and then to 0.
            painter.translate(-scaled.topLeft());
            painter.scale(horizontalScale, verticalScale);
            window->render(&painter, QPoint(), QRegion(window->rect()));
        }
        // Brought back to the requested size, so the factors affect the detail but not the
        // dimensions.
        picture = source.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
        if (picture.isNull())
            return false;
    }
    m_image = picture;
    return true;
}

bool CBitmapEx::SaveBitmap(QString path) const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return SaveBitmap(path, screen ? screen->depth() : 32);
}

// The display depth is rounded up to one the writer supports, so 16 is saved as 24. Above 32 a
// message is shown and nothing is written.
bool CBitmapEx::SaveBitmap(QString path, int displayBitsPerPixel) const
{
    if (m_image.isNull())
        return false;
    int bits = 0;
    if (displayBitsPerPixel <= 1)
        bits = 1;
    else if (displayBitsPerPixel <= 4)
        bits = 4;
    else if (displayBitsPerPixel <= 8)
        bits = 8;
    else if (displayBitsPerPixel <= 24)
        bits = 24;
    else if (displayBitsPerPixel <= 32)
        bits = 32;
    else {
        platform::MsgBox box;
        box.caption = QGuiApplication::applicationDisplayName();
        box.text = QStringLiteral("unKnown");
        platform::messageBox(box);
        return false;
    }

    const QList<QRgb> palette = paletteFor(bits);
    const qint64 paletteBytes = qint64(palette.size()) * 4;
    const qint64 rowBytes = (qint64(bits) * m_image.width() + 31) / 32 * 4;
    const qint64 imageBytes = rowBytes * m_image.height();
    const qint64 fileBytes = kFileHeaderBytes + kInfoHeaderBytes + paletteBytes + imageBytes;
    if (fileBytes > std::numeric_limits<std::uint32_t>::max())
        return false; // the header's size fields are 32-bit

    QByteArray out;
    out.reserve(fileBytes);
    out.append("BM");
    putLe32(out, std::uint32_t(fileBytes));
    putLe16(out, 0);
    putLe16(out, 0);
    // Offset of the pixels: 54 without a palette, 118 with sixteen colours.
    putLe32(out, std::uint32_t(kFileHeaderBytes + kInfoHeaderBytes + paletteBytes));

    putLe32(out, kInfoHeaderBytes);
    putLe32(out, std::uint32_t(m_image.width()));
    // A positive height declares bottom-up rows, which is the order appendRows writes.
    putLe32(out, std::uint32_t(m_image.height()));
    putLe16(out, 1);
    putLe16(out, std::uint32_t(bits));
    putLe32(out, 0); // BI_RGB
    putLe32(out, std::uint32_t(imageBytes));
    // Resolution in both directions, then the colours used and the important ones; zero used
    // colours means the full palette for the depth.
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 0);

    for (const QRgb c : palette) {
        out.append(char(qBlue(c)));
        out.append(char(qGreen(c)));
        out.append(char(qRed(c)));
        out.append('\0');
    }
    appendRows(out, m_image.convertToFormat(QImage::Format_RGB32), bits, rowBytes);

    return platform::writeWholeFile(path, out);
}

bool CBitmapEx::LoadFromFile(QString path)
{
    m_image = QImage();
    platform::picture::Reader reader(path);
    if (!reader.admit())
        return false;
    QImage picture = reader.read();
    if (picture.isNull())
        return false;
    if (picture.hasAlphaChannel()) {
        // PremultiplyAlpha ignores every other format, so the conversion must come first. setImage
        // then drops the alpha, which leaves transparent areas darkened towards black.
        picture = picture.convertToFormat(QImage::Format_ARGB32);
        PremultiplyAlpha(picture);
    }
    setImage(picture);
    return !m_image.isNull();
}

// Returns false only for a wrong extension or a file that cannot be opened. True does not mean
// that there is a picture: content refused by the checks leaves the object empty. The extension
// may be in any case.
bool CBitmapEx::LoadBmpFile(QString path)
{
    m_image = QImage();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 1 || path.mid(dot + 1).toUpper() != QLatin1String("BMP"))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = file.size();
    const QByteArray bytes = file.readAll();
    // The length comparison refuses a file that was not read completely.
    if (bytes.size() == length && bytes.startsWith("BM") && bmpFitsFile(bytes)) {
        const QImage picture = QImage::fromData(bytes, "BMP");
        setImage(picture);
    }
    return true;
}

void CBitmapEx::PremultiplyAlpha(QImage& image)
{
    if (image.format() != QImage::Format_ARGB32)
        return;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            // Integer division rounds down: red 200 at alpha 128 becomes 25600 / 255 = 100.
            // Running it twice on the same image would darken it twice.
            line[x] = qRgba(qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255, a);
        }
    }
}
