/*
 * Appends one line per message to the running program's log file and passes Qt's messages on to
 * the handler that was there before. install() sets the path and puts handler() into Qt's message
 * chain; handler() and record() both go through writeLine(), which masks, formats and hands the
 * line to append(). Until install() has set a path, lines are dropped. A secret masks only what is
 * written after addSecret() took it.
 */
#include "Log.h"

#include "Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <mutex>

namespace platform::log {
namespace {

struct State {
    std::mutex mutex;
    QString path;
    QString program;
    QStringList secrets;
    QtMessageHandler previous = nullptr;
};

State& state()
{
    static State s;
    return s;
}

// A message raised while a message is being written (by QFile, say) must not loop.
thread_local bool t_writing = false;

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "failure";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

// The caller holds the mutex, so no other thread gets between the size check, the renaming and the
// write. A file of 1048500 bytes about to take a line of 100 would pass 1048576, so it is moved
// aside first.
void append(State& s, const QByteArray& line)
{
    if (s.path.isEmpty())
        return;
    QFileInfo info(s.path);
    if (info.exists() && info.size() + line.size() > kMaxBytes) {
        const QString older = s.path + QStringLiteral(".1");
        // QFile::rename() does not replace an existing file, so the older one has to go first.
        QFile::remove(older);
        QFile::rename(s.path, older);
    }
    QFile file(s.path);
    // Looked up before open(), which creates the file; the new file after a renaming gets its
    // permissions this way too.
    const bool created = !QFile::exists(s.path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    if (created)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(line);
}

void writeLine(QtMsgType type, const QString& message)
{
    // The mutex is not recursive: a nested message on this thread must leave before the lock
    // below.
    if (t_writing)
        return;
    t_writing = true;
    State& s = state();
    {
        const std::lock_guard lock(s.mutex);
        QString text = message;
        // Masking comes before line feeds are replaced, or a secret that contains one would no
        // longer match.
        for (const QString& secret : std::as_const(s.secrets))
            text.replace(secret, QStringLiteral("***"));
        text.replace(u'\n', QStringLiteral(" | "));
        const QString line =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u' ' +
            s.program + u'[' + QString::number(QCoreApplication::applicationPid()) +
            QStringLiteral("] ") + QLatin1String(levelName(type)) + QStringLiteral(": ") + text +
            u'\n';
        append(s, line.toUtf8());
    }
    t_writing = false;
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    State& s = state();
    if (type != QtDebugMsg)
        writeLine(type, message);
    if (s.previous)
        s.previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
}

} // namespace

QString folder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory specification ignores relative paths.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/Tavrin");
}

QString filePath(const QString& program)
{
    return folder() + u'/' + program + QStringLiteral(".log");
}

void install(const QString& program)
{
    State& s = state();
    QString failure;
    {
        const std::lock_guard lock(s.mutex);
        s.program = program;
        const QString dir = folder();
        if (makePath(dir, &failure)) {
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
            s.path = filePath(program);
        } else {
            failure = dir + QStringLiteral(": ") + failure;
        }
    }
    QtMessageHandler previous = qInstallMessageHandler(handler);
    // On a second install() Qt returns handler() itself; keeping it would make handler() call
    // itself without end.
    if (previous != handler)
        s.previous = previous;
    // Reported after the lock is released, since the warning comes back through writeLine(), which
    // takes the same mutex.
    if (!failure.isEmpty())
        qWarning("the log folder cannot be made, messages go to standard error only: %s",
                 qUtf8Printable(failure));
}

void record(const QString& text)
{
    writeLine(QtInfoMsg, text);
}

void addSecret(const QString& secret)
{
    if (secret.size() < kMinSecretChars)
        return;
    State& s = state();
    const std::lock_guard lock(s.mutex);
    if (!s.secrets.contains(secret))
        s.secrets << secret;
}

} // namespace platform::log
