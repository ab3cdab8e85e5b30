#pragma once

#include "tstring.h"

// The numbered texts "1" to "137" of the suite's language table (Bin/language.ini,
// section [Text]; "\n" in a text is a line break). Empty for an unknown id.
// Loaded once per process; any thread.
tstring GetLanStr(const QString& id);
tstring GetLanStr(int id);

// Reloads the table from `path` (tests, or a table outside the suite folder).
void LoadLanguageTable(const QString& path);
