#pragma once

#include "WorkerThreads.h"

#include <QString>

#include <functional>

// The files of one save, copied for its hand-off to the server station.
struct ServerSendJob {
    QString picturePath; // WithTemplate
    QString leafPath;    // Leaf (display type 2), or empty
    QString audioPath;   // voice note, or empty
    QString photoPath;   // NoTemplate
};

// Hands each save of a client station to the server station on a thread of its own: it
// waits up to 1.5 s for the voice note to be written, then hands over picture (the Leaf
// picture for display type 2), voice note and photo; the service keeps them until the server
// confirmed them (OnSendFile). Display types other than 1 to 5 send nothing. Owned by the GUI
// thread; the destructor stops and joins the threads.
class ServerSender {
public:
    using SendFn =
        std::function<int(const QString& picture, const QString& voice, const QString& photo)>;
    using DisplayTypeFn = std::function<int()>;

    // Defaults: Halvex OnSendFile and GetDisPlayType.
    explicit ServerSender(SendFn send = {}, DisplayTypeFn displayType = {});
    ~ServerSender();
    ServerSender(const ServerSender&) = delete;
    ServerSender& operator=(const ServerSender&) = delete;

    void start(const ServerSendJob& job);
    void stop();
    bool waitIdle(int timeoutMs);

    // The hand-off of one save; returns 0.
    unsigned SendToServerThread(const ServerSendJob& job);

    static constexpr int kVoiceWaitSteps = 15;
    static constexpr int kVoiceWaitStepMs = 100;

private:
    SendFn m_send;
    DisplayTypeFn m_displayType;
    WorkerThreads m_threads;
};
