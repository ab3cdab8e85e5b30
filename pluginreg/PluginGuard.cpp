#include "PluginGuard.h"

#include "Paths.h"

#include <QDir>

namespace pluginreg {
namespace {

GuardVerdict refused(const QString& text, const QString& path)
{
    return {GuardVerdict::Kind::Refused, path, text + path};
}

} // namespace

PluginGuard::PluginGuard(const QString& suiteDir, uint32_t userId)
    : m_suiteDir(QDir::cleanPath(suiteDir)), m_userId(userId)
{
    m_canonicalSuiteDir = platform::canonicalPath(m_suiteDir);
    if (m_canonicalSuiteDir.isEmpty())
        m_canonicalSuiteDir = m_suiteDir;
}

bool PluginGuard::isInside(const QString& path) const
{
    return path.startsWith(m_canonicalSuiteDir + u'/');
}

GuardVerdict PluginGuard::checkPlugin(const QString& entry) const
{
    const QString name = platform::toSlashes(entry);
    // A drive path ("C:/...") names a place outside any folder of this machine's suite.
    if (platform::isAbsolutePath(name) && !name.startsWith(u'/'))
        return refused(QStringLiteral("插件必须位于程序目录内: "), name);
    const QString candidate =
        QDir::cleanPath(name.startsWith(u'/') ? name : platform::resolveCase(m_suiteDir, name));
    const QString canonical = platform::canonicalPath(candidate);
    if (canonical.isEmpty()) {
        const bool inside = candidate.startsWith(m_suiteDir + u'/') || isInside(candidate);
        if (!inside)
            return refused(QStringLiteral("插件必须位于程序目录内: "), candidate);
        return {GuardVerdict::Kind::Missing, candidate, QString()};
    }
    if (!isInside(canonical))
        return refused(QStringLiteral("插件必须位于程序目录内: "), canonical);
    const auto status = platform::fileStatus(canonical);
    if (!status)
        return {GuardVerdict::Kind::Missing, canonical, QString()};
    if (!status->regularFile)
        return refused(QStringLiteral("插件不是普通文件，拒绝载入: "), canonical);
    const QString problem = permissionProblem(*status, FileKind::Plugin);
    if (!problem.isEmpty())
        return refused(problem, canonical);
    return {GuardVerdict::Kind::Allowed, canonical, QString()};
}

GuardVerdict PluginGuard::checkList(const QString& path) const
{
    const auto status = platform::fileStatus(path);
    if (!status || !status->regularFile)
        return {GuardVerdict::Kind::Missing, path, QString()};
    const QString problem = permissionProblem(*status, FileKind::List);
    if (!problem.isEmpty())
        return refused(problem, path);
    return {GuardVerdict::Kind::Allowed, path, QString()};
}

QString PluginGuard::permissionProblem(const platform::FileStatus& status, FileKind kind) const
{
    const bool plugin = kind == FileKind::Plugin;
    if (status.ownerId != m_userId && status.ownerId != platform::kAdministratorId)
        return plugin ? QStringLiteral("插件文件不属于当前用户，拒绝载入: ")
                      : QStringLiteral("配置文件不属于当前用户，拒绝读取: ");
    if (status.groupMayWrite || status.othersMayWrite)
        return plugin ? QStringLiteral("插件文件可被其他用户修改，拒绝载入: ")
                      : QStringLiteral("配置文件可被其他用户修改，拒绝读取: ");
    return QString();
}

} // namespace pluginreg
