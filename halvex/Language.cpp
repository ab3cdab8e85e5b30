/*
 * Answers text lookups from a hash that is filled from an ini file at the first request or by an
 * explicit load, with one mutex around both.
 */
#include "Language.h"

#include "Ini.h"
#include "Paths.h"

#include <QHash>

#include <mutex>

namespace {

std::mutex g_mutex;
bool g_loaded = false;
QHash<QString, QString> g_texts;

// g_mutex must be held. Keys are trimmed here and ids in GetLanStr(), so blanks around either do
// not matter.
void loadLocked(const QString& path)
{
    g_texts.clear();
    const platform::IniFile file(path);
    for (const QString& key : file.keys(QStringLiteral("Text"))) {
        QString text = file.readString(QStringLiteral("Text"), key);
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        g_texts.insert(key.trimmed(), text);
    }
    // Set even when no text was found, so a missing table is not read again at each lookup.
    g_loaded = true;
}

} // namespace

void LoadLanguageTable(const QString& path)
{
    std::lock_guard lock(g_mutex);
    loadLocked(path);
}

tstring GetLanStr(const QString& id)
{
    std::lock_guard lock(g_mutex);
    if (!g_loaded)
        loadLocked(platform::suitePath(QStringLiteral("Bin/language.ini")));
    return g_texts.value(id.trimmed());
}

tstring GetLanStr(int id)
{
    return GetLanStr(QString::number(id));
}
