#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The writing wall's pages below the start folder: "3Dtemplate" (the pages shown and written
// on), "3Dtemplatebk" (the blank pages, any spelling of the name) and "3Dtemplatebk_bak" (the
// blank pages as they were before their first resizing). Plain functions; GUI thread.
namespace vemo::wall {

inline const QString kPageFolder = QStringLiteral("3Dtemplate");
inline const QString kBlankFolder = QStringLiteral("3Dtemplatebk");
inline const QString kBlankBackupFolder = QStringLiteral("3Dtemplatebk_bak");
inline const QString kWorkCopyFolder = QStringLiteral("3DtemplateTemp");

// Makes the page folder from the blank pages when it is absent or empty: every blank page
// whose picture size is not `photo` is resized to it (from its original, kept once in the
// backup folder), then the blank pages are copied to the page folder. Pages that already
// exist stay untouched. Always 0.
int normalizeTemplateBackgrounds(const QString& startFolder, QSize photo);

// The Qt image format that writes a file of this name: "bmp", "jpg", "png" or "gif" anywhere
// in the lower-cased name, tested in that order, picks the MIME type; false when no test
// matches or Qt has no writer for the type (it has none for GIF).
bool getEncoderByExtension(const QString& fileName, QByteArray* format);
// The index of a MIME type among Qt's image writers and the format that writes it; -1 when
// none writes it.
int findEncoderForMime(const QString& mime, QByteArray* format);

// Encodes the picture in the format `path`'s name selects and writes it as the whole file
// (platform::writeWholeFile). False, with `path` unchanged and the reason in `reason` when
// given (else a write failure is logged), when no encoder matches or the file cannot be
// written.
bool writePicture(const QImage& picture, const QString& path, QString* reason = nullptr);

} // namespace vemo::wall
