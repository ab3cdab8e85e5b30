#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// A predetermined lottery winner: the prize level (1 to 8; 0 in a new record) and the photo's
// bare file name.
struct PresetWinner {
    int level = 0;
    QString photoFileName;

    bool operator==(const PresetWinner&) const = default;
};

// The eight prize levels' names, level 1 first (language texts 23 to 30). They are also the
// values of the predetermined winners' file and the names of the lottery's prize folders.
QStringList PrizeLevelNames();

// The predetermined winners' file "SetInfo.ini", section [CheatInfo]: key = photo file name,
// value = the prize level's name. The settings window writes it; the lottery reads it.
// Any thread; one object per use.
class PresetWinnerFile {
public:
    // `path` relative to the suite folder, or absolute.
    explicit PresetWinnerFile(const QString& path);

    bool exists() const;
    // The entries whose value is one of the level names (level n = levelNames[n - 1], exact
    // case), in the file's key order. Keys that are no storable name, and a key equal to an
    // earlier one ignoring case (the same ini entry), are left out.
    std::vector<PresetWinner> load(const QStringList& levelNames) const;
    // Replaces the section with these records in order, in one atomic write: on failure the
    // old file stays. No records leave the section header alone.
    bool save(const std::vector<PresetWinner>& records, const QStringList& levelNames) const;

    // A name the file holds as its own key: a bare file name (no folder), without "=", "[",
    // "]", ";", a line break or blanks at either end, not starting with "#".
    static bool isStorableName(const QString& name);

    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// The settings page's preset list in memory, in the order loaded or added.
class PresetWinnerList {
public:
    explicit PresetWinnerList(QStringList levelNames) : m_levelNames(std::move(levelNames)) {}

    enum class Added { Added, Listed, Refused };
    // Adds the file name of `path` (the text after its last "/" or "\") at `level`. A name
    // already listed, also in another letter case, is Listed; one the file cannot hold is
    // Refused.
    Added add(int level, const QString& path);
    // Removes the first record of exactly this name; false when there is none.
    bool remove(const QString& photoFileName);
    void clear() { m_records.clear(); }

    void load(const PresetWinnerFile& file) { m_records = file.load(m_levelNames); }
    bool save(const PresetWinnerFile& file) const { return file.save(m_records, m_levelNames); }

    const std::vector<PresetWinner>& records() const { return m_records; }
    const QStringList& levelNames() const { return m_levelNames; }
    // The name of level 1 to 8; empty for any other.
    QString levelName(int level) const;

private:
    QStringList m_levelNames;
    std::vector<PresetWinner> m_records;
};
