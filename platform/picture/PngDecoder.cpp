/*
 * Turns PNG bytes held in memory into a 32-bit QImage through libpng. A small cursor feeds the
 * array to libpng, the pixel conversions are requested between reading the header and reading the
 * rows, and libpng then writes each row directly into the image's own scan lines. An error raised
 * by libpng jumps back to one recovery point in decodePng, which frees the structures and gives
 * back a null image.
 */
#include "PngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::picture {
namespace {

struct PngSource {
    const QByteArray* bytes;
    // Starts behind the eight signature bytes, in step with png_set_sig_bytes(png, 8) in
    // decodePng.
    qsizetype at = 8;
};

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > size_t(source->bytes->size() - source->at))
        png_error(png, "read past the end");
    std::memcpy(out, source->bytes->constData() + source->at, length);
    source->at += qsizetype(length);
}

// libpng requires that an error handler does not return, so this jumps to the setjmp in decodePng,
// also for the png_error raised in pngRead.
void pngFailed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarned(png_structp, png_const_charp) {}

} // namespace

QImage decodePng(const QByteArray& bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    PngSource source{&bytes};
    // Reached through a pointer set before the jump point, so its state is defined after a jump.
    struct Decoded {
        QImage image;
        std::vector<png_bytep> rows;
    };
    const auto decoded = std::make_unique<Decoded>();
    // setjmp yields 0 on the direct call and 1 after a jump from pngFailed, so this block serves a
    // failed info allocation as well as every later decoding error.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return {};
    }
    png_set_read_fn(png, &source, pngRead);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const bool alpha =
        (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png); // palettes to colour, low grey depths to 8 bits, tRNS to alpha
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if (!alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_bgr(png); // B, G, R, A in memory: one 0xAARRGGBB word
    else
        png_set_swap_alpha(png);
    png_set_interlace_handling(png);
    // Applies the conversions requested above to info; without it png_get_rowbytes would still
    // report the row size of the file.
    png_read_update_info(png, info);
    QImage& image = decoded->image;
    image = QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // libpng writes whole rows through bare pointers, so its row size must equal the scan line's:
    // 100 pixels need 400 bytes on both sides.
    if (image.isNull() || png_get_rowbytes(png, info) != size_t(image.bytesPerLine())) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    decoded->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        decoded->rows[y] = image.scanLine(int(y));
    png_read_image(png, decoded->rows.data());
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    int unit = 0;
    // With any other unit the two numbers give only the pixel's aspect ratio, so the image keeps
    // its default resolution.
    if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) && unit == PNG_RESOLUTION_METER) {
        image.setDotsPerMeterX(int(xPerMetre));
        image.setDotsPerMeterY(int(yPerMetre));
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

} // namespace platform::picture
