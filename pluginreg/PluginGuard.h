#pragma once

#include "FileStatus.h"

#include <QString>

#include <cstdint>

namespace pluginreg {

// The outcome of a check: the file to use, or why nothing may be read or loaded.
struct GuardVerdict {
    enum class Kind { Allowed, Missing, Refused };
    Kind kind = Kind::Missing;
    QString path;    // canonical when allowed, else the path concerned
    QString refusal; // the text that tells the operator why, with the path
};

// Which files the registration utility trusts. Loading a library runs its code and its name
// comes from a text file, so a plug-in is loaded only when, with its links and ".." resolved,
// it is a regular file inside the suite folder, owned by the user (or the administrator) and
// writable by nobody else; the list file must pass the same owner and mode rules.
class PluginGuard {
public:
    enum class FileKind { Plugin, List };

    PluginGuard(const QString& suiteDir, uint32_t userId);

    // A bare name or relative path is taken below the suite folder, never from the library
    // search path or the working directory.
    GuardVerdict checkPlugin(const QString& entry) const;
    // Missing also when the file is no regular file (nothing is read from it).
    GuardVerdict checkList(const QString& path) const;
    // Why a file of this status is not trusted, without the path; "" when it is.
    QString permissionProblem(const platform::FileStatus& status, FileKind kind) const;

private:
    bool isInside(const QString& path) const;

    QString m_suiteDir;
    QString m_canonicalSuiteDir;
    uint32_t m_userId;
};

} // namespace pluginreg
