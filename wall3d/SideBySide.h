#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vemo::wall {

// Runs `work` on `threads` threads at once and returns when every one has returned; `then`
// runs on each thread after its work, and the call does not wait for it. Each thread gets its
// own copy of both. The threads are those of Qt's shared pool, widened by their number while
// they work: in a thread of that pool Qt scales and converts a picture inline, where from any
// other thread it splits the job into tasks for the pool and waits for them.
template <typename Work, typename Then>
void runSideBySide(int threads, const Work& work, const Then& then)
{
    static std::mutex widening;
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool) {
        // Late in the program's end the pool is gone.
        std::vector<std::thread> own;
        for (int t = 1; t < threads; ++t)
            own.emplace_back(work);
        work();
        for (std::thread& t : own)
            t.join();
        then();
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(widening);
        pool->setMaxThreadCount(pool->maxThreadCount() + threads);
    }
    auto finished = std::make_shared<QSemaphore>();
    for (int t = 0; t < threads; ++t)
        pool->start([work, then, finished] {
            work();
            finished->release();
            then();
        });
    finished->acquire(threads);
    const std::lock_guard<std::mutex> guard(widening);
    pool->setMaxThreadCount(pool->maxThreadCount() - threads);
}

template <typename Work> void runSideBySide(int threads, const Work& work)
{
    runSideBySide(threads, work, [] {});
}

} // namespace vemo::wall
