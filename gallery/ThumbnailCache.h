#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// The print wall's thumbnails: decoded when asked for, at their cell size, on a few threads
// at once, the pictures of the latest request first; at most `capacity` are kept, the least
// recently asked for going first. A picture that cannot be read gets an empty (black)
// thumbnail. Lives on the GUI thread; results come back to it as `ready`.
class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailCache(int capacity, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The size every thumbnail has; a new size drops the thumbnails made so far.
    void setSize(QSize size);
    QSize size() const { return m_size; }
    void setCapacity(int capacity);
    int capacity() const { return m_capacity; }

    // The thumbnail of a picture, null while it is not made.
    QImage find(const QString& path) const;
    // Asks for these pictures, the most urgent first; what an earlier request asked for and
    // has not begun is dropped. Thumbnails of the latest request are never dropped for room.
    void request(const QStringList& paths);
    int count() const { return int(m_thumbnails.size()); }
    // Waits until everything asked for is made and delivered (tests).
    void waitIdle();

signals:
    void ready(const QString& path);

private:
    struct Entry {
        QImage image;
        quint64 used = 0;
    };
    void run();
    void deliver(quint64 generation, const QString& path, const QImage& image);
    void evict();

    QSize m_size;
    int m_capacity;
    QHash<QString, Entry> m_thumbnails;
    QStringList m_wanted; // the latest request
    quint64 m_clock = 0;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<QString> m_queue;
    QStringList m_decoding;
    int m_undelivered = 0;
    quint64 m_generation = 0; // of m_size
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
