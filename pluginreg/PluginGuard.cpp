/*
 * Decides whether a plug-in or a list file may be used, judging where it lies, how it is reached
 * and who may change it. checkPlugin turns an entry into a path, requires it to lie below the
 * suite folder, walks down to it and judges the folders before the file, while checkList looks
 * only at the file's own status. Both leave the ownership and write rules to permissionProblem,
 * and a verdict counts as Missing until its kind is set.
 */
#include "PluginGuard.h"

#include "Paths.h"

#include <QDir>

namespace pluginreg {
namespace {

// The path is appended directly to the text, so each text passed in has to end with its own
// separator.
GuardVerdict refused(const QString& text, const QString& path)
{
    GuardVerdict verdict;
    verdict.kind = GuardVerdict::Kind::Refused;
    verdict.path = path;
    verdict.refusal = text + path;
    return verdict;
}

QString outside()
{
    return QStringLiteral("插件必须位于程序目录内: ");
}

} // namespace

PluginGuard::PluginGuard(const QString& suiteDir, uint32_t userId)
    : m_suiteDir(QDir::cleanPath(suiteDir)), m_userId(userId)
{
    m_canonicalSuiteDir = platform::canonicalPath(m_suiteDir);
    // An empty folder must not remain here: namesBelow would then compare against "/" alone and
    // take every absolute path as lying inside.
    if (m_canonicalSuiteDir.isEmpty())
        m_canonicalSuiteDir = m_suiteDir;
}

// Tries both spellings of the suite folder, since an absolute entry may use either. The added
// slash keeps out neighbours: for "/opt/app", "/opt/app/a/b.so" gives "a" and "b.so", while
// "/opt/app2/b.so" gives nothing, as does the folder itself.
QStringList PluginGuard::namesBelow(const QString& path) const
{
    for (const QString& dir : {m_canonicalSuiteDir, m_suiteDir}) {
        if (path.startsWith(dir + u'/'))
            return path.mid(dir.size() + 1).split(u'/', Qt::SkipEmptyParts);
    }
    return {};
}

GuardVerdict PluginGuard::checkPlugin(const QString& entry) const
{
    const QString name = platform::toSlashes(entry);
    // A drive path ("C:/...") names a place outside any folder of this machine's suite.
    if (platform::isAbsolutePath(name) && !name.startsWith(u'/'))
        return refused(outside(), name);
    // Cleaning comes before the prefix test so that ".." cannot hide a way out: "/opt/app/../x.so"
    // becomes "/opt/x.so", which is not below "/opt/app".
    const QString candidate =
        QDir::cleanPath(name.startsWith(u'/') ? name : platform::resolveCase(m_suiteDir, name));
    const QStringList names = namesBelow(candidate);
    if (names.isEmpty())
        return refused(outside(), candidate);

    // One walk without links from the suite folder: another user who may write to a folder
    // on the way could swap the file between a check by name and the load.
    platform::PathWalk walk = platform::walkDown(m_canonicalSuiteDir, names);
    // The folders are judged before the outcome of the walk, so a badly protected folder is
    // refused even when the file in it is a link or missing.
    for (const auto& [folder, status] : walk.folders) {
        const QString problem = permissionProblem(status, FileKind::Folder);
        if (!problem.isEmpty())
            return refused(problem, folder);
    }
    if (walk.end == platform::PathWalk::End::Link)
        return refused(QStringLiteral("插件路径中有符号链接，拒绝载入: "), walk.path);
    // Any other end of the walk counts as Missing, not Refused, and carries the path and error the
    // walk reported.
    if (walk.end != platform::PathWalk::End::Opened) {
        GuardVerdict missing;
        missing.path = walk.path;
        missing.error = walk.error;
        return missing;
    }
    if (!walk.status.regularFile)
        return refused(QStringLiteral("插件不是普通文件，拒绝载入: "), walk.path);
    const QString problem = permissionProblem(walk.status, FileKind::Plugin);
    if (!problem.isEmpty())
        return refused(problem, walk.path);
    GuardVerdict allowed;
    allowed.kind = GuardVerdict::Kind::Allowed;
    allowed.path = walk.path;
    allowed.file = std::move(walk.file);
    return allowed;
}

GuardVerdict PluginGuard::checkList(const QString& path) const
{
    const auto status = platform::fileStatus(path);
    if (!status || !status->regularFile) {
        // The error text stays empty here, unlike in a Missing verdict from checkPlugin.
        GuardVerdict missing;
        missing.path = path;
        return missing;
    }
    const QString problem = permissionProblem(*status, FileKind::List);
    if (!problem.isEmpty())
        return refused(problem, path);
    GuardVerdict allowed;
    allowed.kind = GuardVerdict::Kind::Allowed;
    allowed.path = path;
    return allowed;
}

QString PluginGuard::permissionProblem(const platform::FileStatus& status, FileKind kind) const
{
    struct Texts {
        const char* notOwned;
        const char* writable;
    };
    // By FileKind: Plugin, List, Folder.
    static const Texts kTexts[] = {
        {"插件文件不属于当前用户，拒绝载入: ", "插件文件可被其他用户修改，拒绝载入: "},
        {"配置文件不属于当前用户，拒绝读取: ", "配置文件可被其他用户修改，拒绝读取: "},
        {"插件所在文件夹不属于当前用户，拒绝载入: ", "插件所在文件夹可被其他用户修改，拒绝载入: "},
    };
    // The enum value is the index, so a new FileKind needs its row at the same position.
    const Texts& texts = kTexts[int(kind)];
    // Ownership is tested first, so a file that breaks both rules is reported for its owner.
    if (status.ownerId != m_userId && status.ownerId != platform::kAdministratorId)
        return QString::fromUtf8(texts.notOwned);
    // In a sticky folder others may add names but not rename or remove the user's.
    const bool othersMayReplace = kind != FileKind::Folder || !status.sticky;
    // A folder with mode 1777 passes and one with 0777 does not; for files the sticky bit is
    // ignored, so 0664 fails in any case.
    if ((status.groupMayWrite || status.othersMayWrite) && othersMayReplace)
        return QString::fromUtf8(texts.writable);
    return QString();
}

} // namespace pluginreg
