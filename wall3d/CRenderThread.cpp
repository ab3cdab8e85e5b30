/*
 * Runs the loop that creates the engine device, draws the frames and executes queued tasks, all on
 * one thread. Other threads change the flags and the queue under m_mutex and wake the loop through
 * m_wake. run() asks nextPass() what is due, draws with the mutex released, and lets runOneTask()
 * fit work in between. Where both locks are held, the scene lock is taken first and m_mutex
 * second; the reverse order could deadlock.
 */
#include "CRenderThread.h"

#include "CRenderContext.h"

using namespace irr;

namespace vemo::wall {

CRenderThread::CRenderThread(std::recursive_mutex& sceneLock, DeviceFactory factory)
    : m_sceneLock(sceneLock), m_factory(std::move(factory))
{}

CRenderThread::~CRenderThread()
{
    // Destroying a std::thread that is still joinable terminates the process, so the thread is
    // joined here. If it was never created or has already ended, the call returns at once.
    controlRenderThread(End);
}

void CRenderThread::controlRenderThread(int command)
{
    if (!m_thread.joinable() && command != Create)
        return;
    switch (command) {
    case Create: {
        if (m_thread.joinable())
            return;
        std::promise<bool> started;
        m_started = started.get_future();
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            // The flags are set before the thread starts, so call() accepts work while the device
            // is still being made. If that fails, run() clears the queue and those callers get
            // false.
            m_paused = false;
            m_ending = false;
            m_running = true;
        }
        m_thread = std::thread(&CRenderThread::run, this, std::move(started));
        m_state = RenderState::Running;
        break;
    }
    case Pause:
        if (m_state != RenderState::Paused) {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_paused = true;
            m_state = RenderState::Paused;
        }
        break;
    case Resume: {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_paused = false;
        // A settled wall would otherwise wait for its keep-alive time before showing anything
        // after the pause.
        m_frameWanted = true;
        m_state = RenderState::Running;
        m_wake.notify_all();
        break;
    }
    case End: {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_ending = true;
            m_wake.notify_all();
        }
        // The join lasts until run() has finished the remaining tasks and the teardown.
        m_thread.join();
        m_state = RenderState::Ended;
        break;
    }
    default:
        break;
    }
}

bool CRenderThread::waitStarted()
{
    // get() uses up the future, so the answer can be fetched once per Create. Later calls, and
    // calls before Create, return false without waiting.
    return m_started.valid() && m_started.get();
}

void CRenderThread::post(Task task)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_tasks.push_back(std::move(task));
    m_wake.notify_all();
}

// Must not be called from a task: the render thread would wait for work that only it can run.
bool CRenderThread::call(Task task)
{
    // The promise is shared because a std::function must be copyable and a promise can only be
    // moved.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // Tested under the same lock as the push, so no task can enter the queue after run() has
        // cleared it for the last time.
        if (!m_running || m_ending)
            return false;
        m_tasks.push_back([task = std::move(task), done](IrrlichtDevice* device) {
            task(device);
            done->set_value();
        });
        m_wake.notify_all();
    }
    // A task dropped at the end breaks the promise; that counts as not run.
    try {
        finished.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

void CRenderThread::requestFrame()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_frameWanted = true;
    m_wake.notify_all();
}

void CRenderThread::setFolderLoaded(bool loaded)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_folderLoaded.exchange(loaded) == loaded)
        return;
    // The other kind of frame starts at once.
    m_frameWanted = true;
    m_nextFrame = Clock::now();
    // Moving the deadline is not enough while a frame is being drawn, because run() sets
    // m_nextFrame again afterwards; this flag tells it to keep the next frame immediate.
    m_kindChanged = true;
    m_wake.notify_all();
}

void CRenderThread::setViewVisible(bool visible)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_viewVisible.exchange(visible) == visible)
        return;
    m_frameWanted = true;
    m_nextFrame = Clock::now();
    m_kindChanged = true;
    m_wake.notify_all();
}

void CRenderThread::setPictures(video::ITexture* background, video::ITexture* pause1,
                                video::ITexture* pause2)
{
    // No reference is taken, so the textures must live as long as they may be drawn. There is no
    // lock either, since drawing reads them on the same thread.
    m_background = background;
    m_pause1 = pause1;
    m_pause2 = pause2;
}

bool CRenderThread::runOneTask(std::unique_lock<std::mutex>& lock, IrrlichtDevice* device)
{
    if (m_tasks.empty())
        return false;
    Task task = std::move(m_tasks.front());
    m_tasks.pop_front();
    // The mutex is free while the task runs, so other threads, and the task itself, can post more
    // work.
    lock.unlock();
    const Clock::time_point start = Clock::now();
    {
        std::lock_guard<std::recursive_mutex> scene(m_sceneLock);
        task(device);
    }
    task = nullptr; // what it held goes now, outside both locks
    // The estimate rises at once and fades by an eighth per task: after one of 16 ms, a task of 2
    // ms leaves 14 ms. One of 80 ms counts as 30 ms.
    const Clock::duration took = Clock::now() - start;
    lock.lock();
    // A one-off long task (the scene's set-up) would otherwise hold work back for many frames.
    m_taskEstimate = std::min<Clock::duration>(std::max(took, m_taskEstimate * 7 / 8),
                                               std::chrono::milliseconds(kWallFrameMs));
    // The task may have changed the scene, so even a settled wall draws again.
    m_frameWanted = true;
    return true;
}

CRenderThread::Next CRenderThread::nextPass(Clock::time_point* due) const
{
    const auto keepAlive = m_lastFrameStart + std::chrono::milliseconds(kKeepAliveMs);
    // The later deadline counts here. After a pass at 0 ms, m_nextFrame is 30 ms and keepAlive
    // 2000 ms, so the next pass comes at 2000 ms.
    if (!m_viewVisible.load()) {
        // Only the engine's own window events are looked at now and then.
        *due = std::max(m_nextFrame, keepAlive);
        return Next::Hidden;
    }
    // With a change of picture at 0 ms, m_nextFrame is 50 ms and m_nextFlip 100 ms: a wanted frame
    // comes at 50 ms, otherwise nothing is drawn until 100 ms.
    if (!m_folderLoaded.load()) {
        *due = m_frameWanted ? std::min(m_nextFrame, m_nextFlip) : m_nextFlip;
        return Next::Pause;
    }
    *due = m_frameWanted || m_sceneMoving ? m_nextFrame : keepAlive;
    return Next::Wall;
}

namespace {

// Draws a part of a picture (in the picture's own pixels) into a rectangle. Drivers that keep
// a big picture in a smaller texture take the part in the texture's pixels.
void drawPart(video::IVideoDriver* driver, video::ITexture* texture, const core::rect<s32>& to,
              const core::rect<s32>& part)
{
    const core::dimension2d<u32> original = texture->getOriginalSize();
    const core::dimension2d<u32> stored =
        driver->getDriverType() == video::EDT_OPENGL ? original : texture->getSize();
    // The product is taken in 64 bits so that it cannot overflow. For a picture 800 wide stored
    // 1024 wide, x = 400 becomes 512; equal sizes leave the value as it is.
    auto scale = [](s32 v, u32 to, u32 from) { return from ? s32(s64(v) * to / from) : v; };
    const core::rect<s32> source(scale(part.UpperLeftCorner.X, stored.Width, original.Width),
                                 scale(part.UpperLeftCorner.Y, stored.Height, original.Height),
                                 scale(part.LowerRightCorner.X, stored.Width, original.Width),
                                 scale(part.LowerRightCorner.Y, stored.Height, original.Height));
    driver->draw2DImage(texture, to, source);
}

} // namespace

void CRenderThread::drawBackground(video::IVideoDriver* driver)
{
    if (!m_background)
        return;
    const core::dimension2d<u32> screen = driver->getScreenSize();
    const core::dimension2d<u32> size = m_background->getOriginalSize();
    drawPart(driver, m_background, core::rect<s32>(0, 0, s32(screen.Width), s32(screen.Height)),
             core::rect<s32>(0, 0, s32(size.Width), s32(size.Height)));
}

void CRenderThread::drawPauseFrame(video::IVideoDriver* driver, bool change)
{
    // The background covers the whole view: clearing under it would be wasted.
    driver->beginScene(!m_background, false, video::SColor(255, 0, 0, 0));
    drawBackground(driver);
    const core::dimension2d<u32> screen = driver->getScreenSize();
    // The toggle names the picture for the next change. If it is false, a change shows m_pause1
    // and sets it to true; a repeat frame then takes !true and shows m_pause1 again.
    const bool next = m_pauseToggle.load();
    const bool second = change ? next : !next; // else the picture shown last
    if (change)
        m_pauseToggle.store(!next);
    video::ITexture* picture = second ? m_pause2 : m_pause1;
    if (picture) {
        // Centres the 800 x 600 picture: on a 1920 x 1080 screen its corner lies at (560, 240).
        const core::position2d<s32> at(s32(screen.Width) / 2 - 400, s32(screen.Height) / 2 - 300);
        drawPart(driver, picture, core::rect<s32>(at, core::dimension2d<s32>(800, 600)),
                 core::rect<s32>(0, 0, 800, 600));
    }
    driver->endScene();
    ++m_pauseFrames;
}

void CRenderThread::drawWallFrame(IrrlichtDevice* device)
{
    std::lock_guard<std::recursive_mutex> scene(m_sceneLock);
    video::IVideoDriver* driver = device->getVideoDriver();
    driver->beginScene(!m_background, true, video::SColor(255, 0, 0, 0));
    drawBackground(driver);
    device->getSceneManager()->drawAll();
    driver->endScene();
    ++m_wallFrames;
    // Without a motion check the scene counts as moving, so wall frames keep coming at the full
    // rate.
    const bool moving = m_moving ? m_moving() : true;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_sceneMoving = moving;
}

void CRenderThread::run(std::promise<bool> started)
{
    IrrlichtDevice* device = m_factory ? m_factory() : nullptr;
    if (!device) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_running = false;
        // Destroying the queued tasks breaks their promises, which releases threads waiting in
        // call().
        m_tasks.clear();
        started.set_value(false);
        return;
    }
    CRenderContext::getInstance().setDevice(device);
    started.set_value(true);
    video::IVideoDriver* driver = device->getVideoDriver();

    std::unique_lock<std::mutex> lock(m_mutex);
    // The first frame is due at once.
    m_nextFrame = m_lastFrameStart = Clock::now();
    while (!m_ending) {
        const Clock::time_point now = Clock::now();
        Clock::time_point due{};
        const Next next = m_paused ? Next::Idle : nextPass(&due);
        if (next != Next::Idle && now >= due) {
            // Cleared before the mutex is released, so a request that arrives during drawing is
            // kept for the next pass.
            m_frameWanted = false;
            m_kindChanged = false;
            const bool change = next == Next::Pause && now >= m_nextFlip;
            if (change)
                m_nextFlip = now + std::chrono::milliseconds(kPauseFrameMs);
            lock.unlock();
            // run() returns false once the engine is closing. The lock is taken again because the
            // code after the loop expects it held.
            if (!device->run()) {
                lock.lock();
                break;
            }
            const Clock::time_point start = Clock::now();
            int periodMs = kHiddenPollMs;
            if (next == Next::Wall) {
                drawWallFrame(device);
                periodMs = m_frameIntervalMs.load();
            } else if (next == Next::Pause) {
                drawPauseFrame(driver, change);
                periodMs = kPauseFrameMs / 2;
            }
            if (m_observer && next != Next::Hidden)
                m_observer(next == Next::Wall ? Frame::Wall : Frame::Pause, start,
                           std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            lock.lock();
            m_lastFrameStart = start;
            // A change of kind while this frame was drawn is shown at once, not a period later.
            m_nextFrame = m_kindChanged ? start : start + std::chrono::milliseconds(periodMs);
            // However short the period, work gets its turn between two frames.
            runOneTask(lock, device);
            continue;
        }
        // Work runs while the next frame is not yet due, and only when the longest recent
        // task would still end before it; a pause frame may come a task late.
        if (next == Next::Idle || next == Next::Pause || now + m_taskEstimate < due) {
            // With 12 ms left, an estimate of 10 ms lets a task start, while 15 ms makes it wait
            // for its turn after the frame. After a task the loop starts over, since time and
            // flags have moved on.
            if (runOneTask(lock, device))
                continue;
        }
        // A paused loop has no deadline and sleeps until it is notified, but it still runs posted
        // tasks.
        if (next == Next::Idle)
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, due);
    }

    // Remaining work still runs (it may release engine objects), then the device goes.
    while (runOneTask(lock, device)) {
    }
    // The lock has been held since the queue was found empty, so call() cannot slip a task in
    // before this.
    m_running = false;
    m_tasks.clear();
    lock.unlock();
    if (m_teardown) {
        std::lock_guard<std::recursive_mutex> scene(m_sceneLock);
        m_teardown(device);
    }
    CRenderContext::getInstance().setDevice(nullptr);
    device->closeDevice();
    // closeDevice() only asks the engine to quit; this run() lets it process that request before
    // the device is dropped.
    device->run();
    device->drop();
}

} // namespace vemo::wall
