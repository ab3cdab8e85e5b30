#include "SafeWrite.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

bool writeAll(QFileDevice& file, QByteArrayView bytes, QString& reason)
{
    Q_ASSERT(file.openMode() & QIODevice::Unbuffered);
    // A write the disk takes only in part sets no error: the system tells its reason to the
    // next write, so write on until all is written or one fails.
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = file.write(bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    if (written == bytes.size() && file.error() == QFileDevice::NoError)
        return true;
    reason = file.error() != QFileDevice::NoError
                 ? file.errorString()
                 : QStringLiteral("the disk took only part of the data");
    return false;
}

bool openUnbuffered(QTemporaryFile& file, QString& reason)
{
    // QTemporaryFile hides open(flags); through QFile it still makes a new temporary file.
    if (static_cast<QFile&>(file).open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return true;
    reason = file.errorString();
    return false;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes,
                    QFileDevice::Permissions permissions, QString* reason)
{
    QSaveFile out(path);
    // The caller that asks for the reason logs it itself.
    const auto report = [&](const QString& why) {
        if (reason)
            *reason = why;
        else
            qWarning("cannot write %s: %s", qUtf8Printable(path), qUtf8Printable(why));
    };
    // Unbuffered: QSaveFile's commit() does not see a failed flush at all.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        report(out.errorString());
        return false;
    }
    if (permissions)
        out.setPermissions(permissions);
    QString why;
    if (!writeAll(out, bytes, why)) {
        report(why);
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        report(out.error() != QFileDevice::NoError
                   ? out.errorString()
                   : QStringLiteral("the file could not be put in place"));
        return false;
    }
    return true;
}

bool writeScratchFile(const QString& path, const QByteArray& bytes, QString* reason)
{
    const QFileInfo target(path);
    QTemporaryFile out(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                       QStringLiteral(".XXXXXX"));
    QString error;
    if (openUnbuffered(out, error) && writeAll(out, bytes, error)) {
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // rename() replaces the old file in one step (Qt's own rename would refuse).
        if (std::rename(QFile::encodeName(out.fileName()).constData(),
                        QFile::encodeName(target.absoluteFilePath()).constData()) == 0) {
            out.setAutoRemove(false);
            return true;
        }
        error = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (reason)
        *reason = error;
    else
        qWarning("cannot write %s: %s", qUtf8Printable(path), qUtf8Printable(error));
    return false;
}

} // namespace platform
