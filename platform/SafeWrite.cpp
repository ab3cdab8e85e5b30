#include "SafeWrite.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

bool writeWholeFile(const QString& path, const QByteArray& bytes,
                    QFileDevice::Permissions permissions, QString* reason)
{
    QSaveFile out(path);
    // The caller that asks for the reason logs it itself.
    const auto report = [&](const char* otherwise) {
        const QString why = out.error() != QFileDevice::NoError ? out.errorString()
                                                                : QString::fromLatin1(otherwise);
        if (reason)
            *reason = why;
        else
            qWarning("cannot write %s: %s", qUtf8Printable(path), qUtf8Printable(why));
    };
    const auto fail = [&](const char* otherwise) {
        report(otherwise);
        out.cancelWriting();
        return false;
    };
    // Unbuffered: a buffered write that the disk takes only in part is flushed with no reason
    // ("Unknown error"), and QSaveFile's commit() does not see a failed flush at all.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail("cannot open");
    if (permissions)
        out.setPermissions(permissions);
    // A write the disk takes only in part sets no error: the system tells its reason (no
    // space left on device) to the next write, so write on until all is written or one fails.
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 n = out.write(bytes.constData() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += n;
    }
    if (written != bytes.size() || out.error() != QFileDevice::NoError)
        return fail("the disk took only part of the data");
    if (!out.commit()) {
        report("the file could not be put in place");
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
    if (!out.open())
        error = out.errorString();
    else if (out.write(bytes) != bytes.size() || !out.flush() ||
             out.error() != QFileDevice::NoError)
        error = out.errorString();
    else {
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
