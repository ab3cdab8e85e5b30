/*
 * Turns one message's bytes into a request in a single pass: the text is cleaned, its prefix taken
 * off and its path completed before existence is tested.
 */
#include "WallFeed.h"

#include <QDir>
#include <QFileInfo>

namespace vemo::wall {

FeedRequest parseFeed(quint64 dwData, const QByteArray& data, const QString& startFolder,
                      const std::function<bool(const QString&)>& exists,
                      const std::function<void()>& onTemplate)
{
    FeedRequest request;
    QByteArray bytes = data;
    // A sender may count the terminator in; nothing after the text is read.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    QString text = QString::fromUtf8(bytes).trimmed();
    // A NUL still inside the text rejects the whole message, before the template handler can run.
    if (text.isEmpty() || text.contains(QChar(0)))
        return request;
    bool add = false;
    if (text.startsWith(QLatin1String("add#"), Qt::CaseSensitive)) {
        add = true;
        text = text.mid(4);
    }
    // With dwData 0 and start folder "D:/wall", "add#a.jpg" becomes "D:/wall/a.jpg"; with another
    // dwData, "a.jpg" is tested as it stands.
    if (dwData == 0 && QDir::isRelativePath(text))
        text = startFolder + QLatin1Char('/') + text;
    // Looks at the completed path, so a match within startFolder counts too.
    request.templateMode = text.contains(QLatin1String("3Dtemplate"), Qt::CaseSensitive);
    if (request.templateMode && onTemplate)
        onTemplate();
    const bool found = exists ? exists(text) : QFileInfo::exists(text);
    if (!found)
        return request;
    request.kind = add ? FeedRequest::Add : FeedRequest::Folder;
    request.path = text;
    return request;
}

} // namespace vemo::wall
