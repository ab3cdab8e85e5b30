#pragma once

#include <QString>
#include <QStringList>

// The recursive folder lister of the print wall and the two-camera program. Walks `folder`
// with its sub-folders (names beginning with '.' skipped), entries in name order, a
// sub-folder walked where it is met; a folder reached twice through links is walked once. Paths are
// folder + "/" + name. A folder that cannot be read adds nothing. Any thread.
enum class ListKeep {
    Pictures, // ".jpg" and ".png" in any case, each put at the front (the print wall)
    AllFiles, // every file, each appended (the two-camera program's picture wall)
};

void ListFilesRecursive(const QString& folder, QStringList& list,
                        ListKeep keep = ListKeep::Pictures);
