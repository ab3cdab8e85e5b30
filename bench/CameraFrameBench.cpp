// The camera's per-frame path: an RGB24 frame from the device, rescaled when the camera
// delivers another size, made into the image the screen paints. Each run reports the median
// time per frame, the median of one plain memcpy of the same frame timed in the same
// iterations, their ratio, and the heap allocations per frame.
#include "CCameraCapture.h"
#include "Seams.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

// Every heap allocation of the process is counted (QImage allocates with malloc, the
// standard containers through operator new, which ends in malloc too).
namespace {
std::atomic<long> g_allocations{0};
}

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) noexcept
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void free(void* p) noexcept
{
    __libc_free(p);
}
}

namespace {

constexpr int kFrames = 200;

// A device that hands out one prepared frame, new on every fetch.
class ReplayedFrame final : public platform::Camera {
public:
    explicit ReplayedFrame(QSize size)
        : m_size(size), m_frame(size_t(size.width() * size.height() * 3))
    {
        for (size_t i = 0; i < m_frame.size(); ++i)
            m_frame[i] = static_cast<unsigned char>(i * 7 + (i >> 11));
    }
    int deviceCount() override { return 1; }
    QString deviceName(int) override { return QStringLiteral("bench"); }
    bool open(int, int, int) override { return true; }
    int width(int) const override { return m_size.width(); }
    int height(int) const override { return m_size.height(); }
    bool isFrameNew(int) override { return true; }
    bool getPixels(int, unsigned char* rgb, std::size_t size) override
    {
        if (size < m_frame.size())
            return false;
        std::memcpy(rgb, m_frame.data(), m_frame.size());
        return true;
    }
    bool isLost(int) const override { return false; }
    QString errorText(int) const override { return {}; }
    QList<platform::CameraControl> controls(int) override { return {}; }
    bool setControl(int, quint32, int) override { return false; }
    void close(int) override {}

private:
    QSize m_size;
    std::vector<unsigned char> m_frame;
};

// The rescaled runs answer their "Tips" box without showing it.
class SilentBoxes final : public platform::MessageBoxService {
public:
    platform::MsgAnswer show(const platform::MsgBox& box) override
    {
        return platform::defaultAnswer(box);
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Arguments: requested width, height, delivered width, height.
void BM_CameraFrame(benchmark::State& state)
{
    const QSize requested(int(state.range(0)), int(state.range(1)));
    const QSize delivered(int(state.range(2)), int(state.range(3)));
    CCameraCapture camera(requested, CaptureVariant::Station,
                          std::make_unique<ReplayedFrame>(delivered));
    if (!camera.Open()) { // no owner: the capture thread only sleeps; this thread fetches
        state.SkipWithError("the camera did not open");
        return;
    }
    const size_t bytes = size_t(requested.width()) * size_t(requested.height()) * 3;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 2);
    for (int warm = 0; warm < 3; ++warm) {
        camera.Grab();
        camera.prepareScreenFrame();
        std::memcpy(to.data(), from.data(), bytes);
    }

    std::vector<double> frameMs, copyMs;
    frameMs.reserve(kFrames);
    copyMs.reserve(kFrames);
    using Clock = std::chrono::steady_clock;
    const long allocationsBefore = g_allocations.load();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        camera.Grab();
        camera.prepareScreenFrame();
        const auto t1 = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double frame = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(frame);
        frameMs.push_back(frame * 1e3);
        copyMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    const long allocations = g_allocations.load() - allocationsBefore;

    const double frame = median(frameMs);
    const double copy = median(copyMs);
    state.counters["frame_ms_median"] = frame;
    state.counters["memcpy_ms_median"] = copy;
    state.counters["ratio_to_memcpy"] = copy > 0 ? frame / copy : 0;
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.SetLabel(camera.isRescaling() ? "rescaled" : "direct");
}

void frameSizes(benchmark::internal::Benchmark* b)
{
    // Direct, then rescaled from a size cameras commonly deliver instead.
    b->Args({640, 480, 640, 480})->Args({640, 480, 1280, 720});
    b->Args({1280, 720, 1280, 720})->Args({1280, 720, 1920, 1080});
    b->Args({1920, 1080, 1920, 1080})->Args({1920, 1080, 1280, 720});
}

BENCHMARK(BM_CameraFrame)
    ->Apply(frameSizes)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the frame notice is a queued call
    platform::seams().messageBoxes = std::make_unique<SilentBoxes>();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
