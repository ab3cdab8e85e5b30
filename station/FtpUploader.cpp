/*
 * Uploads saved pictures over one shared FTP session, each on a worker thread. start records the
 * job in m_pending and hands it to m_threads, where FtpUploadThread holds m_uploadLock through the
 * transfer, the single retry and any error box. fail posts that box to the GUI thread and waits
 * for it. stop cancels and joins, while finish first gives the uploads a time limit and logs what
 * is left in m_pending.
 */
#include "FtpUploader.h"

#include "FtpSettings.h"

#include "Seams.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <memory>

QString FtpRemotePath(const QString& remoteFolder, const QString& uploadName)
{
    if (remoteFolder.isEmpty())
        return uploadName;
    QString folder = remoteFolder;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder + QLatin1Char('/') + uploadName;
}

FtpUploader::FtpUploader(Gui gui)
    : m_gui(std::move(gui)), m_context(m_gui.context ? m_gui.context : qApp)
{}

FtpUploader::~FtpUploader()
{
    stop();
}

void FtpUploader::start(const FtpUploadJob& job)
{
    // List iterators survive inserts and erases of other entries, so each task can remove exactly
    // its own job, even beside an equal one.
    std::list<FtpUploadJob>::iterator entry;
    {
        const std::lock_guard lock(m_pendingMutex);
        entry = m_pending.insert(m_pending.end(), job);
    }
    m_threads.start([this, job, entry] {
        FtpUploadThread(job);
        const std::lock_guard lock(m_pendingMutex);
        m_pending.erase(entry);
    });
}

void FtpUploader::stop()
{
    // Cancelling comes before the join so that a running transfer does not hold it up, and is
    // taken back once the threads are done.
    FtpCancelTransfers(true);
    m_threads.stop();
    FtpCancelTransfers(false);
}

bool FtpUploader::finish(std::chrono::milliseconds limit)
{
    m_closing = true;
    m_threads.wakeAll();
    const bool done = m_threads.waitIdle(limit);
    if (!done) {
        const std::lock_guard lock(m_pendingMutex);
        for (const FtpUploadJob& job : m_pending)
            qWarning("ftp: the upload of %s as %s did not finish before the station closed",
                     qUtf8Printable(job.localPath), qUtf8Printable(job.remotePath));
    }
    stop();
    return done;
}

bool FtpUploader::waitIdle(int timeoutMs)
{
    return m_threads.waitIdle(std::chrono::milliseconds(timeoutMs));
}

unsigned FtpUploader::FtpUploadThread(const FtpUploadJob& job)
{
    const std::lock_guard lock(m_uploadLock);
    // A job that got the lock only after stop began leaves without touching the session.
    if (m_threads.stopping())
        return 0;
    QString error;
    if (FtpPutFile(job.remotePath, job.localPath, error))
        return 0;
    // A transfer cut off by stop also comes back as failed, which is no error to report.
    if (m_threads.stopping())
        return 0;
    if (error == kFtpResetText) {
        // A reconnect that fails leaves the code pointing at nothing, like a failed retry.
        if (FtpConnect(g_ftpServer, g_ftpUser, g_ftpPassword, g_ftpPort)) {
            QString retryError;
            if (FtpPutFile(job.remotePath, job.localPath, retryError) || m_threads.stopping())
                return 0;
        }
        fail(job, kRetryFailedText);
    } else {
        fail(job, kFailedText + error);
    }
    return 0;
}

void FtpUploader::fail(const FtpUploadJob& job, const QString& text)
{
    qWarning("ftp: the upload of %s as %s failed: %s", qUtf8Printable(job.localPath),
             qUtf8Printable(job.remotePath), qUtf8Printable(QString(text).replace(u'\n', u' ')));
    // A closing station has no window to tell.
    if (m_threads.stopping() || m_closing || !m_context)
        return;
    if (m_gui.discardQr)
        QMetaObject::invokeMethod(m_context, m_gui.discardQr, Qt::QueuedConnection);

    // The box is shown on the GUI thread; this upload keeps the lock until it is closed.
    struct Closed {
        std::mutex mutex;
        std::condition_variable cv;
        bool closed = false;
    };
    // Shared, because this thread may leave on stop or closing while the posted call still needs
    // the mutex and the flag.
    auto closed = std::make_shared<Closed>();
    platform::MsgBox box;
    box.caption = m_gui.caption;
    box.text = text;
    box.icon = platform::MsgIcon::None;
    QMetaObject::invokeMethod(
        m_context,
        [box, closed] {
            platform::messageBox(box);
            {
                const std::lock_guard lock(closed->mutex);
                closed->closed = true;
            }
            closed->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(closed->mutex);
    // Only the closed box signals cv, so stop and closing are polled every 50 ms.
    while (!closed->closed && !m_threads.stopping() && !m_closing)
        closed->cv.wait_for(lock, std::chrono::milliseconds(50));
}
