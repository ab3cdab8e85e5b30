#pragma once

#include <irrlicht.h>

#include <atomic>
#include <chrono>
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
// while no folder is loaded, the two alternating pause pictures.
//
// Frames keep a deadline: a wall frame starts kWallFrameMs after the previous one started,
// whatever the drawing took, so the wall holds its rate and leaves the rest of the machine to
// the station. The pause pictures change every kPauseFrameMs; while work comes in (a folder
// loading) they are drawn once more half-way, so no two frames lie a whole period apart. A
// settled wall (nothing moved in the last frame, no work ran, no frame was asked for) draws
// nothing until something changes, except one frame every kKeepAliveMs.
//
// Work runs between frames, one task at a time under the scene lock, and a task starts only
// when the longest recent one (counted as at most one wall frame's period) would end before
// the next wall frame is due: long jobs reach this thread as many short tasks, and frames keep
// their time. Pause frames, which come twice as often as their pictures change, may come a
// task late.
// Control from the GUI thread; nobody may hold the scene lock while calling
// controlRenderThread(End) or call().
class CRenderThread {
public:
    using Clock = std::chrono::steady_clock;
    using DeviceFactory = std::function<irr::IrrlichtDevice*()>;
    using Task = std::function<void(irr::IrrlichtDevice*)>;
    enum Command { Create = 0, Pause = 1, Resume = 2, End = 3 };
    enum class Frame { Wall, Pause };
    using FrameObserver = std::function<void(Frame, Clock::time_point start, double drawMs)>;

    static constexpr int kWallFrameMs = 30;
    static constexpr int kPauseFrameMs = 100;
    static constexpr int kHiddenPollMs = 30;
    static constexpr int kKeepAliveMs = 2000;

    CRenderThread(std::recursive_mutex& sceneLock, DeviceFactory factory);
    ~CRenderThread();
    CRenderThread(const CRenderThread&) = delete;
    CRenderThread& operator=(const CRenderThread&) = delete;

    // 0 create, 1 pause, 2 resume, 3 end (joins). Without a thread only 0 acts.
    void controlRenderThread(int command);
    RenderState state() const { return m_state.load(); }
    // After Create: waits until the device exists; false when it could not be made.
    bool waitStarted();

    // Runs on the render thread between frames, under the scene lock.
    void post(Task task);
    // The same, waiting until it ran; false when the thread is gone.
    bool call(Task task);
    // Asks for a wall frame at the next deadline although nothing moves (any thread).
    void requestFrame();

    // Runs on the render thread once the loop ended, before the device is released.
    void setTeardown(Task task) { m_teardown = std::move(task); }
    // Asked after each wall frame, under the scene lock: does the scene still move?
    void setMotionCheck(std::function<bool()> moving) { m_moving = std::move(moving); }
    // Told of every frame drawn, on the render thread.
    void setFrameObserver(FrameObserver observer) { m_observer = std::move(observer); }

    void setFolderLoaded(bool loaded);
    bool folderLoaded() const { return m_folderLoaded.load(); }
    void setViewVisible(bool visible);
    // The wall frame period (tests shorten it); 0 draws as fast as possible.
    void setFrameIntervalMs(int ms) { m_frameIntervalMs.store(ms); }
    // Pictures drawn at start-up; set from a task on the render thread. The background is
    // stretched over the whole view whatever size its texture has.
    void setPictures(irr::video::ITexture* background, irr::video::ITexture* pause1,
                     irr::video::ITexture* pause2);
    // Wall frames and pause frames drawn so far.
    unsigned wallFrames() const { return m_wallFrames.load(); }
    unsigned pauseFrames() const { return m_pauseFrames.load(); }
    // Which pause picture shows at the next change (false: the first).
    bool pauseToggle() const { return m_pauseToggle.load(); }

private:
    enum class Next { Wall, Pause, Hidden, Idle };

    void run(std::promise<bool> started);
    // Runs the oldest task; false when there was none. Called with m_mutex held.
    bool runOneTask(std::unique_lock<std::mutex>& lock, irr::IrrlichtDevice* device);
    // What the next pass does and when it is due. Called with m_mutex held.
    Next nextPass(Clock::time_point* due) const;
    // Draws the pause picture shown last, or the other one when they change now.
    void drawPauseFrame(irr::video::IVideoDriver* driver, bool change);
    void drawWallFrame(irr::IrrlichtDevice* device);
    void drawBackground(irr::video::IVideoDriver* driver);

    std::recursive_mutex& m_sceneLock;
    DeviceFactory m_factory;
    Task m_teardown;
    std::function<bool()> m_moving;
    FrameObserver m_observer;
    std::thread m_thread;
    std::future<bool> m_started;
    std::atomic<RenderState> m_state{RenderState::None};

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_paused = false;
    bool m_ending = false;
    bool m_running = false;
    bool m_frameWanted = true; // work ran or a frame was asked for since the last wall frame
    bool m_sceneMoving = true;
    Clock::time_point m_lastFrameStart{};
    Clock::time_point m_nextFrame{};
    bool m_kindChanged = false; // the kind of frame changed while one was drawn
    Clock::time_point m_nextFlip{};   // when the pause pictures change next
    Clock::duration m_taskEstimate{}; // the longest recent task, fading

    std::atomic<bool> m_folderLoaded{false};
    std::atomic<bool> m_viewVisible{true};
    std::atomic<int> m_frameIntervalMs{kWallFrameMs};
    std::atomic<bool> m_pauseToggle{false};
    std::atomic<unsigned> m_wallFrames{0};
    std::atomic<unsigned> m_pauseFrames{0};
    irr::video::ITexture* m_background = nullptr;
    irr::video::ITexture* m_pause1 = nullptr;
    irr::video::ITexture* m_pause2 = nullptr;
};

} // namespace vemo::wall
