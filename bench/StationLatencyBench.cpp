// What a guest waits for at the real station: the real Tessaly under Xvfb with the synthetic
// camera, pressed with real X input events (XTest), watched on the X display itself:
//   - photo press -> the frozen picture on the screen (the photo button shows its face for a
//     frozen photo and the camera picture has stopped);
//   - save press -> every file of the sign-in whole in place (beside the same pixels encoded
//     as two plain JPEGs and written the suite's safe whole-file way, in the same run);
//   - save press -> the window showing the next guest's state (the photo button back to its
//     live face, the signer count up, the frozen picture gone);
//   - start -> the signing window drawn (frame, panel, buttons and count as they stay;
//     beside a bare Qt full-screen window started the same way).
// Run it as
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/bench/station_latency_bench
//       [--starts 5] [--guests 3] [--station path/to/Tessaly]
// --station runs another build of the station (an older one, for a before-and-after) in the
// same suite folder.
// Each figure is the median of its runs, each ratio the median of the ratios taken in the same
// run; the load average is printed at start and end.
#include "BenchStats.h"
#include "SafeWrite.h"
#include "SignSaver.h"
#include "SigningLayout.h"
#include "StorageTree.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <turbojpeg.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <stdlib.h>

namespace {

using benchstats::median;
using benchstats::nowMs;

void sleepMs(int ms)
{
    QThread::msleep(ulong(ms));
}

bool waitFor(const std::function<bool()>& done, int timeoutMs, int stepMs = 5)
{
    const double end = nowMs() + timeoutMs;
    while (nowMs() < end) {
        if (done())
            return true;
        sleepMs(stepMs);
    }
    return done();
}

const QSize kScreen(1920, 1080);

// ---- the X display: regions watched, input sent ----------------------------------------

using Hash = quint64;

// The pixels of a screen rectangle as one number (FNV-1a over its rows).
Hash grabHash(Display* display, const QRect& r)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.x(), r.y(),
                              unsigned(r.width()), unsigned(r.height()), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    Hash h = 1469598103934665603ull;
    const int rowBytes = r.width() * image->bits_per_pixel / 8;
    for (int y = 0; y < r.height(); ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image->data) +
                          qsizetype(y) * image->bytes_per_line;
        for (int i = 0; i < rowBytes; ++i)
            h = (h ^ row[i]) * 1099511628211ull;
    }
    XDestroyImage(image);
    return h;
}

// What the display shows, as a PNG file in the temporary folder (for a run that went wrong);
// the file's path.
QString dumpScreen(const QString& name)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return QString();
    const int w = DisplayWidth(display, DefaultScreen(display));
    const int h = DisplayHeight(display, DefaultScreen(display));
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, unsigned(w), unsigned(h),
                              AllPlanes, ZPixmap);
    QString path;
    if (image && image->bits_per_pixel == 32) {
        const QImage shot(reinterpret_cast<const uchar*>(image->data), w, h, image->bytes_per_line,
                          QImage::Format_RGB32);
        path = QDir::tempPath() + QStringLiteral("/station-latency-%1.png").arg(name);
        shot.save(path);
    }
    if (image)
        XDestroyImage(image);
    XCloseDisplay(display);
    return path;
}

// Watches a few screen rectangles from a thread of its own, as fast as the server answers.
class ScreenWatch {
public:
    struct Sample {
        double ms;
        std::vector<Hash> hashes;
    };

    explicit ScreenWatch(std::vector<QRect> regions)
        : m_regions(std::move(regions)), m_display(XOpenDisplay(nullptr))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~ScreenWatch()
    {
        m_stop = true;
        m_thread.join();
        if (m_display)
            XCloseDisplay(m_display);
    }
    // The samples taken since `fromMs`.
    std::vector<Sample> since(double fromMs) const
    {
        const std::lock_guard lock(m_mutex);
        std::vector<Sample> out;
        for (const Sample& s : m_samples)
            if (s.ms >= fromMs)
                out.push_back(s);
        return out;
    }
    Hash latest(size_t region) const
    {
        const std::lock_guard lock(m_mutex);
        return m_samples.empty() ? 0 : m_samples.back().hashes[region];
    }
    // The time of the last sample.
    double latestMs() const
    {
        const std::lock_guard lock(m_mutex);
        return m_samples.empty() ? 0 : m_samples.back().ms;
    }
    // Drops samples older than `beforeMs` (keeps memory flat over a long run).
    void forget(double beforeMs)
    {
        const std::lock_guard lock(m_mutex);
        m_samples.erase(std::remove_if(m_samples.begin(), m_samples.end(),
                                       [&](const Sample& s) { return s.ms < beforeMs; }),
                        m_samples.end());
    }
    // The region's value once it stayed unchanged for `quietMs` (0 on timeout).
    Hash settled(size_t region, int quietMs, int timeoutMs) const
    {
        Hash value = 0;
        waitFor(
            [&] {
                const std::vector<Sample> recent = since(nowMs() - quietMs);
                if (recent.size() < 5)
                    return false;
                value = recent.front().hashes[region];
                return std::all_of(recent.begin(), recent.end(),
                                   [&](const Sample& s) { return s.hashes[region] == value; });
            },
            timeoutMs, 20);
        return value;
    }
    // The region changes (live camera) within the last `windowMs`.
    bool moving(size_t region, int windowMs) const
    {
        const std::vector<Sample> recent = since(nowMs() - windowMs);
        return std::any_of(recent.begin(), recent.end(), [&](const Sample& s) {
            return s.hashes[region] != recent.front().hashes[region];
        });
    }

private:
    void run()
    {
        while (!m_stop && m_display) {
            Sample s;
            for (const QRect& r : m_regions)
                s.hashes.push_back(grabHash(m_display, r));
            s.ms = nowMs();
            {
                const std::lock_guard lock(m_mutex);
                m_samples.push_back(std::move(s));
            }
            sleepMs(2);
        }
    }

    std::vector<QRect> m_regions;
    Display* m_display;
    mutable std::mutex m_mutex;
    std::vector<Sample> m_samples;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Real pointer input through the XTest extension (the library xdotool uses).
class Pointer {
public:
    Pointer() : m_display(XOpenDisplay(nullptr)), m_xtst(QStringLiteral("Xtst"), 6)
    {
        m_motion = reinterpret_cast<Motion>(m_xtst.resolve("XTestFakeMotionEvent"));
        m_button = reinterpret_cast<Button>(m_xtst.resolve("XTestFakeButtonEvent"));
    }
    ~Pointer()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool usable() const { return m_display && m_motion && m_button; }
    void moveTo(QPoint p)
    {
        m_motion(m_display, -1, p.x(), p.y(), 0);
        XSync(m_display, False);
    }
    void button(bool down)
    {
        m_button(m_display, 1, down ? True : False, 0);
        XSync(m_display, False);
    }
    // Press and release at `p`; the time the server had both.
    double clickAt(QPoint p)
    {
        moveTo(p);
        const double t = nowMs();
        button(true);
        button(false);
        return t;
    }
    void stroke(QPoint from, QPoint to)
    {
        moveTo(from);
        button(true);
        for (int i = 1; i <= 12; ++i) {
            sleepMs(15);
            moveTo(from + (to - from) * i / 12);
        }
        sleepMs(15);
        button(false);
    }

private:
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned, int, unsigned long);
    Display* m_display;
    QLibrary m_xtst;
    Motion m_motion = nullptr;
    Button m_button = nullptr;
};

// ---- where the station puts things on a 1920 x 1080 screen --------------------------------

struct Regions {
    enum : size_t { PhotoButton, SaveButton, Count, Frame, Panel, Strip, All };
    static std::vector<QRect> rects()
    {
        const QRect picture = signing::PictureRect(kScreen);
        std::vector<QRect> r(All);
        r[PhotoButton] = signing::ControlRect(1001, kScreen);
        r[SaveButton] = signing::ControlRect(1002, kScreen);
        r[Count] = signing::ControlRect(1013, kScreen);
        r[Frame] = QRect(120, 530, 16, 16); // the template's opaque border left of the hole
        r[Panel] = QRect(picture.right() + 8, 8, 8, 8);
        // A row across the camera's hole, above where the guest writes.
        r[Strip] = QRect(picture.center().x() - 400, picture.center().y() - 150, 800, 1);
        return r;
    }
};

// ---- the suite and its programs ----------------------------------------------------------

struct Suite {
    explicit Suite(const QString& station)
    {
        const QString built = QStringLiteral(SUITE_DIR);
        const QDir d(dir.path());
        d.mkpath(QStringLiteral("Bin"));
        d.mkpath(QStringLiteral("template"));
        d.mkpath(QStringLiteral("Data/签到照片"));
        QFile::copy(station.isEmpty() ? built + QStringLiteral("/Tessaly") : station,
                    dir.filePath(QStringLiteral("Tessaly")));
        for (const QString& f :
             {QStringLiteral("Bin/language.ini"), QStringLiteral("Bin/config.ini"),
              QStringLiteral("template/1.png"), QStringLiteral("template/2.png")})
            QFile::copy(built + u'/' + f, dir.filePath(f));
        for (const char* link : {"images", "Sound"})
            QFile::link(built + u'/' + QLatin1String(link), dir.filePath(QLatin1String(link)));
    }
    QString dayFolder() const
    {
        return storage::dayFolder(dir.filePath(QStringLiteral("Data/签到照片/")),
                                  QDate::currentDate(), false);
    }
    QTemporaryDir dir;
};

class Program {
public:
    Program(const QString& path, const QString& workDir, const QString& boxes)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("SUITE_CAMERA"), QStringLiteral("synthetic"));
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
        env.insert(QStringLiteral("SUITE_SOUND"), QStringLiteral("none"));
        env.insert(QStringLiteral("SUITE_MSGBOX_LOG"), boxes);
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(workDir);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        startMs = nowMs();
        m_process.start(path, {});
        m_process.waitForStarted(10000);
    }
    ~Program()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    double startMs = 0;

private:
    QProcess m_process;
};

// The first sample from `fromMs` on at which every region of `regions` shows its value in
// `want` and keeps it to the end of the samples; 0 when none.
double firstSettledAt(const std::vector<ScreenWatch::Sample>& samples,
                      const std::vector<size_t>& regions, const std::vector<Hash>& want)
{
    double at = 0;
    for (const ScreenWatch::Sample& s : samples) {
        bool all = true;
        for (size_t i = 0; i < regions.size(); ++i)
            all = all && s.hashes[regions[i]] == want[i];
        if (!all)
            at = 0;
        else if (at == 0)
            at = s.ms;
    }
    return at;
}

// ---- start -----------------------------------------------------------------------------

// Start -> the bare window's colour on the screen.
double bareStartMs(const QString& workDir)
{
    const QRect probe(kScreen.width() - 16, 8, 8, 8);
    ScreenWatch watch({probe});
    const Hash before = watch.settled(0, 100, 5000);
    Program bare(QStringLiteral(BARE_WINDOW), workDir, QString());
    if (!waitFor([&] { return watch.latest(0) != before; }, 30000))
        return 0;
    const Hash shown = watch.settled(0, 500, 10000);
    return firstSettledAt(watch.since(bare.startMs), {0}, {shown}) - bare.startMs;
}

// ---- one station: its start, then guests ------------------------------------------------

struct GuestFigures {
    double photoMs = 0;
    double filesMs = 0;
    double referenceMs = 0;
    double nextGuestMs = 0;
};

int countFiles(const QString& folder)
{
    return int(QDir(folder).entryList({QStringLiteral("[0-9]*")}, QDir::Files).size());
}

// Two plain JPEG encodes (libjpeg-turbo, the save's quality, 4:2:0) of the pixels of a save's
// captured picture and plain photo, each written whole the suite's safe way.
double referenceMs(const QString& withTemplate, const QString& noTemplate, const QString& scratch)
{
    const QImage pictures[] = {QImage(withTemplate).convertToFormat(QImage::Format_RGB32),
                               QImage(noTemplate).convertToFormat(QImage::Format_RGB32)};
    tjhandle tj = tjInitCompress();
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const double t0 = nowMs();
        int n = 0;
        for (const QImage& picture : pictures) {
            unsigned char* out = nullptr;
            unsigned long size = 0;
            tjCompress2(tj, picture.constBits(), picture.width(), int(picture.bytesPerLine()),
                        picture.height(), TJPF_BGRX, &out, &size, TJSAMP_420,
                        SignSaver::kJpegQuality, 0);
            platform::writeWholeFile(
                scratch + QStringLiteral("/%1.jpg").arg(n++),
                QByteArray(reinterpret_cast<const char*>(out), qsizetype(size)));
            tjFree(out);
        }
        runs.push_back(nowMs() - t0);
    }
    tjDestroy(tj);
    return median(runs);
}

struct StationRun {
    double startMs = 0;
    std::vector<GuestFigures> guests;
};

StationRun runStation(Suite& suite, Pointer& pointer, int guests)
{
    StationRun out;
    const std::vector<QRect> rects = Regions::rects();
    const QRect picture = signing::PictureRect(kScreen);
    const QPoint parking(picture.right() + 20, kScreen.height() - 4);
    pointer.moveTo(parking);
    ScreenWatch watch(rects);
    watch.settled(Regions::Panel, 100, 5000);

    Program station(suite.dir.filePath(QStringLiteral("Tessaly")), QDir::tempPath(),
                    suite.dir.filePath(QStringLiteral("boxes.log")));
    // Drawn: the frame, the panel and the buttons as they stay.
    const std::vector<size_t> drawn{Regions::PhotoButton, Regions::SaveButton, Regions::Count,
                                    Regions::Frame, Regions::Panel};
    if (!waitFor([&] { return watch.moving(Regions::Strip, 300); }, 60000, 50)) {
        std::fprintf(stderr, "the station's live picture did not come\n");
        return out;
    }
    std::vector<Hash> look;
    for (size_t r : drawn)
        look.push_back(watch.settled(r, 1000, 10000));
    const double drawnAt = firstSettledAt(watch.since(station.startMs), drawn, look);
    if (!drawnAt || std::find(look.begin(), look.end(), Hash(0)) != look.end()) {
        std::fprintf(stderr, "the signing window did not settle: %s\n",
                     qUtf8Printable(dumpScreen(QStringLiteral("start"))));
        return out;
    }
    out.startMs = drawnAt - station.startMs;
    const Hash liveButton = look[0];

    const QString day = suite.dayFolder();
    const QString scratch = suite.dir.filePath(QStringLiteral("reference"));
    QDir().mkpath(scratch);
    for (int g = 0; g < guests; ++g) {
        GuestFigures f;
        // Live again after the previous guest's save animation (which covers the frame).
        if (!waitFor(
                [&] {
                    return watch.latest(Regions::PhotoButton) == liveButton &&
                           watch.moving(Regions::Strip, 200) && !watch.moving(Regions::Frame, 500);
                },
                30000, 20)) {
            std::fprintf(stderr, "the station did not come back to the live picture: %s\n",
                         qUtf8Printable(dumpScreen(QStringLiteral("live"))));
            break;
        }
        watch.forget(nowMs() - 2000);

        // The photo. A press while the previous guest's save animation still plays is
        // refused: pressed again until the photo is kept.
        const QString tempPhoto =
            suite.dir.filePath(QStringLiteral("Data/签到照片/") + storage::kTempPhoto);
        const QPoint photoAt = rects[Regions::PhotoButton].center();
        double photo = 0;
        Hash hoverButton = 0;
        for (int attempt = 0; attempt < 20 && !photo; ++attempt) {
            pointer.moveTo(photoAt);
            hoverButton = watch.settled(Regions::PhotoButton, 150, 5000);
            const double pressed = pointer.clickAt(photoAt);
            if (waitFor([&] { return QFile::exists(tempPhoto); }, 1000))
                photo = pressed;
            else
                sleepMs(300);
        }
        if (!photo) {
            std::fprintf(stderr, "the photo was not taken: %s\n",
                         qUtf8Printable(dumpScreen(QStringLiteral("photo"))));
            break;
        }
        sleepMs(1100); // a save is refused in the second of the photo
        {
            // Frozen: the button shows its final face and the picture stopped moving.
            const Hash frozenButton = watch.settled(Regions::PhotoButton, 300, 5000);
            const std::vector<ScreenWatch::Sample> after = watch.since(photo);
            const double buttonAt = firstSettledAt(after, {Regions::PhotoButton}, {frozenButton});
            double stillAt = 0;
            Hash last = after.empty() ? 0 : after.front().hashes[Regions::Strip];
            for (const ScreenWatch::Sample& s : after) {
                if (s.hashes[Regions::Strip] != last || !stillAt)
                    stillAt = s.ms;
                last = s.hashes[Regions::Strip];
            }
            if (frozenButton == hoverButton || !buttonAt || nowMs() - stillAt < 500) {
                std::fprintf(stderr, "the photo did not freeze the picture\n");
                break;
            }
            f.photoMs = std::max(buttonAt, stillAt) - photo;
        }

        // The guest writes, then saves.
        pointer.stroke(picture.center() + QPoint(-300, 150), picture.center() + QPoint(250, 220));
        const QPoint saveAt = rects[Regions::SaveButton].center();
        pointer.moveTo(saveAt);
        watch.settled(Regions::SaveButton, 150, 5000);
        const Hash frozenCount = watch.latest(Regions::Count);
        const Hash frozenStrip = watch.latest(Regions::Strip);
        const QString withDir = storage::subFolder(day, storage::kWithTemplate);
        const QString noDir = storage::subFolder(day, storage::kNoTemplate);
        const QString letterDir = storage::subFolder(day, storage::kLetter);
        const int withBefore = countFiles(withDir);
        const int noBefore = countFiles(noDir);
        const int letterBefore = countFiles(letterDir);
        const double save = pointer.clickAt(saveAt);
        const bool saved = waitFor(
            [&] {
                return countFiles(withDir) > withBefore && countFiles(noDir) > noBefore &&
                       countFiles(letterDir) > letterBefore;
            },
            15000, 1);
        if (!saved) {
            std::fprintf(stderr, "the sign-in was not saved: %s\n",
                         qUtf8Printable(dumpScreen(QStringLiteral("save"))));
            break;
        }
        f.filesMs = nowMs() - save;
        if (!waitFor(
                [&] {
                    return watch.latest(Regions::PhotoButton) == liveButton &&
                           watch.latest(Regions::Count) != frozenCount &&
                           watch.latest(Regions::Strip) != frozenStrip;
                },
                15000, 5)) {
            std::fprintf(stderr, "the window did not show the next guest's state\n");
            break;
        }
        for (const ScreenWatch::Sample& s : watch.since(save)) {
            if (s.hashes[Regions::PhotoButton] == liveButton &&
                s.hashes[Regions::Count] != frozenCount &&
                s.hashes[Regions::Strip] != frozenStrip) {
                f.nextGuestMs = s.ms - save;
                break;
            }
        }
        const QStringList with =
            QDir(withDir).entryList({QStringLiteral("[0-9]*")}, QDir::Files, QDir::Time);
        const QStringList plain =
            QDir(noDir).entryList({QStringLiteral("[0-9]*")}, QDir::Files, QDir::Time);
        f.referenceMs =
            referenceMs(withDir + u'/' + with.value(0), noDir + u'/' + plain.value(0), scratch);
        out.guests.push_back(f);
        pointer.moveTo(parking);
    }
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("starts"), QStringLiteral("station starts (and bare ones)"),
                      QStringLiteral("n"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("guests"), QStringLiteral("guests per station start"),
                      QStringLiteral("n"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("station"), QStringLiteral("the station executable to run"),
                      QStringLiteral("path")});
    parser.process(app);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "run under xvfb-run (see the head of bench/StationLatencyBench.cpp)\n");
        return 2;
    }
    Pointer pointer;
    if (!pointer.usable()) {
        std::fprintf(stderr, "no X display or no XTest library (libXtst.so.6)\n");
        return 2;
    }
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const int starts = parser.value(QStringLiteral("starts")).toInt();
    const int guests = parser.value(QStringLiteral("guests")).toInt();

    double load[3] = {};
    getloadavg(load, 3);
    std::printf("machine: %u cores, load average %.1f at start\n",
                std::thread::hardware_concurrency(), load[0]);
    std::fflush(stdout);

    Suite suite(parser.value(QStringLiteral("station")));
    std::vector<double> bare, station, startRatio, photo, files, reference, filesRatio, nextGuest;
    for (int i = 0; i < starts; ++i) {
        const double b = bareStartMs(QDir::tempPath());
        const StationRun run = runStation(suite, pointer, guests);
        if (b > 0)
            bare.push_back(b);
        if (run.startMs > 0)
            station.push_back(run.startMs);
        if (b > 0 && run.startMs > 0)
            startRatio.push_back(run.startMs / b);
        for (const GuestFigures& g : run.guests) {
            photo.push_back(g.photoMs);
            files.push_back(g.filesMs);
            reference.push_back(g.referenceMs);
            filesRatio.push_back(g.filesMs / g.referenceMs);
            nextGuest.push_back(g.nextGuestMs);
        }
        std::printf("run %d: start %.0f ms (bare %.0f ms), %zu guests\n", i + 1, run.startMs, b,
                    run.guests.size());
        std::fflush(stdout);
    }

    // Ratios are taken in the same run (guest or start) and their median is shown.
    std::printf("\n| what a guest waits for | median | reference (median) | ratio | target |\n"
                "|---|---|---|---|---|\n");
    std::printf("| photo press -> frozen picture on screen | %.0f ms | - | - | <= 100 ms |\n",
                median(photo));
    std::printf("| save press -> every file whole in place | %.1f ms | two JPEG encodes written "
                "safely %.1f ms | %.2fx | <= 1.5x |\n",
                median(files), median(reference), median(filesRatio));
    std::printf("| save press -> next guest's state on screen | %.0f ms | - | - | <= 100 ms |\n",
                median(nextGuest));
    std::printf("| start -> signing window drawn | %.0f ms | bare Qt full-screen window %.0f ms "
                "| %.2fx | <= 3x |\n",
                median(station), median(bare), median(startRatio));
    std::printf("\n%zu guests, %zu station starts, %zu bare starts\n", photo.size(), station.size(),
                bare.size());
    getloadavg(load, 3);
    std::printf("load average %.1f at the end\n", load[0]);
    return 0;
}
