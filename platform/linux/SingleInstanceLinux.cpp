/*
 * Lets one process at a time hold a name, through an exclusive flock() on a file in runtimeDir().
 */
#include "SingleInstance.h"

#include "RuntimeDir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

SingleInstance::SingleInstance(const QString& name)
{
    const QString dir = runtimeDir();
    if (dir.isEmpty())
        return;
    const QByteArray path = (dir + u'/' + name + QStringLiteral(".lock")).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

SingleInstance::~SingleInstance()
{
    // Closing releases the lock. The kernel does the same after a crash, so a leftover file blocks
    // nobody.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace platform
