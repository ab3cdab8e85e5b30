#include "PictureGuard.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <cstring>

namespace platform::picture {
namespace {

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

QString describe(const QImageReader& reader)
{
    return reader.fileName().isEmpty() ? QStringLiteral("picture") : reader.fileName();
}

// The bytes of a reader's source without letting its handler read them.
QString sourceProblem(QImageReader& reader)
{
    if (!reader.fileName().isEmpty()) {
        QFile file(reader.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return {}; // the reader will fail on its own
        const qint64 size = file.size();
        if (size < kPngSignature.size() || file.peek(8) != kPngSignature)
            return {};
        // Mapped, so a large file is walked without being read into memory.
        if (const uchar* data = file.map(0, size))
            return pngChunkProblem(data, size);
        const QByteArray bytes = file.readAll();
        return pngChunkProblem(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    }
    QIODevice* device = reader.device();
    if (!device || device->isSequential())
        return {};
    const QByteArray bytes = device->peek(device->size() - device->pos());
    if (!bytes.startsWith(kPngSignature))
        return {};
    return pngChunkProblem(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
}

} // namespace

void setDecodeLimits()
{
    QImageReader::setAllocationLimit(kAllocationLimitMb);
}

QString pngChunkProblem(const uchar* data, qint64 size)
{
    qint64 pos = kPngSignature.size();
    while (pos + 8 <= size) {
        const quint32 length = qFromBigEndian<quint32>(data + pos);
        // Length, type, data and CRC must all lie inside the file.
        if (length > 0x7FFFFFFFu || qint64(length) + 12 > size - pos)
            return QStringLiteral("PNG chunk at %1 claims %2 bytes, the file has %3")
                .arg(pos)
                .arg(length)
                .arg(size);
        if (memcmp(data + pos + 4, "IEND", 4) == 0)
            return {};
        pos += qint64(length) + 12;
    }
    return {};
}

bool admit(QImageReader& reader)
{
    if (const QString problem = sourceProblem(reader); !problem.isEmpty()) {
        qWarning("picture refused: %s: %s", qUtf8Printable(describe(reader)),
                 qUtf8Printable(problem));
        return false;
    }
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels) {
        qWarning("picture refused: %s: %dx%d pixels, more than %lld",
                 qUtf8Printable(describe(reader)), size.width(), size.height(), kMaxPixels);
        return false;
    }
    return true;
}

QImage read(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!admit(reader))
        return {};
    return reader.read();
}

} // namespace platform::picture
