/*
 * Keeps photos with a fixed prize level in a list and moves that list to and from an ini section.
 * The list hands its own level names to the file on load and save, so level n is written as the
 * text levelNames[n - 1] and found again by looking that text up. Adding and loading share one
 * name check.
 */
#include "PresetWinners.h"

#include "Ini.h"
#include "Language.h"
#include "Paths.h"
#include "Settings.h"

#include <QSet>

QStringList PrizeLevelNames()
{
    QStringList names;
    for (int id = 23; id <= 30; ++id)
        names << GetLanStr(id);
    return names;
}

PresetWinnerFile::PresetWinnerFile(const QString& path) : m_path(platform::suitePath(path)) {}

bool PresetWinnerFile::exists() const
{
    return platform::fileExists(m_path);
}

std::vector<PresetWinner> PresetWinnerFile::load(const QStringList& levelNames) const
{
    std::vector<PresetWinner> records;
    QSet<QString> seen;
    const platform::IniFile ini(m_path);
    for (const auto& [key, value] : ini.entries(settings::section::kCheatInfo)) {
        const QString folded = key.toCaseFolded();
        if (!isStorableName(key) || seen.contains(folded))
            continue;
        // Marked before the level is looked up: an entry with an unknown level still hides a later
        // "A.JPG" after "a.jpg".
        seen.insert(folded);
        const qsizetype level = levelNames.indexOf(value);
        if (level >= 0)
            records.push_back({int(level) + 1, key});
    }
    return records;
}

bool PresetWinnerFile::save(const std::vector<PresetWinner>& records,
                            const QStringList& levelNames) const
{
    QList<std::pair<QString, QString>> entries;
    entries.reserve(qsizetype(records.size()));
    // value() gives an empty text for a level beyond the names instead of failing; level 0 becomes
    // index -1 and ends the same way.
    for (const PresetWinner& r : records)
        entries.append({r.photoFileName, levelNames.value(r.level - 1)});
    platform::IniFile ini(m_path);
    return ini.replaceSection(settings::section::kCheatInfo, entries);
}

bool PresetWinnerFile::isStorableName(const QString& name)
{
    if (!platform::IniFile::isStorableKey(name))
        return false;
    for (QChar c : {u'[', u']', u';', u'/', u'\\'}) {
        if (name.contains(c))
            return false;
    }
    return true;
}

PresetWinnerList::Added PresetWinnerList::add(int level, const QString& path)
{
    // Without a separator both searches give -1, so mid(0) keeps the whole text; "a\b/c.jpg" gives
    // "c.jpg".
    const QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    if (!PresetWinnerFile::isStorableName(name) || levelName(level).isEmpty())
        return Added::Refused;
    for (const PresetWinner& r : m_records) {
        if (r.photoFileName.compare(name, Qt::CaseInsensitive) == 0)
            return Added::Listed;
    }
    m_records.push_back({level, name});
    return Added::Added;
}

bool PresetWinnerList::remove(const QString& photoFileName)
{
    // The match is exact, unlike the one in add, so pass a name as records() holds it.
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if (it->photoFileName == photoFileName) {
            m_records.erase(it);
            return true;
        }
    }
    return false;
}

QString PresetWinnerList::levelName(int level) const
{
    return level >= 1 && level <= 8 ? m_levelNames.value(level - 1) : QString();
}
