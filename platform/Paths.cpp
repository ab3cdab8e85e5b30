/*
 * Resolves the suite's paths and lists its folders. A relative path has its slashes turned by
 * suitePath(), then resolveCase() matches it with the disk, starting from the folder kept in
 * g_suiteDir. No lock guards that string, which is why it must be set before other threads read
 * it.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace platform {
namespace {
QString g_suiteDir;
}

QString executableDir()
{
    // applicationDirPath() needs the application object; before that exists the working directory
    // stands in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString suiteDir()
{
    if (g_suiteDir.isEmpty())
        return QDir::currentPath();
    return g_suiteDir;
}

void setSuiteDir(const QString& dir)
{
    // Made absolute at once, so a later change of working directory does not move the suite
    // folder.
    g_suiteDir = QDir::cleanPath(QDir(dir).absolutePath());
}

QString toSlashes(QString path)
{
    path.replace(u'\\', u'/');
    return path;
}

bool isAbsolutePath(const QString& path)
{
    if (path.startsWith(u'/'))
        return true;
    // Only the drive prefix is tested, so "C:" and "C:a" count as absolute too.
    return path.size() >= 2 && path[1] == u':' && path[0].isLetter();
}

// With "Images/logo.png" on disk below "/s", the relative path "images\Logo.PNG" becomes
// "/s/Images/logo.png".
QString resolveCase(const QString& base, const QString& relative)
{
    QString current = base;
    const QStringList parts = toSlashes(relative).split(u'/', Qt::SkipEmptyParts);
    bool walking = true;
    for (const QString& part : parts) {
        QString next = current + u'/' + part;
        // An exact spelling wins over one that differs in case, and "." and ".." are passed on
        // unresolved.
        if (walking && part != u"." && part != u".." && !QFileInfo::exists(next)) {
            const QStringList entries = QDir(current).entryList(
                QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
            const auto it = std::find_if(entries.begin(), entries.end(), [&](const QString& e) {
                return e.compare(part, Qt::CaseInsensitive) == 0;
            });
            if (it != entries.end())
                next = current + u'/' + *it;
            else
                walking = false; // nothing below a missing folder exists either
        }
        current = next;
    }
    // The split dropped a trailing separator, so it is put back.
    if (relative.endsWith(u'/') || relative.endsWith(u'\\'))
        current += u'/';
    return current;
}

QString suitePath(const QString& path)
{
    const QString p = toSlashes(path);
    if (isAbsolutePath(p))
        return p;
    return resolveCase(suiteDir(), p);
}

QStringList listFolder(const QString& dir, ListWhat what)
{
    QDir::Filters filters = QDir::NoDotAndDotDot | QDir::Hidden;
    if (what != ListWhat::Folders)
        filters |= QDir::Files;
    if (what != ListWhat::Files)
        filters |= QDir::Dirs;
    QStringList names = QDir(dir).entryList(filters, QDir::NoSort);
    // Sorted by character code, whatever the locale: "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

QStringList listFilesWithExtensions(const QString& dir, const QStringList& extensions)
{
    QStringList out;
    for (const QString& name : listFolder(dir, ListWhat::Files)) {
        // Only the part after the last dot counts: "a.tar.gz" matches "gz" but not "tar.gz".
        const QString ext = QFileInfo(name).suffix();
        const bool match = std::any_of(extensions.begin(), extensions.end(), [&](const QString& e) {
            return e.compare(ext, Qt::CaseInsensitive) == 0;
        });
        if (match)
            out << name;
    }
    return out;
}

bool makePathOrWarn(const QString& dir)
{
    QString reason;
    if (makePath(dir, &reason))
        return true;
    qWarning("the folder %s cannot be made: %s", qUtf8Printable(dir), qUtf8Printable(reason));
    return false;
}

bool folderExists(const QString& dir)
{
    return !dir.isEmpty() && QFileInfo(dir).isDir();
}

bool fileExists(const QString& file)
{
    return !file.isEmpty() && QFileInfo(file).isFile();
}

} // namespace platform
