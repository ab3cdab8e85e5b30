#include "SafeWrite.h"

#include <QSaveFile>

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

} // namespace platform
