#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace platform {

// An initialization file of "[section]" and "key=value" lines, shared by every program.
// Section and key names are compared case-insensitively with surrounding blanks ignored.
// Every read sees the file as it is on disk now; every write re-reads the file, changes one
// entry and replaces the file atomically (temporary file, flush, rename), mode 0600.
// Files are read as UTF-8, or UTF-16 when they start with its byte-order mark; written as UTF-8.
// Safe to use from any thread.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    // A missing integer reads defaultValue; a present one is read as signed decimal up to
    // its first non-digit (no digits: 0), clamped to the int range.
    int readInt(QStringView section, QStringView key, int defaultValue = 0) const;
    QString readString(QStringView section, QStringView key,
                       const QString& defaultValue = QString()) const;
    bool hasKey(QStringView section, QStringView key) const;
    QStringList keys(QStringView section) const;
    // The key lines of the first section of that name, in file order: name and value.
    QList<std::pair<QString, QString>> entries(QStringView section) const;
    QStringList sections() const;

    // False when the file could not be written; the old file is then left as it was.
    // Line breaks in a value become blanks, so a value can never add lines of its own.
    bool writeString(QStringView section, QStringView key, const QString& value);
    bool writeInt(QStringView section, QStringView key, int value);
    bool removeKey(QStringView section, QStringView key);
    // Replaces every line of the section (added when missing) with these entries, in order,
    // in one atomic write; other sections stay. False, with the old file left as it was, when
    // a name cannot be read back as written (see isStorableKey) or the file could not be written.
    bool replaceSection(QStringView section, const QList<std::pair<QString, QString>>& entries);

    // A key that reads back as written: not empty, no "=" or line break, no blank at either
    // end, not starting with "[", ";" or "#".
    static bool isStorableKey(QStringView key);

    // Decodes a file's bytes: UTF-16 (LE or BE) with its byte-order mark, else UTF-8.
    static QString decode(const QByteArray& bytes);
    static int parseInt(QStringView text);

private:
    QString m_path;
};

} // namespace platform
