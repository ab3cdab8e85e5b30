/*
 * Turns starting at login on and off through a desktop entry in the user's autostart folder. The
 * presence of the entry is the whole state: enabling writes it, disabling removes it, and the
 * query only looks for it without reading its contents.
 */
#include "Autostart.h"
#include "Paths.h"
#include "SafeWrite.h"

#include <QDir>
#include <QFile>

namespace platform {
namespace {

QString entryPath(const QString& name)
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop");
}

// Quoting of an Exec argument as the desktop-entry format wants it.
QString quoted(QString arg)
{
    // The backslash goes first, or the ones added for the other characters would be doubled; a$b
    // becomes "a\$b".
    for (const char* c : {"\\", "\"", "`", "$"})
        arg.replace(QLatin1String(c), QStringLiteral("\\") + QLatin1String(c));
    return u'"' + arg + u'"';
}

bool validName(const QString& name)
{
    // The name becomes one file name inside the autostart folder, so a slash or a leading dot, and
    // with it "..", is refused.
    return !name.isEmpty() && !name.contains(u'/') && !name.startsWith(u'.');
}

} // namespace

bool enableAutoStart(const QString& executablePath, const QString& name)
{
    // A line break in the path would end the Exec line and begin another.
    if (!validName(name) || executablePath.contains(u'\n'))
        return false;
    const QString path = entryPath(name);
    if (QString reason; !makePath(path.section(u'/', 0, -2), &reason)) {
        qWarning("autostart: the folder %s cannot be made: %s",
                 qUtf8Printable(path.section(u'/', 0, -2)), qUtf8Printable(reason));
        return false;
    }
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name +
                         QStringLiteral("\nExec=") + quoted(executablePath) +
                         QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    return writeWholeFile(path, text.toUtf8());
}

void disableAutoStart(const QString& name)
{
    if (validName(name))
        QFile::remove(entryPath(name));
}

bool isAutoStartEnabled(const QString& name)
{
    return validName(name) && QFile::exists(entryPath(name));
}

} // namespace platform
