// The two-camera window as a guest meets it, on a real X display (run under xvfb-run):
// two synthetic cameras delivering 1920x1080 at 30 fps (rescaled to 640x480) while a full
// wall scrolls. Reports the frames of each camera that reached the screen (by the frame
// counter each frame carries), the process's CPU time per pair of frames, and the time of
// each animation step (drag, flight, shrink, scroll) including the repaint it causes.
// Usage: multicam_bench [seconds] [cameras|wall]  (the second argument leaves out the wall or
// the cameras, to see what each costs)
#include "CQuorvikDlg.h"
#include "Paths.h"
#include "Seams.h"
#include "Sound.h"
#include "SyntheticCamera.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sys/resource.h>
#include <vector>

using platform::fake::SyntheticCamera;

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Notes the frame counter of each camera frame painted into a view.
class ShownFrames final : public QObject {
public:
    explicit ShownFrames(CQuorvikDlg& dlg) : m_dlg(dlg) { dlg.installEventFilter(this); }
    std::set<quint32> shown[multicam::kViews];

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const QRegion region = static_cast<QPaintEvent*>(event)->region();
        for (int v = 0; v < multicam::kViews; ++v) {
            CCameraCapture& camera = m_dlg.Camera(v);
            if (!camera.isShowingFrame() || !region.intersects(m_dlg.Layout().view[size_t(v)]))
                continue;
            if (const auto counter = SyntheticCamera::frameCounter(camera.screenFrame()))
                shown[v].insert(*counter);
        }
        return false;
    }

private:
    CQuorvikDlg& m_dlg;
};

struct Timings {
    std::vector<double> ms;
    void Print(const char* name)
    {
        if (ms.empty())
            return;
        std::sort(ms.begin(), ms.end());
        std::printf("  %-8s %4zu steps  median %6.3f ms  p95 %6.3f ms  max %6.3f ms\n", name,
                    ms.size(), ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    }
};

// One step and the repaint it asks for.
template <typename Step> double Timed(Step step)
{
    QElapsedTimer t;
    t.start();
    step();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs the event loop for `ms`, idle between events like the program's own loop.
void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const bool withWall = only != QStringLiteral("cameras");
    const bool withCameras = only != QStringLiteral("wall");
    QTemporaryDir suite;
    platform::setSuiteDir(suite.path());
    QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));
    platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
    platform::setSound(platform::makeSilentSound());
    // The rescaling notice of each camera is logged, not shown.
    platform::seams().messageBoxes =
        platform::makeLoggingMessageBoxes(suite.filePath(QStringLiteral("boxes.log")), QString());
    // A full wall: 3 rows x 3 columns and three more.
    const QString today = suite.filePath(
        QStringLiteral("Snapshots/") +
        platform::seams().clock->now().date().toString(QStringLiteral("yyyy-MM-dd")));
    QDir().mkpath(today);
    for (int i = 0; withWall && i < 12; ++i) {
        QImage picture(350, 370, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 30, 200, 220));
        picture.save(today + QStringLiteral("/09-00-%1.jpg").arg(i, 2, 10, QChar('0')));
    }

    CQuorvikDlg dlg([withCameras] {
        platform::fake::SyntheticCameraOptions options;
        options.names = QStringList{QStringLiteral("Cam 1"), QStringLiteral("Cam 2")};
        if (!withCameras)
            options.names.clear();
        options.fixedSize = QSize(1920, 1080);
        options.framePeriodMs = 33;
        options.deviceMarks = true;
        return std::make_unique<SyntheticCamera>(options);
    });
    dlg.show();
    ShownFrames frames(dlg);
    Wait(2000); // settle: the window mapped, both cameras streaming

    for (auto& s : frames.shown)
        s.clear();
    const double cpu0 = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    Wait(seconds * 1000);
    const double cpu = CpuSeconds() - cpu0;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    std::printf("live: %d s, %s%s%s\n", seconds,
                withCameras ? "two cameras 1920x1080 at 30 fps rescaled to 640x480" : "",
                withCameras && withWall ? ", " : "", withWall ? "a full wall scrolling" : "");
    size_t pairs = 0;
    for (int v = 0; v < multicam::kViews; ++v) {
        const auto& s = frames.shown[v];
        const size_t range = s.empty() ? 0 : size_t(*s.rbegin() - *s.begin() + 1);
        std::printf("  camera %d: %zu frames shown of %zu delivered (%zu missed)\n", v + 1,
                    s.size(), range, range - s.size());
        pairs += s.size();
    }
    pairs /= 2;
    std::printf("  CPU %.2f s in %.2f s (%.0f %% of one core): %.2f ms per frame pair, %.2f ms "
                "per 1/30 s\n",
                cpu, elapsed, 100.0 * cpu / elapsed, pairs ? 1000.0 * cpu / double(pairs) : 0.0,
                1000.0 * cpu / (elapsed * 30.0));
    if (!withCameras)
        return 0;

    // The animation steps, with the right camera live and the wall full.
    Timings drag, flight, shrink, scroll;
    dlg.ToggleSnapshot(0);
    const QPoint start = multicam::Centre(dlg.Layout().view[0]);
    dlg.OnLButtonDown(start);
    for (int dx = 1; dx <= 175; ++dx)
        drag.ms.push_back(Timed([&] { dlg.OnMouseMove(start + QPoint(dx, dx / 4)); }));
    QElapsedTimer save;
    save.start();
    dlg.OnMouseMove(start + QPoint(176, 44));
    const double saveMs = double(save.nsecsElapsed()) / 1e6;
    dlg.OnLButtonUp(start + QPoint(176, 44));
    while (dlg.IsTimerRunning(CQuorvikDlg::kFlightTimer))
        flight.ms.push_back(Timed([&] { dlg.OnTimer(CQuorvikDlg::kFlightTimer); }));
    dlg.OnTimer(CQuorvikDlg::kRestTimer);
    while (dlg.IsTimerRunning(CQuorvikDlg::kShrinkTimer))
        shrink.ms.push_back(Timed([&] { dlg.OnTimer(CQuorvikDlg::kShrinkTimer); }));
    for (int i = 0; i < 400; ++i)
        scroll.ms.push_back(Timed([&] { dlg.OnTimer(CQuorvikDlg::kWallScrollTimer); }));
    std::printf("animation steps (each with its repaint):\n");
    drag.Print("drag");
    flight.Print("flight");
    shrink.Print("shrink");
    scroll.Print("scroll");
    std::printf("  sign-in save (JPEG, wall redraw): %.3f ms\n", saveMs);
    return 0;
}
