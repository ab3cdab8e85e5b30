#pragma once

// A disk that fills up: a small tmpfs where this process may mount one (root); elsewhere
// FileSizeLimit (TestSupport.h) stands in for it.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace testsupport {

// A tmpfs of `kb` kilobytes when this process may mount (root), else nothing.
struct SmallTmpfs {
    QTemporaryDir dir;
    bool mounted = false;
    explicit SmallTmpfs(int kb)
    {
        if (::geteuid() == 0)
            mounted =
                QProcess::execute("mount", {"-t", "tmpfs", "-o", QStringLiteral("size=%1k").arg(kb),
                                            "tmpfs", dir.path()}) == 0;
    }
    bool remountReadOnly()
    {
        return QProcess::execute("mount", {"-o", "remount,ro", dir.path()}) == 0;
    }
    // Writes a file of zeros until the disk has no room left, then gives back `room` bytes (whole
    // pages): a larger write then gets part of its data onto the disk before it fails.
    void fill(qint64 room = 0, const QString& name = QStringLiteral(".filler"))
    {
        QFile filler(dir.filePath(name));
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, '\0');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        if (room > 0)
            filler.resize(filler.size() - room);
    }
    ~SmallTmpfs()
    {
        if (mounted)
            QProcess::execute("umount", {"-l", dir.path()});
    }
};

} // namespace testsupport
