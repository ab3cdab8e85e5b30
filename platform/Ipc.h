#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace platform::ipc {

// Messages between windows of different processes. A window that others address listens on
// a Unix-domain socket named after its title in the suite's private runtime folder. Only
// peers of the same user are served; a message larger than the receiver's cap, or one that
// is not a well-formed frame, is dropped and changes nothing.

constexpr qint64 kDefaultMaxMessageBytes = 1 << 20;

// The receiving side of a window. Lives on the thread that created it (the GUI thread for
// windows); handlers run there. At most kMaxPeers connections are served at once (more are
// closed at once), and a listener that stopped (when the process ran out of file
// descriptors, say) is made again as soon as it can be.
class Endpoint : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPeers = 32;
    static constexpr int kRelistenMs = 500;

    using CopyDataHandler = std::function<int(quint64 dwData, const QByteArray& data)>;
    using MessageHandler = std::function<void(quint32 message, qint64 wParam, qint64 lParam)>;
    using ActivateHandler = std::function<void()>;

    explicit Endpoint(QObject* parent = nullptr);
    ~Endpoint() override;

    // Starts listening as `title`. False when a live window of that title exists already or
    // the socket cannot be made.
    bool listen(const QString& title);
    void close();
    bool isListening() const;
    QString title() const { return m_title; }

    void setMaxMessageBytes(qint64 bytes) { m_maxBytes = bytes; }
    void setCopyDataHandler(CopyDataHandler h) { m_onCopyData = std::move(h); }
    // Posted messages are handled after the sender has been released, as a queued call.
    void setMessageHandler(MessageHandler h) { m_onMessage = std::move(h); }
    void setActivateHandler(ActivateHandler h) { m_onActivate = std::move(h); }

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    void keepListening();

    QLocalServer* m_server = nullptr;
    QTimer* m_watch = nullptr;
    int m_peers = 0;
    bool m_relistening = false;
    QString m_title;
    qint64 m_maxBytes = kDefaultMaxMessageBytes;
    CopyDataHandler m_onCopyData;
    MessageHandler m_onMessage;
    ActivateHandler m_onActivate;
};

// The socket path a window of this title listens on (empty without a runtime folder).
QString socketPath(const QString& title);

// True when a window of this title listens now. Callable from any thread.
bool findWindow(const QString& title);
// Waits up to timeoutMs for a window of this title; `stop` ends the wait early.
bool waitForWindow(const QString& title, int timeoutMs, const std::function<bool()>& stop = {});

// Delivers data to the window and returns its handler's result; nothing when no such window
// listens, the peer is not this user's, or no answer came within timeoutMs. Any thread.
std::optional<int> sendCopyData(const QString& title, quint64 dwData, const QByteArray& data,
                                int timeoutMs = 5000);
// Queues a message in the window; true when the window accepted it.
bool postMessage(const QString& title, quint32 message, qint64 wParam = 0, qint64 lParam = 0,
                 int timeoutMs = 2000);
// Asks the window to raise itself; true when it accepted the request.
bool activate(const QString& title, int timeoutMs = 2000);

} // namespace platform::ipc
