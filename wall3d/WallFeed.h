#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace vemo::wall {

// What one copy-data message to the wall asks for.
struct FeedRequest {
    enum Kind { None, Add, Folder };
    Kind kind = None;
    QString path;
    bool templateMode = false; // the text names a "3Dtemplate" path
};

// Reads a feed message: exactly the bytes sent, UTF-8, blanks trimmed; "add#" (exact case) adds
// one picture, anything else is a folder. A relative name with dwData 0 is taken below
// `startFolder`; a path that does not exist asks for nothing (the template flag still follows).
// A text naming a "3Dtemplate" path calls `onTemplate` before the path is tested.
FeedRequest parseFeed(quint64 dwData, const QByteArray& data, const QString& startFolder,
                      const std::function<bool(const QString&)>& exists = {},
                      const std::function<void()>& onTemplate = {});

} // namespace vemo::wall
