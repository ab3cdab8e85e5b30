#pragma once

#include "WorkerThreads.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>

// What a save hands to its upload; copied, so a later save changes nothing here.
struct FtpUploadJob {
    QString localPath;  // the save's WithTemplate picture
    QString remotePath; // FtpRemotePath of the save's upload name
};

// The remote path of an upload: the name, or folder + "/" + name with "\" in the folder
// taken as "/".
QString FtpRemotePath(const QString& remoteFolder, const QString& uploadName);

// Uploads each save's picture on a thread of its own through the process-wide FTP session.
// Uploads run one at a time in the order they were started. When the server dropped the
// connection, or the session is closed (an earlier reconnect failed), the session is opened
// again (g_ftpServer, g_ftpUser, g_ftpPassword, g_ftpPort) and the upload tried once more. A
// failed upload discards the window's QR code and shows a message box; the next upload waits
// until the box is closed. Owned and used by the GUI thread; the destructor stops and joins
// the threads.
class FtpUploader {
public:
    struct Gui {
        QObject* context = nullptr;      // the calls below run in its thread (null: qApp)
        std::function<void()> discardQr; // the window drops its QR code
        QString caption;                 // the application's title
    };

    explicit FtpUploader(Gui gui);
    ~FtpUploader();
    FtpUploader(const FtpUploader&) = delete;
    FtpUploader& operator=(const FtpUploader&) = delete;

    // Starts the upload of one save; returns at once.
    void start(const FtpUploadJob& job);
    // Abandons a running transfer and any box wait, and joins every upload thread.
    void stop();
    // The station closes: the uploads started go on (failures only logged, no box) for up to
    // `limit`; those not finished then are abandoned and named in the log. True when all ended.
    bool finish(std::chrono::milliseconds limit);
    // How long a closing station waits for its uploads: each ends by itself well before,
    // through the session's connect, reply and stall timeouts, unless it keeps moving slowly.
    static constexpr std::chrono::seconds kCloseWait{60};
    // True when all started uploads have ended within timeoutMs (tests).
    bool waitIdle(int timeoutMs);

    // The upload of one save, run on its own thread; returns 0.
    unsigned FtpUploadThread(const FtpUploadJob& job);

    static inline const QString kRetryFailedText = QStringLiteral("上传失败，重置错误");
    static inline const QString kFailedText = QStringLiteral("上传Ftp失败\n");

private:
    void fail(const FtpUploadJob& job, const QString& text);

    Gui m_gui;
    QPointer<QObject> m_context;
    std::mutex m_uploadLock;
    WorkerThreads m_threads;
    std::atomic<bool> m_closing{false};
    std::mutex m_pendingMutex;
    std::list<FtpUploadJob> m_pending; // started and not yet ended
};
