/*
 * Picks the format check by a file's leading bytes, not its name, and refuses whatever matches
 * none of the four signatures.
 */
#include "FormatCheck.h"

#include <cstring>

namespace platform::picture {

QString tooManyPixels(quint64 width, quint64 height)
{
    return QStringLiteral("%1x%2 pixels, more than %3").arg(width).arg(height).arg(kMaxPixels);
}

FormatCheck inspect(const uchar* data, qint64 size)
{
    const auto startsWith = [&](const char* magic, int n) {
        // The size is compared first, so a file shorter than a signature is never read past its
        // end.
        return size >= n && std::memcmp(data, magic, size_t(n)) == 0;
    };
    if (startsWith(kPngSignature.constData(), 8))
        return inspectPng(data, size);
    if (startsWith("\xFF\xD8\xFF", 3))
        return inspectJpeg(data, size);
    if (startsWith("BM", 2))
        return inspectBmp(data, size);
    if (startsWith("GIF87a", 6) || startsWith("GIF89a", 6))
        return inspectGif(data, size);
    FormatCheck result;
    result.problem = QStringLiteral("not a PNG, JPEG, BMP or GIF picture");
    return result;
}

} // namespace platform::picture
