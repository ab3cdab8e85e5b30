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
    const auto report = [&] {
        if (reason)
            *reason = out.errorString();
        else
            qWarning("cannot write %s: %s", qUtf8Printable(path),
                     qUtf8Printable(out.errorString()));
    };
    const auto fail = [&] {
        report();
        out.cancelWriting();
        return false;
    };
    if (!out.open(QIODevice::WriteOnly))
        return fail();
    if (permissions)
        out.setPermissions(permissions);
    // QSaveFile keeps small writes in its buffer and its commit() does not see a failed
    // flush of them: flush first, so a full disk never replaces the file with an empty one.
    if (out.write(bytes) != bytes.size() || !out.flush() || out.error() != QFileDevice::NoError)
        return fail();
    if (!out.commit()) {
        report();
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
