// The signing window's keys as a guest or the remote keyboard presses them: the time from a
// key press reaching the window to its action started (the settings file of 200 lines read
// again and the open windows checked at every key), and the live camera's frames shown per
// second while a key is held at 100 presses a second, against the rate without keys.
#include "CTessalyApp.h"
#include "CTessalyDlg.h"
#include "DeviceSelect.h"
#include "Language.h"
#include "Paths.h"
#include "Seams.h"
#include "Settings.h"
#include "Sound.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kSettingsLines = 200;

// The shipped settings with `control`, padded with other sections to 200 lines.
QByteArray settingsOf200Lines(int control)
{
    QByteArray text = settings::shippedDefaults();
    text.replace("control=0", "control=" + QByteArray::number(control));
    int lines = int(text.count('\n'));
    text += "[Wedding]\n";
    for (++lines; lines < kSettingsLines; ++lines)
        text +=
            "guest" + QByteArray::number(lines) + "=table " + QByteArray::number(lines % 30) + "\n";
    return text;
}

struct Window {
    QTemporaryDir suite;
    QTemporaryDir disk;
    std::unique_ptr<CTessalyApp> app;
    std::unique_ptr<CTessalyDlg> dlg;
    int framesShown = 0;
    qint64 lastFrame = 0;

    explicit Window(int control)
    {
        qputenv("SUITE_CAMERA", "synthetic");
        platform::setSound(platform::makeSilentSound());
        const QDir dir(suite.path());
        dir.mkpath(QStringLiteral("Bin"));
        dir.mkpath(QStringLiteral("template"));
        for (const char* f : {"template/1.png", "template/2.png", "Bin/language.ini"})
            QFile::copy(QStringLiteral(SUITE_DIR "/") + QLatin1String(f),
                        suite.filePath(QLatin1String(f)));
        QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));
        writeSettings(control);
        platform::setSuiteDir(suite.path());
        LoadLanguageTable(suite.filePath(QStringLiteral("Bin/language.ini")));
        platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
        app = std::make_unique<CTessalyApp>();
        app->SetStorageRoot(disk.path() + u'/');
        dlg = std::make_unique<CTessalyDlg>(app.get());
        dlg->SetDeviceChooser(std::make_unique<ScriptedDeviceChooser>());
        dlg->OnInitDialog();
        dlg->show();
        QElapsedTimer t;
        t.start();
        while (dlg->m_camera->screenFrame().isNull() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        dlg->m_picture->installEventFilter(&m_counter);
        m_counter.onPaint = [this] {
            // A frame the guest saw: a new camera image painted into the picture area.
            const qint64 key = dlg->m_camera->screenFrame().cacheKey();
            if (key != lastFrame) {
                lastFrame = key;
                ++framesShown;
            }
        };
    }
    void writeSettings(int control)
    {
        QFile f(suite.filePath(QStringLiteral("Bin/config.ini")));
        if (f.open(QIODevice::WriteOnly))
            f.write(settingsOf200Lines(control));
    }
    void press(int key, bool autoRepeat = false)
    {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(dlg.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(dlg.get(), &up);
    }
    // Frames shown per second over `ms`, with `key` pressed every 10 ms when nonzero.
    double frameRate(int ms, int key)
    {
        QTimer held;
        QObject::connect(&held, &QTimer::timeout, [&] { press(key, true); });
        if (key)
            held.start(10);
        QElapsedTimer t;
        const int before = framesShown;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        held.stop();
        return (framesShown - before) * 1000.0 / double(t.elapsed());
    }

    struct PaintCounter : QObject {
        std::function<void()> onPaint;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && onPaint)
                onPaint();
            return false;
        }
    } m_counter;
};

// Key press to action started: the remote keyboard's B (the highlighter) and Enter (taken,
// no action) on the live window.
void BM_KeyToActionStarted(benchmark::State& state)
{
    Window w(1);
    const int key = int(state.range(0));
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        w.press(key);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        state.PauseTiming();
        w.dlg->m_penType = 0;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["settings_lines"] = kSettingsLines;
    state.SetLabel(key == Qt::Key_B ? "remote B: highlighter" : "remote Enter: taken, no action");
}
BENCHMARK(BM_KeyToActionStarted)
    ->Arg(Qt::Key_B)
    ->Arg(Qt::Key_Return)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// The live camera's frame rate while a key is held at 100 presses a second, against the rate
// without keys, in the same window.
void BM_HeldKeyKeepsTheCameraRate(benchmark::State& state)
{
    const int key = int(state.range(0));
    const int control = int(state.range(1));
    Window w(control);
    double still = 0;
    double held = 0;
    for (auto _ : state) {
        w.frameRate(1000, 0); // warm-up
        still = w.frameRate(4000, 0);
        held = w.frameRate(4000, key);
    }
    state.counters["fps_without_keys"] = still;
    state.counters["fps_key_held"] = held;
    state.counters["ratio"] = still > 0 ? held / still : 0;
    const char* names[] = {"plain Backspace (clear writing)", "remote B (highlighter)",
                           "remote C (frame on and off)"};
    state.SetLabel(key == Qt::Key_Backspace ? names[0] : key == Qt::Key_B ? names[1] : names[2]);
}
BENCHMARK(BM_HeldKeyKeepsTheCameraRate)
    ->Args({Qt::Key_Backspace, 0})
    ->Args({Qt::Key_B, 1})
    ->Args({Qt::Key_C, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
