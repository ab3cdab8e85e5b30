#pragma once

// A disk that fills up: a small tmpfs where this process may mount one (root); elsewhere
// FileSizeLimit (TestSupport.h) stands in for it.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

namespace testsupport {

// Writes a file of zeros until its disk has no room left, then gives back `room` bytes (whole
// pages): a larger write then gets part of its data onto the disk before it fails.
inline void fillDisk(const QString& file, qint64 room = 0)
{
    QFile filler(file);
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, '\0');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    if (room > 0)
        filler.resize(filler.size() - room);
}

// A tmpfs of `kb` kilobytes when this process may mount (root), else nothing. With `entries`,
// it holds at most that many files and folders (its own folder included).
struct SmallTmpfs {
    QTemporaryDir dir;
    bool mounted = false;
    explicit SmallTmpfs(int kb, int entries = 0)
    {
        QString options = QStringLiteral("size=%1k").arg(kb);
        if (entries > 0)
            options += QStringLiteral(",nr_inodes=%1").arg(entries);
        if (::geteuid() == 0)
            mounted = QProcess::execute("mount",
                                        {"-t", "tmpfs", "-o", options, "tmpfs", dir.path()}) == 0;
    }
    bool remountReadOnly()
    {
        return QProcess::execute("mount", {"-o", "remount,ro", dir.path()}) == 0;
    }
    void fill(qint64 room = 0, const QString& name = QStringLiteral(".filler"))
    {
        fillDisk(dir.filePath(name), room);
    }
    // Makes empty files until a disk with a number of entries takes no more: then no file or
    // folder can be made on it (a folder needs no room, only an entry).
    void fillEntries()
    {
        for (int n = 0; n < 100000; ++n)
            if (!QFile(dir.filePath(QStringLiteral(".entry%1").arg(n))).open(QIODevice::WriteOnly))
                return;
    }
    ~SmallTmpfs()
    {
        if (mounted)
            QProcess::execute("umount", {"-l", dir.path()});
    }
};

} // namespace testsupport
