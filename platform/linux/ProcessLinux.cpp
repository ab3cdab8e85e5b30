/*
 * Finds running processes by scanning /proc and starts new detached ones. A process counts only
 * when it belongs to the effective user and its executable has the wanted name and lies directly
 * in the wanted folder, so a program of the same name elsewhere is not matched.
 */
#include "Process.h"

#include "Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace platform {
namespace {

QString bareName(QString name)
{
    // Reduces "bin/Viewer.EXE" to "Viewer", so callers may pass a path or a Windows name.
    name = toSlashes(name).section(u'/', -1);
    if (name.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

// The executable of one /proc entry when the process belongs to this user, else empty.
QString ownExecutable(const QString& pidDir)
{
    if (QFileInfo(pidDir).ownerId() != uint(::geteuid()))
        return QString();
    // The kernel adds " (deleted)" to the link once the file is removed or replaced; without the
    // cut, a process that outlives its file would not be found.
    QString target = QFile::symLinkTarget(pidDir + QStringLiteral("/exe"));
    if (target.endsWith(QStringLiteral(" (deleted)")))
        target.chop(10);
    return target;
}

} // namespace

QList<qint64> findProcesses(const QString& name, const QString& folder)
{
    const QString wanted = bareName(name);
    QList<qint64> out;
    if (wanted.isEmpty())
        return out;
    // The exe links hold resolved paths, so the folder is resolved too. One that does not exist
    // gives an empty path and no matches.
    const QString dir = QFileInfo(folder.isEmpty() ? suiteDir() : folder).canonicalFilePath();
    if (dir.isEmpty())
        return out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QString exe = ownExecutable(QStringLiteral("/proc/") + entry);
        if (!exe.isEmpty() && exe.section(u'/', -1) == wanted && QFileInfo(exe).path() == dir)
            out << pid;
    }
    return out;
}

bool isProcessRunning(const QString& name)
{
    return !findProcesses(name).isEmpty();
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
