/*
 * Walks the folders depth first, passing one list and one set of visited folders down the
 * recursion.
 */
#include "ListFilesRecursive.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

bool isPicture(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString ext = name.mid(dot);
    return ext.compare(QLatin1String(".jpg"), Qt::CaseInsensitive) == 0 ||
           ext.compare(QLatin1String(".png"), Qt::CaseInsensitive) == 0;
}

void walk(const QString& folder, QStringList& list, ListKeep keep, QSet<QString>& visited)
{
    // An empty canonical path means the folder does not exist. Recording the folder before its
    // entries are walked ends a loop of links.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        const QString path = folder + u'/' + name;
        if (entry.isDir()) {
            // Only folders are tested for the dot; a file such as .a.jpg is kept.
            if (!name.startsWith(u'.'))
                walk(path, list, keep, visited);
        } else if (keep == ListKeep::AllFiles) {
            list.append(path);
        } else if (isPicture(name)) {
            // Prepending reverses the order: a.jpg then b.jpg gives b.jpg, a.jpg, ahead of what
            // the list already held.
            list.prepend(path);
        }
    }
}

} // namespace

void ListFilesRecursive(const QString& folder, QStringList& list, ListKeep keep)
{
    QSet<QString> visited;
    QString base = folder;
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    walk(base, list, keep, visited);
}
