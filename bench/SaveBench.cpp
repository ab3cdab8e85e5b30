// One complete save at 1920 x 1080 against plain libjpeg-turbo encodes of the same two
// pictures at the same quality.

#include "SignSaver.h"
#include "StorageTree.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

namespace {

const QSize kSize(1920, 1080);

// A camera-like photo: gradients with some texture.
QImage photo()
{
    QImage img(kSize, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // The masks wrap instead of clamping. At x = 960, y = 540 the ramp gives 127 and the
            // texture 518400 >> 9 = 1012, and 1139 & 0xff leaves 115.
            const int r = (x * 255 / kSize.width() + ((x * y) >> 9)) & 0xff;
            const int g = (y * 255 / kSize.height() + ((x ^ y) & 15)) & 0xff;
            const int b = ((x + y) / 12) & 0xff;
            line[x] = qRgb(r, g, b);
        }
    }
    return img;
}

// A frame template with a transparent hole.
QImage frameOverlay()
{
    QImage img(kSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(200, 30, 60));
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawEllipse(QRect(260, 90, 1400, 900));
    return img;
}

// Gives 399 joined segments along a sine wave, each starting where the one before ended, with x
// running from 500 to 1298 and y staying within 80 pixels of 700.
std::vector<LetterSegment> writing()
{
    std::vector<LetterSegment> s;
    QPoint last(500, 700);
    for (int i = 1; i < 400; ++i) {
        const QPoint next(500 + i * 2, 700 + int(80 * std::sin(i / 9.0)));
        s.push_back({last, next, QColor(20, 20, 160), 6});
        last = next;
    }
    return s;
}

// The constructor body draws handwriting from strokes, which is already filled by then because
// member initialisers run first.
struct Scene {
    QImage camera = photo();
    QImage overlay = frameOverlay();
    std::vector<LetterSegment> strokes = writing();
    QImage handwriting;
    Scene()
    {
        handwriting = QImage(kSize, QImage::Format_ARGB32_Premultiplied);
        handwriting.fill(Qt::transparent);
        QPainter p(&handwriting);
        p.setRenderHint(QPainter::Antialiasing);
        for (const auto& seg : strokes) {
            p.setPen(QPen(seg.color, seg.widthPx, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(seg.from, seg.to);
        }
    }
    // The save zone composed from the window's layers.
    QImage compose() const
    {
        // Painted on a copy, so camera stays the bare photo that the benchmarks also read. The
        // order matters: the overlay goes over the photo and the handwriting over both.
        QImage out = camera.copy();
        QPainter p(&out);
        p.drawImage(0, 0, overlay);
        p.drawImage(0, 0, handwriting);
        return out;
    }
};

// Built on the first call and shared afterwards. Both benchmarks make that call before their timed
// loop, so building the scene is not counted.
const Scene& scene()
{
    static const Scene s;
    return s;
}

void BM_CompleteSave(benchmark::State& state)
{
    // Argument 0 leaves the plain photo to temp.jpg, argument 1 passes it as a frame in memory.
    const bool lastPhotoMode = state.range(0) != 0;
    QTemporaryDir root;
    const QImage camera = scene().camera;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString temp = root.filePath(QStringLiteral("temp.jpg"));
        if (!lastPhotoMode)
            camera.save(temp, "JPEG", SignSaver::kJpegQuality); // taken at photo time
        state.ResumeTiming();

        SaveSnapshot s;
        s.dayFolder = root.filePath(QStringLiteral("Storage/2026-3-7"));
        // Each pass moves the time on by one second, 14:05:07, then 14:05:08, so no two saves of a
        // run carry the same time. The folder stays the same.
        s.saveTime = QDateTime(QDate(2026, 3, 7), QTime(14, 5, 7)).addSecs(n++);
        // Composing is inside the timed part here, while the plain encoder below gets its picture
        // composed beforehand.
        s.captured = scene().compose();
        s.tempPhotoPath = temp;
        if (lastPhotoMode)
            s.cameraFrame = camera;
        s.strokes = scene().strokes;
        const SaveResult r = SignSaver::save(std::move(s));
        // A save that reports success but lacks the plain photo or the letter file also counts as
        // failed, so the time always stands for a complete save.
        if (!r.ok() || r.noTemplatePath.isEmpty() || r.letterPath.isEmpty())
            state.SkipWithError(r.error.toUtf8().constData());
    }
    state.SetLabel(lastPhotoMode ? "plain photo encoded from the frame"
                                 : "plain photo from temp.jpg");
}
BENCHMARK(BM_CompleteSave)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) {
        // Receives one value per repetition, so this is the fastest of the five, the one least
        // disturbed by other load.
        return *std::min_element(v.begin(), v.end());
    });

void BM_PlainTurboJpegTwoPictures(benchmark::State& state)
{
    const QImage a = scene().compose();
    const QImage b = scene().camera;
    tjhandle tj = tjInitCompress();
    for (auto _ : state) {
        for (const QImage* img : {&a, &b}) {
            unsigned char* out = nullptr;
            unsigned long size = 0;
            // A 32-bit RGB32 pixel lies in memory as B, G, R, X on a little-endian machine, hence
            // TJPF_BGRX. With out null the library allocates the buffer itself, so every picture
            // needs its own tjFree.
            tjCompress2(tj, img->constBits(), img->width(), int(img->bytesPerLine()), img->height(),
                        TJPF_BGRX, &out, &size, TJSAMP_420, SignSaver::kJpegQuality, 0);
            benchmark::DoNotOptimize(size);
            tjFree(out);
        }
    }
    tjDestroy(tj);
}
BENCHMARK(BM_PlainTurboJpegTwoPictures)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
