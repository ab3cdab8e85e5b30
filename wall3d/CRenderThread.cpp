#include "CRenderThread.h"

#include "CRenderContext.h"

#include <chrono>

using namespace irr;

namespace vemo::wall {

CRenderThread::CRenderThread(std::recursive_mutex& sceneLock, DeviceFactory factory)
    : m_sceneLock(sceneLock), m_factory(std::move(factory))
{}

CRenderThread::~CRenderThread()
{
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
    return m_started.valid() && m_started.get();
}

void CRenderThread::post(Task task)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_tasks.push_back(std::move(task));
    m_wake.notify_all();
}

bool CRenderThread::call(Task task)
{
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard<std::mutex> guard(m_mutex);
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

void CRenderThread::setPictures(video::ITexture* background, video::ITexture* pause1,
                                video::ITexture* pause2)
{
    m_background = background;
    m_pause1 = pause1;
    m_pause2 = pause2;
}

void CRenderThread::runTasks(IrrlichtDevice* device)
{
    std::deque<Task> tasks;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        tasks.swap(m_tasks);
    }
    if (tasks.empty())
        return;
    std::lock_guard<std::recursive_mutex> scene(m_sceneLock);
    for (Task& task : tasks)
        task(device);
}

void CRenderThread::idle(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms),
                    [&] { return m_ending || !m_tasks.empty(); });
}

void CRenderThread::drawPauseFrame(video::IVideoDriver* driver)
{
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    if (m_background)
        driver->draw2DImage(m_background, core::position2d<s32>(0, 0));
    const core::dimension2d<u32> screen = driver->getScreenSize();
    const bool second = m_pauseToggle.load();
    video::ITexture* picture = second ? m_pause2 : m_pause1;
    if (picture)
        driver->draw2DImage(
            picture,
            core::position2d<s32>(s32(screen.Width) / 2 - 400, s32(screen.Height) / 2 - 300),
            core::rect<s32>(0, 0, 800, 600), nullptr, video::SColor(255, 255, 255, 255), false);
    m_pauseToggle.store(!second);
    driver->endScene();
    ++m_pauseFrames;
}

void CRenderThread::drawWallFrame(IrrlichtDevice* device)
{
    std::lock_guard<std::recursive_mutex> scene(m_sceneLock);
    video::IVideoDriver* driver = device->getVideoDriver();
    driver->beginScene(true, true, video::SColor(255, 0, 0, 0));
    if (m_background)
        driver->draw2DImage(m_background, core::position2d<s32>(0, 0));
    device->getSceneManager()->drawAll();
    driver->endScene();
    ++m_wallFrames;
}

void CRenderThread::run(std::promise<bool> started)
{
    IrrlichtDevice* device = m_factory ? m_factory() : nullptr;
    if (!device) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_running = false;
        m_tasks.clear();
        started.set_value(false);
        return;
    }
    CRenderContext::getInstance().setDevice(device);
    started.set_value(true);
    video::IVideoDriver* driver = device->getVideoDriver();

    while (true) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // A paused thread still takes work, but draws nothing.
            m_wake.wait(lock, [&] { return m_ending || !m_paused || !m_tasks.empty(); });
            if (m_ending)
                break;
        }
        if (!device->run())
            break;
        runTasks(device);
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_paused || m_ending)
                continue;
        }
        if (!m_viewVisible.load()) {
            idle(30);
        } else if (!m_folderLoaded.load()) {
            drawPauseFrame(driver);
            idle(100);
        } else {
            drawWallFrame(device);
            if (const int ms = m_frameIntervalMs.load(); ms > 0)
                idle(ms);
        }
    }

    // Remaining work still runs (it may release engine objects), then the device goes.
    runTasks(device);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_running = false;
        m_tasks.clear();
    }
    if (m_teardown) {
        std::lock_guard<std::recursive_mutex> scene(m_sceneLock);
        m_teardown(device);
    }
    CRenderContext::getInstance().setDevice(nullptr);
    device->closeDevice();
    device->run();
    device->drop();
}

} // namespace vemo::wall
