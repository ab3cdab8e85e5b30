#include "Process.h"

#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace platform {
namespace {

QString bareName(QString name)
{
    name = toSlashes(name).section(u'/', -1);
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// The executable's base name of one /proc entry: from the exe link when readable, else from
// argv[0] (other users' processes).
QString executableOf(const QString& pidDir)
{
    QString target = QFile::symLinkTarget(pidDir + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        if (target.endsWith(QStringLiteral(" (deleted)")))
            target.chop(10);
        return target.section(u'/', -1);
    }
    QFile cmdline(pidDir + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray argv0 = cmdline.readAll().split('\0').value(0);
    return QString::fromLocal8Bit(argv0).section(u'/', -1);
}

} // namespace

QList<qint64> findProcesses(const QString& name)
{
    const QString wanted = bareName(name);
    QList<qint64> out;
    if (wanted.isEmpty())
        return out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        if (executableOf(QStringLiteral("/proc/") + entry) == wanted)
            out << pid;
    }
    return out;
}

bool isProcessRunning(const QString& name)
{
    return !findProcesses(name).isEmpty();
}

bool isRunningFrom(const QString& name, const QString& folder)
{
    const QString dir = QFileInfo(folder).canonicalFilePath();
    if (dir.isEmpty())
        return false;
    for (qint64 pid : findProcesses(name)) {
        // Readable only for this user's processes.
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (exe.endsWith(QStringLiteral(" (deleted)")))
            exe.chop(10);
        if (!exe.isEmpty() && QFileInfo(exe).absolutePath() == dir)
            return true;
    }
    return false;
}

bool startDetached(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(suiteDir());
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace platform
