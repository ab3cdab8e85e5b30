// The lottery window at 1920x1080 with 1920x1080 photos: one rolling tick (pick, decode at
// display size, repaint of the picture area) against a plain scaled decode of the same
// pictures, and a stop that draws 49 winners (copies into the prize folder, the grid, repaint).
// Run under Xvfb to paint through the X server: xvfb-run -a -s "-screen 0 1920x1080x24" ...
#include "CParamDialog.h"
#include "Language.h"
#include "Paths.h"
#include "Seams.h"
#include "Sound.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Photo-like pictures: gradients, shapes and a camera's grain (about 300 KB each).
void makePictures(const QString& folder, int count)
{
    // The seed is fixed, so a build draws the same pictures on each run and its timings can be
    // compared.
    QDir().mkpath(folder);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < count; ++i) {
        QImage img(1920, 1080, QImage::Format_RGB32);
        QPainter g(&img);
        QLinearGradient fill(0, 0, 1920, 1080);
        fill.setColorAt(0, QColor(byte(rng), byte(rng), byte(rng)));
        fill.setColorAt(1, QColor(byte(rng), byte(rng), byte(rng)));
        g.fillRect(img.rect(), fill);
        g.setRenderHint(QPainter::Antialiasing);
        for (int k = 0; k < 40; ++k) {
            g.setBrush(QColor(byte(rng), byte(rng), byte(rng), 160));
            g.setPen(Qt::NoPen);
            // Centres reach 2040 across and 1020 down, and radii run from 20 to 147, so some
            // ellipses are cut by the edges.
            g.drawEllipse(QPoint(byte(rng) * 8, byte(rng) * 4), byte(rng) / 2 + 20,
                          byte(rng) / 2 + 20);
        }
        // The painter has to let go of the image before its pixels are changed directly below.
        g.end();
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                // byte / 64 is 0 to 3, so n runs from -2 to 1. One n serves all three channels,
                // which makes the grain grey; the clamp stops dark and bright pixels from
                // wrapping.
                const int n = byte(rng) / 64 - 2;
                const QRgb c = line[x];
                line[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                               std::clamp(qBlue(c) + n, 0, 255));
            }
        }
        img.save(folder + QStringLiteral("/10-%1-0.jpg").arg(i), "JPG", 90);
    }
}

// A shown lottery window over freshly made pictures. Members are destroyed in reverse order, so
// the window goes before the temporary folder its pictures lie in.
struct Lottery {
    QTemporaryDir suite;
    QTemporaryDir disk;
    QString pool;
    std::unique_ptr<CParamDialog> dlg;

    Lottery(int pictures, bool fit)
    {
        // The suite folder, language, monitor and sound are in place before the dialog is built,
        // and the pictures are on disk before the pool is loaded from them.
        platform::setSuiteDir(QStringLiteral(SUITE_DIR));
        LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
        platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
        platform::setSound(platform::makeSilentSound());
        pool = disk.path() + QStringLiteral("/Storage/2026-3-7/WithTemplate");
        makePictures(pool, pictures);
        dlg = std::make_unique<CParamDialog>(disk.path() + u'/');
        dlg->LoadLotteryPool(pool);
        dlg->OnInitDialog();
        dlg->Draw().SetFitMode(fit);
        dlg->show();
        QElapsedTimer t;
        t.start();
        // Runs the event loop for 300 ms so that showing the window is over before a benchmark
        // starts its clock.
        while (t.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QRect area() const { return dlg->Control(1017)->geometry(); }
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void BM_RollingTick(benchmark::State& state)
{
    const bool fit = state.range(0) != 0;
    Lottery lottery(24, fit);
    LotteryDraw& draw = lottery.dlg->Draw();
    draw.StartDraw();
    // Ticks come every 40 ms, as the window's timer gives them; each is timed from its start
    // to the repainted picture.
    std::vector<double> ticks;
    QElapsedTimer clock;
    clock.start();
    // Due times are counted from the clock's start, not from the previous tick, so a late tick
    // doesn't push back those after it. Warm-up and measured ticks share this count: after ten
    // ticks of 40 ms the first measured one is due at 440 ms.
    qint64 due = 0;
    // The first ticks of a new window on a new display settle its buffers: not measured.
    for (int warm = 0; warm < 10; ++warm) {
        due += lottery::kTickMs;
        while (clock.elapsed() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(due - clock.elapsed()));
        draw.LotteryTimerProc();
        lottery.dlg->repaint(lottery.area());
    }
    for (auto _ : state) {
        // The wait for the due time stays out of the library's figure; the counters come from the
        // separate timer t.
        state.PauseTiming();
        due += lottery::kTickMs;
        while (clock.elapsed() < due)
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(due - clock.elapsed()));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        draw.LotteryTimerProc();
        // repaint() paints before it returns, where update() would only queue the work and leave
        // it out of the time.
        lottery.dlg->repaint(lottery.area());
        ticks.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    draw.CancelDraw();

    // The same pictures decoded at the size the window shows them, nothing else.
    std::vector<double> decodes;
    const QSize size = draw.PictureSize();
    // As many decodes as ticks, going round the pool: with 24 pictures, decode 24 takes picture 0
    // again.
    for (size_t i = 0; i < ticks.size(); ++i) {
        const QString path = draw.Pool().at(qsizetype(i) % draw.Pool().size());
        QElapsedTimer t;
        t.start();
        QRect placed(QPoint(0, 0), size);
        // Fitting needs the picture's own size first, so this extra look at the file counts
        // towards the decode time.
        if (fit)
            placed = lottery::FitRect(QImageReader(path).size(), placed);
        QImageReader reader(path);
        // Set before read(), so that the JPEG is decoded towards the display size, not in full and
        // shrunk afterwards.
        reader.setScaledSize(placed.size());
        benchmark::DoNotOptimize(reader.read());
        decodes.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double median = percentile(ticks, 0.5);
    state.counters["tick_median_ms"] = median;
    state.counters["tick_p99_ms"] = percentile(ticks, 0.99);
    state.counters["decode_median_ms"] = percentile(decodes, 0.5);
    // The floor keeps the division defined if the decode median is 0.
    state.counters["ratio"] = median / std::max(1e-9, percentile(decodes, 0.5));
    state.SetLabel(fit ? "fitted on dark red" : "stretched");
}
BENCHMARK(BM_RollingTick)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMillisecond);

// Each pass starts a draw and ticks once untimed, times the stop with its repaint, then undoes the
// draw untimed. Sixty pictures leave enough for 49 winners.
void BM_StopWith49Winners(benchmark::State& state)
{
    const bool fit = state.range(0) != 0;
    Lottery lottery(60, fit);
    lottery.dlg->CountBox()->setEditText(QStringLiteral("49"));
    LotteryDraw& draw = lottery.dlg->Draw();
    std::vector<double> stops;
    for (auto _ : state) {
        state.PauseTiming();
        lottery.dlg->StartDraw();
        draw.LotteryTimerProc();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        lottery.dlg->StopDraw();
        lottery.dlg->repaint(lottery.area());
        stops.push_back(double(t.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        // A stop with another number of winners would be timing different work, so the run is
        // reported as an error.
        if (draw.LastDraw().size() != 49)
            state.SkipWithError("the stop did not draw 49 winners");
        // Taken back so that the next pass can draw 49 again.
        lottery.dlg->UndoDraw();
        state.ResumeTiming();
    }
    // With ten stops the median is index 5, the sixth smallest, and the maximum is index 10 capped
    // to 9.
    state.counters["stop_median_ms"] = percentile(stops, 0.5);
    state.counters["stop_max_ms"] = percentile(stops, 1.0);
    state.SetLabel(fit ? "fitted on dark red" : "stretched");
}
BENCHMARK(BM_StopWith49Winners)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
