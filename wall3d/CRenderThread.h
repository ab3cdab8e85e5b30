#pragma once

#include <irrlicht.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace vemo::wall {

enum class RenderState { None = 0, Paused = 1, Running = 2, Ended = 3 };

// The one thread that owns the engine device: it creates it (the OpenGL context belongs to
// the creating thread), runs the work other threads hand it, and draws either the wall or,
// while no folder is loaded, the two alternating pause pictures. Frames of the wall are drawn
// under the scene lock. Control from the GUI thread; nobody may hold the scene lock while
// calling controlRenderThread(End) or call().
class CRenderThread {
public:
    using DeviceFactory = std::function<irr::IrrlichtDevice*()>;
    using Task = std::function<void(irr::IrrlichtDevice*)>;
    enum Command { Create = 0, Pause = 1, Resume = 2, End = 3 };

    CRenderThread(std::recursive_mutex& sceneLock, DeviceFactory factory);
    ~CRenderThread();
    CRenderThread(const CRenderThread&) = delete;
    CRenderThread& operator=(const CRenderThread&) = delete;

    // 0 create, 1 pause, 2 resume, 3 end (joins). Without a thread only 0 acts.
    void controlRenderThread(int command);
    RenderState state() const { return m_state.load(); }
    // After Create: waits until the device exists; false when it could not be made.
    bool waitStarted();

    // Runs on the render thread before the next frame, under the scene lock.
    void post(Task task);
    // The same, waiting until it ran; false when the thread is gone.
    bool call(Task task);

    // Runs on the render thread once the loop ended, before the device is released.
    void setTeardown(Task task) { m_teardown = std::move(task); }

    void setFolderLoaded(bool loaded) { m_folderLoaded.store(loaded); }
    bool folderLoaded() const { return m_folderLoaded.load(); }
    void setViewVisible(bool visible) { m_viewVisible.store(visible); }
    void setFrameIntervalMs(int ms) { m_frameIntervalMs.store(ms); }
    // Pictures drawn at start-up; set from a task on the render thread.
    void setPictures(irr::video::ITexture* background, irr::video::ITexture* pause1,
                     irr::video::ITexture* pause2);
    // Wall frames and pause frames drawn so far.
    unsigned wallFrames() const { return m_wallFrames.load(); }
    unsigned pauseFrames() const { return m_pauseFrames.load(); }
    // Which pause picture the next pause frame shows (false: the first).
    bool pauseToggle() const { return m_pauseToggle.load(); }

private:
    void run(std::promise<bool> started);
    void runTasks(irr::IrrlichtDevice* device);
    void drawPauseFrame(irr::video::IVideoDriver* driver);
    void drawWallFrame(irr::IrrlichtDevice* device);
    // Sleeps up to ms; returns early when ending or when work arrives.
    void idle(int ms);

    std::recursive_mutex& m_sceneLock;
    DeviceFactory m_factory;
    Task m_teardown;
    std::thread m_thread;
    std::future<bool> m_started;
    std::atomic<RenderState> m_state{RenderState::None};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_paused = false;
    bool m_ending = false;
    bool m_running = false;

    std::atomic<bool> m_folderLoaded{false};
    std::atomic<bool> m_viewVisible{true};
    std::atomic<int> m_frameIntervalMs{30};
    std::atomic<bool> m_pauseToggle{false};
    std::atomic<unsigned> m_wallFrames{0};
    std::atomic<unsigned> m_pauseFrames{0};
    irr::video::ITexture* m_background = nullptr;
    irr::video::ITexture* m_pause1 = nullptr;
    irr::video::ITexture* m_pause2 = nullptr;
};

} // namespace vemo::wall
