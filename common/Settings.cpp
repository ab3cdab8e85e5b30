/*
 * Supplies the built-in settings text and writes it to a path only when nothing exists there, so
 * an existing file keeps its contents.
 */
#include "Settings.h"

#include "SafeWrite.h"

#include <QFile>
#include <QFileInfo>

// Kept at global scope because Q_INIT_RESOURCE cannot be used inside a namespace.
static void initSettingsResource()
{
    Q_INIT_RESOURCE(common_defaults);
}

namespace settings {

QByteArray shippedDefaults()
{
    initSettingsResource();
    QFile f(QStringLiteral(":/defaults/config.ini"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

bool ensureSettingsFile(const QString& path)
{
    if (QFileInfo::exists(path))
        return true;
    return platform::writeWholeFile(path, shippedDefaults(),
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace settings
