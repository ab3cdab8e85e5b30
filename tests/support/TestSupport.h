#pragma once

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <QColor>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <ostream>

#include <sys/resource.h>

// Readable values in test failure messages.
inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << s;
}
inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << '"' << b.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << l.join(QStringLiteral(" | "));
}
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}
inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << '(' << p.x() << ',' << p.y() << ')';
}
inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << 'x' << s.height();
}
inline void PrintTo(const QDateTime& t, std::ostream* os)
{
    *os << t.toString(Qt::ISODate);
}

namespace testsupport {

// Sets an environment variable for the scope (and the processes started in it).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// A private runtime folder for sockets and locks, so tests never meet each other or a
// running suite.
class PrivateRuntime {
public:
    PrivateRuntime() : m_env("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit()) {}
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_env;
};

// The largest difference of one colour channel.
inline int colourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// Collects the program's log messages (qWarning, qInfo, ...) for the scope.
class LogCapture {
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QString text() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines.join(u'\n');
    }

private:
    static LogCapture*& current()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (LogCapture* c = current()) {
            const std::lock_guard lock(c->m_mutex);
            c->m_lines << message;
        }
    }
    QtMessageHandler m_previous;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// True once process `pid` has a handler of its own for `signal`, so that signal no longer
// ends it at once.
inline bool catchesSignal(qint64 pid, int signal)
{
    const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
    const qsizetype at = status.indexOf("SigCgt:");
    if (at < 0)
        return false;
    const qsizetype end = status.indexOf('\n', at);
    const quint64 mask = status.mid(at + 7, end - at - 7).trimmed().toULongLong(nullptr, 16);
    return (mask >> (signal - 1)) & 1u;
}

// For its scope, every write of this process past `bytes` into a file fails (EFBIG), also
// for root: the way to make a save fail on any disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Polls `pred` for up to timeoutMs while processing events. The default is generous: a busy
// machine may take seconds to start a program; a condition that holds ends the wait at once.
template <typename Pred> bool waitFor(Pred pred, int timeoutMs = 15000);

} // namespace testsupport

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>

template <typename Pred> bool testsupport::waitFor(Pred pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

namespace testsupport {

// How long to watch for something that must not happen: three times what the same kind of
// event took to happen in this run (`seenMs`), and at least `minMs`; a machine that is slow to
// show the right outcome gets as long to show a wrong one.
inline int watchMs(qint64 seenMs, int minMs)
{
    return int(std::clamp<qint64>(3 * seenMs, minMs, 60000));
}

// Calls `act` once a modal window of type T runs (the next one to open), from within its
// event loop; gives up after timeoutMs.
template <typename T, typename Act> void whenModal(Act act, int timeoutMs = 15000)
{
    auto* poll = new QTimer;
    auto* deadline = new QDeadlineTimer(timeoutMs);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, act] {
        T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal && !deadline->hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        delete deadline;
        if (modal)
            act(modal);
    });
    poll->start(20);
}

} // namespace testsupport
