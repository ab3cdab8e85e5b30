#include "ServerSender.h"

#include "Display.h"
#include "StationNetwork.h"

#include <QFileInfo>

ServerSender::ServerSender(SendFn send, DisplayTypeFn displayType)
    : m_send(send ? std::move(send) : SendFn(&OnSendFile)),
      m_displayType(displayType ? std::move(displayType) : DisplayTypeFn(&GetDisPlayType))
{}

ServerSender::~ServerSender()
{
    stop();
}

void ServerSender::start(const ServerSendJob& job)
{
    m_threads.start([this, job] { SendToServerThread(job); });
}

void ServerSender::stop()
{
    m_threads.stop();
}

bool ServerSender::waitIdle(int timeoutMs)
{
    return m_threads.waitIdle(std::chrono::milliseconds(timeoutMs));
}

unsigned ServerSender::SendToServerThread(const ServerSendJob& job)
{
    if (!job.audioPath.isEmpty()) {
        for (int i = 0; i < kVoiceWaitSteps && !QFileInfo::exists(job.audioPath); ++i) {
            if (m_threads.waitFor(std::chrono::milliseconds(kVoiceWaitStepMs)))
                return 0;
        }
    }
    const int type = m_displayType();
    if (type < 1 || type > 5)
        return 0;
    const QString& picture = type == 2 ? job.leafPath : job.picturePath;
    if (!m_send(picture, job.audioPath, job.photoPath))
        qWarning("station: the sign-in %s was not taken for the server station (none connected)",
                 qUtf8Printable(picture));
    return 0;
}
