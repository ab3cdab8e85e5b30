#pragma once

// A disk that fills up: a small tmpfs where this process may mount one (root), and a limit on
// the size of the files this process writes everywhere else.

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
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
    // Writes a file of zeros until the disk has no room left.
    void fill(const QString& name = QStringLiteral(".filler"))
    {
        QFile filler(dir.filePath(name));
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, '\0');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    ~SmallTmpfs()
    {
        if (mounted)
            QProcess::execute("umount", {"-l", dir.path()});
    }
};

// Files larger than `bytes` cannot be written by this process while it lives.
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

} // namespace testsupport
