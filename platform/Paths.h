#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The suite folder: where the programs, Bin/, images/, Sound/ and template/ live.
// Set once at start-up (the executable's folder) before any other thread runs.
QString suiteDir();
void setSuiteDir(const QString& dir);
// The folder of the running executable.
QString executableDir();

// "A\B" becomes "A/B"; used where a path arrives from an old settings file or a message.
QString toSlashes(QString path);
// Starts with "/" or a Windows drive ("X:").
bool isAbsolutePath(const QString& path);
// `path` as is when absolute, else resolved against the suite folder (asset folders by their
// existing spelling, see resolveCase).
QString suitePath(const QString& path);
// Walks `relative` below `base` one component at a time; a component that does not exist
// as spelled takes the existing entry whose name differs only in case. Components that
// exist nowhere are kept as spelled. The result is base + "/" + the resolved relative path.
QString resolveCase(const QString& base, const QString& relative);

// Entries of a folder (names only), sorted by name; files and/or folders, no "." or "..".
enum class ListWhat { Files, Folders, Both };
QStringList listFolder(const QString& dir, ListWhat what = ListWhat::Both);
// File names whose extension is one of `extensions` (compared without case, no dot).
QStringList listFilesWithExtensions(const QString& dir, const QStringList& extensions);

// Creates one folder level; true when it exists afterwards, else false with the system's
// reason in `reason` when given.
bool makeFolder(const QString& dir, QString* reason = nullptr);
// Creates the folder and every missing parent, one level at a time; true when it is a folder
// afterwards. Else false with the system's reason in `reason` when given (led by the level
// that could not be made when that is a parent).
bool makePath(const QString& dir, QString* reason = nullptr);
// makePath that logs a folder it cannot make, with the system's reason.
bool makePathOrWarn(const QString& dir);
bool folderExists(const QString& dir);
bool fileExists(const QString& file);

} // namespace platform
