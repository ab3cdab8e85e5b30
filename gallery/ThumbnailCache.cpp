/*
 * Decodes pictures on worker threads and hands the results back to the object's own thread.
 * request refills the queue, run takes paths from its front and decodes them with the mutex
 * released, and a queued call to deliver stores the image, evicts and emits ready. The mutex
 * guards what the workers share: queue, decoding list, size, generation, counter and stop flag.
 * The thumbnail map, the wanted list and the clock are not touched by the workers and so are used
 * without it.
 */
#include "ThumbnailCache.h"

#include "PictureFile.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

ThumbnailCache::ThumbnailCache(int capacity, QObject* parent)
    : QObject(parent), m_capacity(std::max(1, capacity))
{
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back(&ThumbnailCache::run, this);
}

ThumbnailCache::~ThumbnailCache()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Set under the mutex so that a worker about to sleep cannot miss it. A decode in progress
        // still runs to its end before the join returns.
        m_stop = true;
        m_queue.clear();
        m_wake.notify_all();
    }
    for (std::thread& t : m_threads)
        t.join();
}

void ThumbnailCache::setSize(QSize size)
{
    if (size == m_size)
        return;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_size = size;
    // Lets deliver recognise and discard a decode that began at the old size.
    ++m_generation;
    m_queue.clear();
    m_thumbnails.clear();
}

void ThumbnailCache::setCapacity(int capacity)
{
    m_capacity = std::max(1, capacity);
    evict();
}

QImage ThumbnailCache::find(const QString& path) const
{
    const auto it = m_thumbnails.constFind(path);
    return it == m_thumbnails.constEnd() ? QImage() : it->image;
}

void ThumbnailCache::request(const QStringList& paths)
{
    m_wanted = paths;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_queue.clear();
    for (const QString& path : paths) {
        const auto it = m_thumbnails.find(path);
        if (it != m_thumbnails.end())
            it->used = ++m_clock;
        else if (!m_decoding.contains(path) &&
                 std::find(m_queue.begin(), m_queue.end(), path) == m_queue.end())
            m_queue.push_back(path);
    }
    m_wake.notify_all();
}

void ThumbnailCache::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        const QString path = m_queue.front();
        m_queue.pop_front();
        // Copied under the lock, because setSize may change both while the decode runs unlocked.
        const QSize size = m_size;
        const quint64 generation = m_generation;
        m_decoding.append(path);
        ++m_undelivered;
        lock.unlock();
        pictures::DecodeOptions options;
        options.sizeFor = [size](QSize) { return size; };
        options.upright = true;
        QImage image = size.isEmpty() ? QImage() : pictures::decode(path, options);
        // An unreadable picture gets a black image so that it counts as made; otherwise each
        // request would queue it again.
        if (image.isNull() && !size.isEmpty()) {
            image = QImage(size, QImage::Format_RGB32);
            image.fill(Qt::black);
        }
        QMetaObject::invokeMethod(
            this, [this, generation, path, image] { deliver(generation, path, image); },
            Qt::QueuedConnection);
        lock.lock();
        m_decoding.removeOne(path);
    }
}

void ThumbnailCache::deliver(quint64 generation, const QString& path, const QImage& image)
{
    bool current = false;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        current = generation == m_generation;
        // Counted down before the generation test, so discarded results also let waitIdle finish.
        --m_undelivered;
        m_idle.notify_all();
    }
    if (!current || image.isNull())
        return;
    m_thumbnails[path] = {image, ++m_clock};
    evict();
    emit ready(path);
}

void ThumbnailCache::evict()
{
    // Linear search for the lowest stamp outside the latest request. The count can stay above the
    // capacity: with room for 2 and 3 wanted thumbnails, all 3 remain.
    while (m_thumbnails.size() > m_capacity) {
        auto oldest = m_thumbnails.end();
        for (auto it = m_thumbnails.begin(); it != m_thumbnails.end(); ++it)
            if (!m_wanted.contains(it.key()) &&
                (oldest == m_thumbnails.end() || it->used < oldest->used))
                oldest = it;
        if (oldest == m_thumbnails.end())
            return; // all of them are on the page asked for last
        m_thumbnails.erase(oldest);
    }
}

void ThumbnailCache::waitIdle()
{
    while (true) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_queue.empty() && m_undelivered == 0)
                return;
        }
        // The deliver calls are posted to this very thread, so they must be dispatched here or the
        // counter would never reach 0. The mutex is released first because deliver locks it too.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait_for(lock, std::chrono::milliseconds(5));
    }
}
