#include "Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(shippedDefaults());
    return out.commit();
}

} // namespace settings
