#pragma once

#include "Ini.h"
#include "tstring.h"

#include <QStringList>

// Halvex's ini class on a file relative to the suite folder ("Bin/config.ini").
// A missing integer reads 0, a missing text "". Writes reach the file at once.
class CIni {
public:
    CIni() = default;
    explicit CIni(const QString& path) { Open(path); }

    void Open(const QString& path);
    const QString& Path() const { return m_file.path(); }

    int GetIValue(const QString& section, const QString& key) const;
    tstring GetSValue(const QString& section, const QString& key) const;
    bool WriteValue(const QString& section, const QString& key, const QString& value);
    bool WriteValue(const QString& section, const QString& key, int value);
    QStringList GetAllSectionKeys(const QString& section) const;

    platform::IniFile& File() { return m_file; }
    const platform::IniFile& File() const { return m_file; }

private:
    platform::IniFile m_file{QString()};
};

// The shared settings file of the suite folder.
QString SuiteConfigPath();
