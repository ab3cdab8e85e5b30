/*
 * Passes ini reads and writes on to platform::IniFile, once Open has resolved the path through
 * suitePath.
 */
#include "CIni.h"

#include "Paths.h"

void CIni::Open(const QString& path)
{
    m_file = platform::IniFile(platform::suitePath(path));
}

int CIni::GetIValue(const QString& section, const QString& key) const
{
    // The default of 0 means callers cannot tell a missing key from a stored 0; where that
    // matters, check GetAllSectionKeys.
    return m_file.readInt(section, key, 0);
}

tstring CIni::GetSValue(const QString& section, const QString& key) const
{
    return m_file.readString(section, key);
}

bool CIni::WriteValue(const QString& section, const QString& key, const QString& value)
{
    return m_file.writeString(section, key, value);
}

bool CIni::WriteValue(const QString& section, const QString& key, int value)
{
    return m_file.writeInt(section, key, value);
}

QStringList CIni::GetAllSectionKeys(const QString& section) const
{
    return m_file.keys(section);
}

QString SuiteConfigPath()
{
    return platform::suitePath(QStringLiteral("Bin/config.ini"));
}
