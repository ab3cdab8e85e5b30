// Time from a pointer move to the stroke segment painted on the frozen picture of the
// signing window at 1920x1080, for the brush and the pencil; and the memory after many moves.
#include "CTessalyApp.h"
#include "CTessalyDlg.h"
#include "DeviceSelect.h"
#include "Language.h"
#include "Paths.h"
#include "Seams.h"
#include "Sound.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <malloc.h>
#include <unistd.h>

namespace {

// Heap bytes in use: unlike the resident size, not raised by freed, fragmented blocks.
long heapKb()
{
    return long(mallinfo2().uordblks / 1024);
}

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

struct Window {
    QTemporaryDir disk;
    std::unique_ptr<CTessalyApp> app;
    std::unique_ptr<CTessalyDlg> dlg;

    Window()
    {
        qputenv("SUITE_CAMERA", "synthetic");
        platform::setSound(platform::makeSilentSound());
        platform::setSuiteDir(QStringLiteral(SUITE_DIR));
        LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
        platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
        platform::seams().clock =
            platform::makeFixedClock(QDateTime(QDate(2026, 3, 7), QTime(9, 0)));
        app = std::make_unique<CTessalyApp>();
        app->SetStorageRoot(disk.path() + u'/');
        dlg = std::make_unique<CTessalyDlg>(app.get());
        dlg->SetDeviceChooser(std::make_unique<ScriptedDeviceChooser>());
        dlg->OnInitDialog();
        dlg->show();
        platform::seams().clock =
            platform::makeFixedClock(QDateTime(QDate(2026, 3, 7), QTime(9, 0, 5)));
        dlg->TakePhoto();
    }
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, p, dlg->mapToGlobal(p), button, held, {});
        QApplication::sendEvent(dlg.get(), &e);
    }
};

// A pen at 240 Hz: a few pixels per report, round and round the picture; a stroke ends
// every 200 moves.
QPoint pathPoint(int i)
{
    const double a = i * 0.02;
    return QPoint(800 + int(600 * std::cos(a) * std::sin(a * 0.37)), 540 + int(400 * std::sin(a)));
}

void BM_PenMoveToPaint(benchmark::State& state)
{
    Window w;
    const bool brush = state.range(0) == 2;
    if (brush)
        w.dlg->SelectBrush();
    else
        w.dlg->SelectPencil();
    std::vector<double> ms;
    ms.reserve(20000);
    int i = 0;
    long rssAfterWarmUp = 0;
    long heapAfterWarmUp = 0;
    w.send(QEvent::MouseButtonPress, pathPoint(0), Qt::LeftButton, Qt::LeftButton);
    for (auto _ : state) {
        ++i;
        const QPoint p = pathPoint(i);
        const auto t0 = std::chrono::steady_clock::now();
        w.send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        if (i % 200 == 0) {
            state.PauseTiming();
            w.send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
            QCoreApplication::processEvents(); // the window repaints as it would between reports
            w.send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
            if (i == 1000) {
                rssAfterWarmUp = residentKb();
                heapAfterWarmUp =
                    heapKb() - long(w.dlg->m_strokes.capacity() * sizeof(StrokeSegment) / 1024);
            }
            state.ResumeTiming();
        }
    }
    w.send(QEvent::MouseButtonRelease, pathPoint(i), Qt::LeftButton, Qt::NoButton);
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["moves"] = double(ms.size());
    if (rssAfterWarmUp) {
        // The segments kept for the saved handwriting picture are the only growth meant.
        const long kept = long(w.dlg->m_strokes.capacity() * sizeof(StrokeSegment) / 1024);
        state.counters["rss_growth_kb"] = double(residentKb() - rssAfterWarmUp);
        state.counters["segments_kb"] = double(kept);
        state.counters["heap_growth_but_segments_kb"] = double(heapKb() - kept - heapAfterWarmUp);
    }
    state.SetLabel(brush ? "brush" : "pencil");
}
BENCHMARK(BM_PenMoveToPaint)->Arg(2)->Arg(0)->Iterations(10000)->Unit(benchmark::kMicrosecond);

} // namespace
