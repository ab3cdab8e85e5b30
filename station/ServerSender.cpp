/*
 * Hands the files of a save to the server in two steps joined by a ticket. Keep comes first and
 * returns the ticket; Finish takes it with the outcome of the save. An empty ticket makes Finish
 * do nothing, so callers need no test of their own.
 */
#include "ServerSender.h"

#include "Display.h"
#include "StationNetwork.h"

ServerSender::ServerSender(KeepFn keep, TicketFn send, TicketFn drop, DisplayTypeFn displayType)
    : m_keep(keep ? std::move(keep) : KeepFn(&KeepForServer)),
      m_send(send ? std::move(send) : TicketFn(&SendKept)),
      m_drop(drop ? std::move(drop) : TicketFn(&DropKept)),
      m_displayType(displayType ? std::move(displayType) : DisplayTypeFn(&GetDisPlayType))
{}

QByteArray ServerSender::Keep(const ServerSendJob& planned) const
{
    // Asked on each call, so the type is not remembered between saves.
    const int type = m_displayType();
    if (type < 1 || type > 5)
        return {};
    const QString& picture = type == 2 ? planned.leafPath : planned.picturePath;
    const QByteArray ticket = m_keep(picture, planned.audioPath, planned.photoPath);
    if (ticket.isEmpty())
        qWarning("station: the sign-in %s was not taken for the server station (none set)",
                 qUtf8Printable(picture));
    return ticket;
}

void ServerSender::Finish(const QByteArray& ticket, bool saved) const
{
    if (ticket.isEmpty())
        return;
    if (saved)
        m_send(ticket);
    else
        m_drop(ticket);
}
