#pragma once

#include "FileStatus.h"

#include <QString>

#include <cstdint>

namespace pluginreg {

// The outcome of a check: the file to use, or why nothing may be read or loaded.
struct GuardVerdict {
    enum class Kind { Allowed, Missing, Refused };
    Kind kind = Kind::Missing;
    QString path;    // the path concerned
    QString refusal; // the text that tells the operator why, with the path
    QString error;   // why nothing was found (Missing)
    // An allowed plug-in, held open: load this, not the path, which another name may
    // stand on by then.
    platform::HeldFile file;
};

// Which files the registration utility trusts. Loading a library runs its code and its name
// comes from a text file, so a plug-in is loaded only when it is a regular file below the
// suite folder, reached without any link, owned by the user (or the administrator) and
// writable by nobody else, and when every folder from the suite folder down to it is owned
// by the user (or the administrator) and writable by nobody else unless it is sticky; the
// list file must pass the file's owner and mode rules.
class PluginGuard {
public:
    enum class FileKind { Plugin, List, Folder };

    PluginGuard(const QString& suiteDir, uint32_t userId);

    // A bare name or relative path is taken below the suite folder, never from the library
    // search path or the working directory. The file is examined through the handle that an
    // allowed verdict holds.
    GuardVerdict checkPlugin(const QString& entry) const;
    // Missing also when the file is no regular file (nothing is read from it).
    GuardVerdict checkList(const QString& path) const;
    // Why a file (a folder on the plug-in's way) of this status is not trusted, without the
    // path; "" when it is.
    QString permissionProblem(const platform::FileStatus& status, FileKind kind) const;

private:
    // The names of `path` below the suite folder; empty when it does not lie below it.
    QStringList namesBelow(const QString& path) const;

    QString m_suiteDir;
    QString m_canonicalSuiteDir;
    uint32_t m_userId;
};

} // namespace pluginreg
