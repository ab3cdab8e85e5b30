#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The files of one save, as the save will write them, for its hand-off to the server station.
struct ServerSendJob {
    QString picturePath; // WithTemplate
    QString leafPath;    // Leaf (display type 2), or empty
    QString audioPath;   // voice note, or empty
    QString photoPath;   // NoTemplate
};

// Hands each save of a client station to the server station as part of the save: Keep
// before any file of the sign-in is in place keeps its entry on disk, with the picture (the
// Leaf picture for display type 2), the voice note and the photo, so a crash from then on
// loses nothing for the server; Finish then sends it when the save succeeded or forgets it
// when it failed. Display types other than 1 to 5 send nothing. The service keeps the
// sign-in until the server confirmed it. Any one thread.
class ServerSender {
public:
    using KeepFn = std::function<QByteArray(const QString& picture, const QString& voice,
                                            const QString& photo)>;
    using TicketFn = std::function<void(const QByteArray& ticket)>;
    using DisplayTypeFn = std::function<int()>;

    // Defaults: Halvex KeepForServer, SendKept, DropKept and GetDisPlayType.
    explicit ServerSender(KeepFn keep = {}, TicketFn send = {}, TicketFn drop = {},
                          DisplayTypeFn displayType = {});

    // Empty when nothing was kept (no server, or no display type that sends).
    QByteArray Keep(const ServerSendJob& planned) const;
    void Finish(const QByteArray& ticket, bool saved) const;

private:
    KeepFn m_keep;
    TicketFn m_send;
    TicketFn m_drop;
    DisplayTypeFn m_displayType;
};
