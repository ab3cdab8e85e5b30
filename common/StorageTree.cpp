/*
 * Builds the storage folder and file names as text; freeSaveName alone tests for existing files,
 * and no folder or file is created here. A caller turns a stored path into a root with
 * rootFromLastPath, passes that to dayFolder, and the result to subFolder or freeSaveName. The
 * root must end with a slash, because names are appended to it directly.
 */
#include "StorageTree.h"

#include "Paths.h"

#include <QFileInfo>

namespace storage {

QString dayName(const QDate& date)
{
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

QString timeName(const QTime& time)
{
    return QStringLiteral("%1-%2-%3").arg(time.hour()).arg(time.minute()).arg(time.second());
}

QString dayFolder(const QString& root, const QDate& date, bool saveOneFolder)
{
    const QString storage = root + kStorage;
    return saveOneFolder ? storage : storage + u'/' + dayName(date);
}

QString subFolder(const QString& dayFolder, const QString& kind)
{
    return dayFolder + u'/' + kind;
}

QString lotteryFolder(const QString& root, const QDate& date, const QString& level)
{
    return root + kLottery + u'/' + dayName(date) + u'/' + level;
}

QString uploadName(const QDateTime& saveTime)
{
    const QDate d = saveTime.date();
    const QTime t = saveTime.time();
    return QStringLiteral("%1-%2-%3-%4-%5.jpg")
        .arg(d.month())
        .arg(d.day())
        .arg(t.hour())
        .arg(t.minute())
        .arg(t.second());
}

// Zero-padded, unlike dayName and timeName: 7 March 2026, 14:05:07 gives
// "2026-03-07/14-05-07.jpg".
QString snapshotRelativePath(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd/HH-mm-ss")) + QStringLiteral(".jpg");
}

QString freeSaveName(const QString& dayFolder, const QString& timeName)
{
    static const QString kinds[] = {kWithTemplate, kNoTemplate, kAudio,
                                    kLetter,       kLeaf,       kTwoCodeImg};
    static const QString extensions[] = {QStringLiteral(".jpg"), QStringLiteral(".png"),
                                         QStringLiteral(".wav")};
    const auto taken = [&](const QString& name) {
        for (const QString& kind : kinds) {
            for (const QString& ext : extensions) {
                if (QFileInfo::exists(subFolder(dayFolder, kind) + u'/' + name + ext))
                    return true;
            }
        }
        return false;
    };
    if (!taken(timeName))
        return timeName;
    // With 14-5-7.png in Leaf and 14-5-7_2.wav in Audio, "14-5-7" and "14-5-7_2" are both taken
    // and the result is "14-5-7_3".
    for (int n = 2;; ++n) {
        const QString name = timeName + u'_' + QString::number(n);
        if (!taken(name))
            return name;
    }
}

QString rootFromLastPath(const QString& lastPath, const QString& storageFolderName)
{
    QString root = platform::toSlashes(lastPath.trimmed());
    if (root.isEmpty())
        return QString();
    if (!root.endsWith(u'/'))
        root += u'/';
    if (!root.contains(storageFolderName))
        root += storageFolderName + u'/';
    // Tested last, on the completed text: "shots" with the folder name "Photos" is "shots/Photos/"
    // by now and lands below the suite folder.
    if (!platform::isAbsolutePath(root))
        root = platform::suiteDir() + u'/' + root;
    return root;
}

} // namespace storage
