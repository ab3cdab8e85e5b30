#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

// What removeCheckedFile came to.
struct CheckedRemoval {
    enum class End {
        Removed,
        Missing, // the folder or the file is not there
        Link,    // a link on the way to the folder or at the name
        Refused, // not a regular file, or `accept` did not take it
        Changed, // the name held another file by the time it was to be removed
        Failed,
    };
    End end = End::Failed;
    QString error; // the system's reason, for Failed
};

// Removes the regular file `name` (one name, no folder part) from `folder` (absolute, without
// "." or "..") when `accept` takes its first `headBytes` bytes. No link is followed, neither on
// the way down from "/" nor at the name, and the file examined is the one removed: by its name
// in the folder held open, only while that name still holds it. Any thread.
CheckedRemoval removeCheckedFile(const QString& folder, const QString& name, int headBytes,
                                 const std::function<bool(const QByteArray& head)>& accept);

} // namespace platform
