#include "SafeWrite.h"

#include <QSaveFile>
#include <QTemporaryFile>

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

} // namespace platform
