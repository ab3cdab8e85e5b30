// The two display walls as an event runs them: the real Sorvane and Dunmere, fed 1920 x 1080
// JPEGs over the messages the station sends, with 50, 500 and 2,000 pictures, and the 3D wall
// fed 500 phone photos of 12 MP. Frames come
// from the programs' own frame log (SUITE_FRAME_LOG), memory and CPU from /proc. Run under
// Xvfb so the 3D wall draws with Mesa's OpenGL driver:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/walls_bench [--counts 50,500,2000]
//       [--phone-counts 500] [--tour-counts 50,500] [--tour-ms 150] [--soak-s 0] [--runs 1] [--only
//       sorvane|dunmere]
// --soak-s 600 --tour-ms 5000 --counts 500 --tour-counts 500: ten minutes of slide show at the
// shortest period the settings allow.
// The pictures are made once and kept in $TMPDIR/suite-walls-bench.
#include "Ipc.h"
#include "PhotoLike.h"
#include "SideBySide.h"
#include "WallLayout.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <signal.h>
#include <turbojpeg.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds of the steady clock, which on Linux is one clock for the whole machine. That is why
// times taken here can be compared with the ones the watched programs write to their frame logs.
double nowMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

void sleepMs(int ms)
{
    QThread::msleep(ulong(ms));
}

// The default size of the test pictures. main() also compares against it to decide whether a row
// may include the full tour, so the phone photos never get one.
const QSize kPicture(1920, 1080);
const QSize kScreen(1920, 1080);
const QSize kPhoto(1536, 864); // the photo size of a 1920 x 1080 screen at the default margin

// ---- the pictures ----------------------------------------------------------------------

// A camera-like picture as a JPEG.
void writeJpeg(const QString& path, int seed, QSize size)
{
    const QImage image = benchpictures::photoLike(size, seed);
    // Written under a temporary name and renamed when complete, so an interrupted run leaves no
    // half-written .jpg that a later run would take as finished. The format is named because the
    // .tmp suffix does not tell it.
    image.save(path + QStringLiteral(".tmp"), "JPG", 90);
    QFile::rename(path + QStringLiteral(".tmp"), path);
}

// A folder of `count` pictures (links into one shared set), made once. Hard links, so the
// folder lists as the station's own does: symbolic ones each cost the listing a look at
// where they lead.
QString pictureFolder(const QString& cache, int count, const QString& tag, QSize size = kPicture)
{
    // The shared set is keyed by picture number alone and the size is not checked, so each picture
    // size needs a cache folder of its own. The phone photos use a subfolder for this reason.
    const QString all = cache + QStringLiteral("/all");
    QDir().mkpath(all);
    std::atomic<int> next{0};
    auto work = [&] {
        // Each thread draws the next free number from the shared counter, so no picture is made
        // twice. With a count of 3 the threads get 0, 1 and 2 between them, and each one stops on
        // its first number from 3 up.
        for (int i = next++; i < count; i = next++) {
            const QString path =
                QStringLiteral("%1/%2.jpg").arg(all).arg(i, 5, 10, QLatin1Char('0'));
            if (!QFile::exists(path))
                writeJpeg(path, i, size);
        }
    };
    vemo::wall::runSideBySide(int(std::thread::hardware_concurrency()), work);
    // The tag gives a second folder with the same pictures under another path, such as files-500
    // and files-500-b, so a switch between folders compares equal loads.
    const QString folder = QStringLiteral("%1/files-%2%3").arg(cache).arg(count).arg(tag);
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        const QString from = all + QLatin1Char('/') + name, to = folder + QLatin1Char('/') + name;
        // Links left by an earlier run are kept. When the hard link fails, for example on a file
        // system without them, a symbolic link takes its place.
        if (!QFileInfo::exists(to) &&
            ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            QFile::link(from, to);
    }
    return folder;
}

// ---- the reference: the same files decoded by libjpeg-turbo on every core ------------------

// The smallest of the decoder's scales (M/8) that still covers `box`; the whole picture when
// none is smaller.
tjscalingfactor scaleCovering(int width, int height, QSize box)
{
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    tjscalingfactor best{1, 1};
    long bestPixels = long(width) * height;
    for (int i = 0; i < count; ++i) {
        const int w = TJSCALED(width, factors[i]), h = TJSCALED(height, factors[i]);
        // For 1920 x 1080 and a box of 480 x 270, 1/8 gives 240 x 135 and is too small, while 3/8
        // and 1/4 both cover the box and 1/4 wins with fewer pixels. Scales above 1 never win, as
        // they have more pixels than the starting value.
        if (w >= box.width() && h >= box.height() && long(w) * h < bestPixels) {
            best = factors[i];
            bestPixels = long(w) * h;
        }
    }
    return best;
}

// Reads and decodes every file once on every core at the scale nearest the thumbnail size.
double turboDecodeMs(const QStringList& files, QSize thumbnail)
{
    std::atomic<qsizetype> next{0};
    std::atomic<int> failed{0};
    auto work = [&] {
        // One handle and one pixel buffer per thread: a TurboJPEG handle must not be used by two
        // threads at once, and the buffer is reused from file to file to save allocations.
        tjhandle tj = tjInitDecompress();
        std::vector<unsigned char> pixels;
        for (qsizetype i = next++; i < files.size(); i = next++) {
            QFile f(files[i]);
            // A file that cannot be opened becomes an empty array, which the header call below
            // rejects, so it is counted as failed like a damaged one.
            const QByteArray jpeg = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            const auto* data = reinterpret_cast<const unsigned char*>(jpeg.constData());
            int width = 0, height = 0, subsampling = 0, colours = 0;
            if (tjDecompressHeader3(tj, data, (unsigned long)jpeg.size(), &width, &height,
                                    &subsampling, &colours) != 0) {
                ++failed;
                continue;
            }
            const tjscalingfactor scale = scaleCovering(width, height, thumbnail);
            const int w = TJSCALED(width, scale), h = TJSCALED(height, scale);
            // Four bytes per pixel, matching TJPF_BGRX and the row length of w * 4 passed to the
            // decoder. All three have to change together.
            pixels.resize(size_t(w) * size_t(h) * 4);
            if (tjDecompress2(tj, data, (unsigned long)jpeg.size(), pixels.data(), w, w * 4, h,
                              TJPF_BGRX, 0) != 0)
                ++failed;
        }
        tjDestroy(tj);
    };
    // The time covers starting the threads and reading the files as well as decoding. Failed files
    // are only reported on stderr, and the time is returned all the same.
    const double t0 = nowMs();
    vemo::wall::runSideBySide(int(std::thread::hardware_concurrency()), work);
    const double took = nowMs() - t0;
    if (failed.load())
        std::fprintf(stderr, "the reference could not decode %d files\n", failed.load());
    return took;
}

// ---- a program under watch ---------------------------------------------------------------

long statusKb(qint64 pid, const char* key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line looks like "VmRSS:   123456 kB". Cutting off the key, which includes the colon, and
    // trimming leaves "123456 kB", whose first word is the number. A process that has gone gives
    // 0.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(strlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The program name in the second field may itself hold spaces or brackets, so the split starts
    // after the last closing bracket and the space behind it. The list then begins with field 3,
    // which makes index 11 the user time (field 14) and index 12 the system time (field 15). Both
    // are in clock ticks: at 100 ticks a second, 250 + 50 ticks are 3 seconds.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           double(sysconf(_SC_CLK_TCK));
}

// One line of a frame log: time, kind and up to two numbers whose meaning depends on the kind. For
// a wall frame, value is the draw time and a value2 of 0 marks a wall at rest. For a page, the
// print wall's measurement waits until the two are equal.
struct FrameLine {
    double ms = 0;
    QByteArray what;
    double value = 0;
    double value2 = 0;
};

// Reads the whole log again on each call, so a caller can poll it while the program is still
// writing. A log that does not exist yet gives an empty list, lines with fewer than two words are
// skipped, and missing numbers become 0.
std::vector<FrameLine> readFrames(const QString& log)
{
    std::vector<FrameLine> frames;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return frames;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 2)
            continue;
        frames.push_back(
            {parts[0].toDouble(), parts[1], parts.value(2).toDouble(), parts.value(3).toDouble()});
    }
    return frames;
}

// Peak resident memory of a process, sampled every 10 ms while it runs.
class PeakSampler {
public:
    explicit PeakSampler(qint64 pid) : m_pid(pid), m_thread([this] { run(); }) {}
    ~PeakSampler() { stop(); }
    // Ends the sampling and returns the peak in kB. It may be called more than once: joinable() is
    // false after the first join, so the destructor does nothing more after an explicit stop.
    long stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_peak;
    }
    long peakKb() const { return m_peak; }

private:
    void run()
    {
        while (!m_stop) {
            // A peak shorter than the 10 ms between samples can be missed. Once the process has
            // gone statusKb() returns 0, and the maximum keeps the earlier value.
            m_peak = std::max<long>(m_peak, statusKb(m_pid, "VmRSS:"));
            sleepMs(10);
        }
    }
    qint64 m_pid;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_peak{0};
    // Has to stay the last member. Members are initialised in the order they are declared, and the
    // thread starts reading the process id and both atomics as soon as it is constructed.
    std::thread m_thread;
};

// A temporary suite folder holding copies of the two programs, so that they run with the
// configuration written here and the one in the built suite stays untouched. It must outlive every
// Running started from it.
struct Suite {
    Suite()
    {
        const QString built = QStringLiteral(SUITE_DIR);
        QDir(dir.path()).mkpath(QStringLiteral("Bin"));
        for (const char* program : {"Sorvane", "Dunmere"})
            QFile::copy(built + QLatin1Char('/') + QLatin1String(program),
                        dir.filePath(QLatin1String(program)));
        QFile::copy(built + QStringLiteral("/Bin/language.ini"),
                    dir.filePath(QStringLiteral("Bin/language.ini")));
        QFile::link(built + QStringLiteral("/images"), dir.filePath(QStringLiteral("images")));
    }
    // Called before a program is started, never while one runs. It replaces both the storage
    // folder and config.ini, so nothing carries over from the previous measurement.
    void writeConfig(bool slideShow, const QString& dayPictures)
    {
        // The print wall lists Storage/WithTemplate of the storage root (saveonefolder).
        const QString storage = dir.filePath(QStringLiteral("Data/签到照片/Storage"));
        // The WithTemplate entry inside is a symbolic link. QDir removes such a link without
        // following it, so the cached pictures it leads to survive.
        QDir(storage).removeRecursively();
        QDir().mkpath(storage);
        if (!dayPictures.isEmpty())
            QFile::link(dayPictures, storage + QStringLiteral("/WithTemplate"));
        QFile config(dir.filePath(QStringLiteral("Bin/config.ini")));
        config.open(QIODevice::WriteOnly | QIODevice::Truncate);
        config.write(QStringLiteral("[STORAGEPATH]\nLastPath=Data/签到照片/\n[config]\n"
                                    "saveonefolder=1\n3DAutoPlay=%1\n[Dunmere]\nleft=0\ntop=100\n"
                                    "right=1920\nbottom=1080\ncol_num=4\nrow_num=3\ncol_space=10\n"
                                    "row_space=10\npercentZoom=80\n")
                         .arg(slideShow ? 1 : 0)
                         .toUtf8());
    }
    QTemporaryDir dir;
};

// One started program together with its frame log. The process lives as long as this object, so
// the scope of the variable decides when the program ends.
struct Running {
    Running(Suite& suite, const QString& program, const QStringList& extraEnv = {})
        : log(suite.dir.filePath(program + QStringLiteral("-frames.log")))
    {
        // Each start of a program uses the same log name. Without this, waits that begin at time 0
        // would be met by frames of the previous run.
        QFile::remove(log);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A platform set for the benchmark itself, such as offscreen, must not be inherited, as
        // the programs should open real windows on the X display.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
        env.insert(QStringLiteral("SUITE_FRAME_LOG"), log);
        // Entries have the form NAME=value. Only the first equals sign separates the two, so a
        // value may contain more of them.
        for (const QString& e : extraEnv)
            env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Taken before start(), so the figures counted from it include launching the process.
        startMs = nowMs();
        process.start(suite.dir.filePath(program), {});
        process.waitForStarted();
        pid = process.processId();
    }
    ~Running()
    {
        // Killed rather than asked to quit, then waited for, so that the next start does not meet
        // an old process still holding the same window name.
        process.kill();
        process.waitForFinished(10000);
    }
    std::vector<FrameLine> frames() const { return readFrames(log); }
    // The first frame of a kind at or after `fromMs` (0 when none came within timeoutMs).
    double waitFrame(const QByteArray& what, double fromMs, int timeoutMs,
                     const std::function<bool(const FrameLine&)>& accept = {}) const
    {
        QElapsedTimer t;
        t.start();
        // The log is polled every 20 ms, but the result is the time written in the log, so polling
        // does not lengthen the measured figure.
        while (t.elapsed() < timeoutMs) {
            for (const FrameLine& f : frames())
                if (f.what == what && f.ms >= fromMs && (!accept || accept(f)))
                    return f.ms;
            sleepMs(20);
        }
        return 0;
    }
    // Waits until no wall frame came for quietMs (the wall settled); false on timeout.
    bool waitSettled(int quietMs, int timeoutMs) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            const std::vector<FrameLine> all = frames();
            double last = 0;
            for (const FrameLine& f : all)
                last = std::max(last, f.ms);
            // Lines of any kind count as activity, pause frames included. While the log is empty
            // last stays 0 and the wait goes on, so a program that has drawn nothing is not taken
            // for a settled one.
            if (last > 0 && nowMs() - last > quietMs)
                return true;
            sleepMs(100);
        }
        return false;
    }
    long rssKb() const { return statusKb(pid, "VmRSS:"); }

    QString log;
    QProcess process;
    qint64 pid = 0;
    double startMs = 0;
};

// Takes a copy, so sorting leaves the caller's list in its order. With an even number of values it
// returns the upper middle one, such as 3 for 1, 2, 3, 4, and with no values it returns 0.
double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- the 3D wall --------------------------------------------------------------------------

// The program's own start: from its launch to the first wall frame of an empty folder sent
// as soon as the window listens (median of three starts).
double emptyFolderStartMs(Suite& suite, const QString& cache)
{
    const QString empty = cache + QStringLiteral("/day-0");
    QDir().mkpath(empty);
    suite.writeConfig(false, QString());
    std::vector<double> starts;
    for (int i = 0; i < 3; ++i) {
        Running wall(suite, QStringLiteral("Sorvane"));
        if (!platform::ipc::waitForWindow(QStringLiteral("Sorvane"), 30000, {}))
            return 0;
        platform::ipc::sendCopyData(QStringLiteral("Sorvane"), 0, empty.toUtf8());
        const double first = wall.waitFrame("wall", wall.startMs, 60000);
        // A start whose first frame never came is left out of the median instead of entering it as
        // a negative time.
        if (first > 0)
            starts.push_back(first - wall.startMs);
    }
    return medianOf(starts);
}

// The new wall's first frames: from the one at `shown` until one leaves the wall at rest (a
// resting wall draws again only when something changes). The longest gap, counted from the
// pause frame before, and the longest draw.
struct NewWall {
    double gapMs = 0, drawMs = 0;
};

NewWall newWallFrames(const std::vector<FrameLine>& frames, double shown)
{
    NewWall n;
    double last = 0;
    for (const FrameLine& f : frames) {
        if (f.what != "wall" && f.what != "pause")
            continue;
        // Frames before the new wall only move the starting point. With a pause frame at 100 and
        // wall frames at 140, 160 and 176, the last one at rest, a shown of 140 gives gaps of 40,
        // 20 and 16, so the longest is 40.
        if (f.ms < shown) {
            last = f.ms;
            continue;
        }
        if (last > 0)
            n.gapMs = std::max(n.gapMs, f.ms - last);
        n.drawMs = std::max(n.drawMs, f.value);
        last = f.ms;
        // Past this frame a long gap only means that nothing changed, so counting further would
        // report idle time as a stall.
        if (f.what == "wall" && f.value2 == 0)
            break;
    }
    return n;
}

struct WallFigures {
    int count = 0;
    double decodeMs = 0, startToFrameMs = 0, loadToFrameMs = 0;
    double emptyMb = 0, afterMb = 0, peakMb = 0, idleCores = 0;
    double switchGapMs = 0, switchPauseFps = 0;
    double firstWallGapMs = 0, firstWallDrawMs = 0; // the new walls' frames until they rest
    double load = 0;                                // load average after the run
    double slideFps = 0, slideDrawMs = 0, tourBaseMb = 0, tourEndMb = 0;
    int tourPictures = 0;
    double thumbBytes = 0;
    // Memory growth per picture as a multiple of its thumbnail's raw size. A growth of 300 MB for
    // 500 pictures with thumbnails of 480 x 270 x 4 = 518,400 bytes gives 629,146 / 518,400, about
    // 1.21. It needs emptyMb, count and thumbBytes to be filled in first.
    double perPicture(double mb) const { return (mb - emptyMb) * 1048576.0 / count / thumbBytes; }
};

// Fills in one set of figures from two separate starts of the wall. The first, without the slide
// show, gives load time, memory, idle CPU and the folder switch. The second, with it, gives the
// memory before any folder, the frame rate and, if asked for, the tour. When the window does not
// appear it returns early and the remaining figures stay 0.
void measureWall(Suite& suite, const QString& cache, int count, bool tour, int tourMs, int soakS,
                 WallFigures& w, QSize picture = kPicture)
{
    w.count = count;
    const QString folder = pictureFolder(cache, count, QString(), picture);
    const QString other = pictureFolder(cache, count, QStringLiteral("-b"), picture);
    const QSize thumb = vemo::wall::thumbnailSize(picture, kPhoto);
    w.thumbBytes = double(thumb.width()) * thumb.height() * 4;

    // The reference: the same files decoded once on every core at the nearest DCT scale not
    // below the thumbnail size.
    QStringList files;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        files << folder + QLatin1Char('/') + name;
    // Three passes, because the first may have to read from the disk while later ones find the
    // files in the page cache.
    std::vector<double> decodes;
    for (int i = 0; i < 3; ++i)
        decodes.push_back(turboDecodeMs(files, thumb));
    w.decodeMs = medianOf(decodes);

    {
        // As the station starts it: the folder goes to the window as soon as it listens.
        suite.writeConfig(false, QString());
        Running wall(suite, QStringLiteral("Sorvane"));
        // Declared after the program, so on any way out of this block the sampling stops before
        // the process is killed.
        PeakSampler peak(wall.pid);
        if (!platform::ipc::waitForWindow(QStringLiteral("Sorvane"), 30000, {})) {
            std::fprintf(stderr, "Sorvane did not start\n");
            return;
        }
        const double sent = nowMs();
        platform::ipc::sendCopyData(QStringLiteral("Sorvane"), 0, folder.toUtf8());
        const double first = wall.waitFrame("wall", sent, 300000);
        w.startToFrameMs = first - wall.startMs;
        w.loadToFrameMs = first - sent;
        // Waiting for rest makes sure the log already holds the new wall's frames up to the
        // resting one, which newWallFrames() looks for.
        wall.waitSettled(3000, 60000);
        const NewWall loaded = newWallFrames(wall.frames(), first);
        w.firstWallGapMs = loaded.gapMs;
        w.firstWallDrawMs = loaded.drawMs;
        // Stopped here, so the peak covers the start and the first load but not the switch below.
        w.peakMb = peak.stop() / 1024.0;
        w.afterMb = wall.rssKb() / 1024.0;

        // CPU seconds used over a wait of 10 seconds, divided by 10, give the share of one core:
        // 0.5 seconds used is 0.05 core.
        const double cpu0 = cpuSeconds(wall.pid);
        sleepMs(10000);
        w.idleCores = (cpuSeconds(wall.pid) - cpu0) / 10.0;

        // A switch to another folder of as many pictures: the gaps between frames.
        const double switched = nowMs();
        platform::ipc::sendCopyData(QStringLiteral("Sorvane"), 0, other.toUtf8());
        const double paused = wall.waitFrame("pause", switched, 30000);
        const double shown = wall.waitFrame("wall", paused, 300000);
        wall.waitSettled(3000, 60000);
        const std::vector<FrameLine> frames = wall.frames();
        // This loop covers only the gaps between pause frames. The gap from the last pause frame
        // to the first wall frame comes from newWallFrames(), and the larger of the two becomes
        // the switch figure.
        double last = paused, gap = 0;
        int pauses = 0;
        for (const FrameLine& f : frames) {
            if (f.ms < paused || f.ms >= shown || f.what != "pause")
                continue;
            gap = std::max(gap, f.ms - last);
            last = f.ms;
            ++pauses;
        }
        const NewWall moved = newWallFrames(frames, shown);
        w.switchGapMs = std::max(gap, moved.gapMs);
        w.firstWallGapMs = std::max(w.firstWallGapMs, moved.gapMs);
        w.firstWallDrawMs = std::max(w.firstWallDrawMs, moved.drawMs);
        // Pause frames per second from sending the message to the new wall, so 30 of them in 500
        // ms give 60. When no wall frame came, shown is 0 and so is the rate.
        w.switchPauseFps = shown > switched ? pauses * 1000.0 / (shown - switched) : 0;
    }
    {
        suite.writeConfig(true, QString());
        Running wall(suite, QStringLiteral("Sorvane"),
                     {QStringLiteral("SUITE_WALL_TOUR_MS=%1").arg(tourMs)});
        if (!platform::ipc::waitForWindow(QStringLiteral("Sorvane"), 30000))
            return;
        // No folder has been sent yet, so the first pause frame shows that the program is drawing.
        // After a short rest its memory is the base that perPicture() subtracts.
        wall.waitFrame("pause", 0, 30000);
        sleepMs(1500);
        w.emptyMb = wall.rssKb() / 1024.0;
        const double sent = nowMs();
        platform::ipc::sendCopyData(QStringLiteral("Sorvane"), 0, folder.toUtf8());
        const double first = wall.waitFrame("wall", sent, 300000);
        // Leaves the wall two seconds after its first frame, so the base memory and the frame rate
        // are not taken in the middle of the opening.
        sleepMs(2000);
        w.tourBaseMb = wall.rssKb() / 1024.0;
        const double window0 = nowMs();
        sleepMs(10000);
        const double window1 = nowMs();
        int frames = 0;
        std::vector<double> draws;
        for (const FrameLine& f : wall.frames())
            if (f.what == "wall" && f.ms >= window0 && f.ms < window1) {
                ++frames;
                draws.push_back(f.value);
            }
        // Only wall frames logged inside the window count: 600 of them in 10,000 ms are 60 frames
        // a second.
        w.slideFps = frames * 1000.0 / (window1 - window0);
        w.slideDrawMs = medianOf(draws);
        if (!tour)
            return;
        // Until every picture was the focus once, or for the soak time when one is given.
        const double end = soakS > 0 ? first + soakS * 1000.0 : first + double(count + 2) * tourMs;
        // For 500 pictures at 150 ms the end lies 502 x 150 = 75,300 ms after the first wall
        // frame. For 50 it is 7,800 ms, which the 12 seconds of waiting above have already passed,
        // so the loop does not wait at all.
        while (nowMs() < end)
            sleepMs(200);
        // Worked out from the time elapsed and the period, not counted in the log, so it is the
        // number of slide-show steps and can exceed the number of pictures.
        w.tourPictures = int((nowMs() - first) / tourMs);
        w.tourEndMb = wall.rssKb() / 1024.0;
    }
}

// ---- the print wall -----------------------------------------------------------------------

struct PrintFigures {
    int count = 0;
    double firstPageMs = 0, afterMb = 0, peakMb = 0, pagedMb = 0;
};

void measurePrintWall(Suite& suite, const QString& cache, int count, PrintFigures& p)
{
    p.count = count;
    // The print wall gets its pictures through the storage folder in its configuration and not by
    // message, so the folder has to be in place before the start.
    suite.writeConfig(false, pictureFolder(cache, count, QString()));
    Running wall(suite, QStringLiteral("Dunmere"));
    PeakSampler peak(wall.pid);
    // A page line is accepted only when its first number is above 0 and equals the second, so "12
    // 12" ends the wait while "5 12" and "0 0" do not.
    const double page = wall.waitFrame(
        "page", 0, 120000, [](const FrameLine& f) { return f.value > 0 && f.value == f.value2; });
    // A negative value marks a page that never came, so it cannot be read as a very fast start.
    p.firstPageMs = page > 0 ? page - wall.startMs : -1;
    sleepMs(1500);
    p.afterMb = wall.rssKb() / 1024.0;
    // Page through the wall: the next button sits at a quarter of the width.
    const QImage last(QStringLiteral(SUITE_DIR "/images/Dunmere/last.bmp"));
    const QPoint next(kScreen.width() / 4 + last.width() + 100 + 5, 25);
    for (int i = 0; i < 10; ++i) {
        // Real mouse clicks on the X display, sent by the xdotool command, which has to be
        // installed. The pause after each one gives the page time to change.
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QString::number(next.x()),
                           QString::number(next.y()), QStringLiteral("click"),
                           QStringLiteral("1")});
        sleepMs(300);
    }
    sleepMs(1000);
    p.pagedMb = wall.rssKb() / 1024.0;
    // Sampling runs until here, so this peak includes the paging, unlike the 3D wall's peak, which
    // ends with the load.
    p.peakMb = peak.stop() / 1024.0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("counts"), QStringLiteral("picture counts"),
                      QStringLiteral("list"), QStringLiteral("50,500,2000")});
    parser.addOption({QStringLiteral("phone-counts"), QStringLiteral("counts of 12 MP photos"),
                      QStringLiteral("list"), QStringLiteral("500")});
    parser.addOption({QStringLiteral("tour-counts"), QStringLiteral("counts toured in full"),
                      QStringLiteral("list"), QStringLiteral("50,500")});
    parser.addOption({QStringLiteral("tour-ms"), QStringLiteral("slide-show period"),
                      QStringLiteral("ms"), QStringLiteral("150")});
    parser.addOption({QStringLiteral("soak-s"),
                      QStringLiteral("slide-show time instead of a full tour"), QStringLiteral("s"),
                      QStringLiteral("0")});
    parser.addOption({QStringLiteral("runs"),
                      QStringLiteral("3D wall runs per count (medians; the longest gap of all)"),
                      QStringLiteral("n"), QStringLiteral("1")});
    parser.addOption(
        {QStringLiteral("only"), QStringLiteral("sorvane or dunmere"), QStringLiteral("program")});
    parser.process(app);
    // The walls open real windows, so without an X display the run ends here with exit code 2,
    // before any picture is made.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run under xvfb-run (see the head of bench/WallsBench.cpp)\n");
        return 2;
    }
    QTemporaryDir runtime;
    // Set before the first program starts: the programs inherit this environment, so they and the
    // benchmark share one private runtime folder.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const QString cache = QDir::tempPath() + QStringLiteral("/suite-walls-bench");
    QList<int> counts, tourCounts;
    for (const QString& c : parser.value(QStringLiteral("counts")).split(QLatin1Char(',')))
        counts << c.toInt();
    for (const QString& c : parser.value(QStringLiteral("tour-counts")).split(QLatin1Char(',')))
        tourCounts << c.toInt();
    const QString only = parser.value(QStringLiteral("only"));

    double load[3] = {};
    getloadavg(load, 3);
    std::printf("machine: %u cores, load average %.1f at start\n\n",
                std::thread::hardware_concurrency(), load[0]);
    // Flushed after each part, since output sent to a file or pipe is buffered and would otherwise
    // appear only much later in a long run.
    std::fflush(stdout);
    Suite suite;
    if (only.isEmpty() || only == QLatin1String("sorvane")) {
        std::printf("3D wall: first wall frame after start with an empty folder %.0f ms\n\n",
                    emptyFolderStartMs(suite, cache));
        std::printf(
            "| 3D wall (Sorvane) | pictures | libjpeg-turbo decode, all cores | first wall frame "
            "after the folder (after start) | ratio to decode (after start) | "
            "per picture / thumbnail texture: after load, peak | idle CPU | "
            "longest frame gap in a switch | "
            "slide-show fps (median draw) | memory after a full tour |\n|---|---|---|---|"
            "---|---|---|---|---|---|\n");
        std::fflush(stdout);
        // At least one run, also when the option is not a number, because the summary below starts
        // from the first element of the list.
        const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
        // Measures one picture count as often as asked, prints a line for each run as it ends, and
        // then prints one table row that sums them up.
        const auto row = [&](int count, QSize picture, const QString& pictures, const char* kind) {
            std::vector<WallFigures> all;
            for (int run = 0; run < runs; ++run) {
                WallFigures w;
                // The tour is long and its memory figure does not vary: the first run only.
                measureWall(suite, pictures, count,
                            run == 0 && picture == kPicture && tourCounts.contains(count),
                            parser.value(QStringLiteral("tour-ms")).toInt(),
                            parser.value(QStringLiteral("soak-s")).toInt(), w, picture);
                getloadavg(load, 3);
                w.load = load[0];
                std::printf(
                    "  %d pictures, run %d (load average %.1f): decode %.0f ms, first "
                    "wall frame %.0f ms, ratio %.2fx; longest gap in the switch %.0f ms; the "
                    "new walls' first frames: longest gap %.0f ms, draw %.0f ms\n",
                    count, run + 1, w.load, w.decodeMs, w.loadToFrameMs,
                    w.loadToFrameMs / w.decodeMs, w.switchGapMs, w.firstWallGapMs,
                    w.firstWallDrawMs);
                std::fflush(stdout);
                all.push_back(w);
            }
            // Medians over the runs, but the longest gap of them all.
            WallFigures w = all.front();
            // Takes the median of one field, chosen by a pointer to member, over the runs and
            // stores it in the summary. The summary starts as a copy of the first run, so fields
            // not listed below keep that run's values. The tour figures rely on this, as only the
            // first run makes the tour.
            auto median = [&](double WallFigures::*field) {
                std::vector<double> v;
                for (const WallFigures& r : all)
                    v.push_back(r.*field);
                w.*field = medianOf(v);
            };
            for (double WallFigures::*field :
                 {&WallFigures::decodeMs, &WallFigures::startToFrameMs, &WallFigures::loadToFrameMs,
                  &WallFigures::emptyMb, &WallFigures::afterMb, &WallFigures::peakMb,
                  &WallFigures::idleCores, &WallFigures::switchPauseFps, &WallFigures::slideFps,
                  &WallFigures::slideDrawMs, &WallFigures::load})
                median(field);
            // The ratio is formed for each run and the median taken afterwards, so each load is
            // compared with the decode of its own run. Decodes of 100, 200 and 400 ms with loads
            // of 300, 200 and 800 ms give ratios 3, 1 and 2 and a median of 2, where dividing the
            // medians would give 1.5.
            std::vector<double> ratios, startRatios;
            for (const WallFigures& r : all) {
                ratios.push_back(r.loadToFrameMs / r.decodeMs);
                startRatios.push_back(r.startToFrameMs / r.decodeMs);
                // The longest gap is the worst of all runs, since a median would hide a single
                // long stall.
                w.switchGapMs = std::max(w.switchGapMs, r.switchGapMs);
            }
            // The percentage is the growth over the tour, so 400 MB rising to 410 MB shows as
            // 2.5%. Without a tour the number of pictures is 0 and the cell is a dash.
            const QString tourText =
                w.tourPictures ? QStringLiteral("%1 -> %2 MB (%3%, %4 pictures)")
                                     .arg(w.tourBaseMb, 0, 'f', 0)
                                     .arg(w.tourEndMb, 0, 'f', 0)
                                     .arg((w.tourEndMb / w.tourBaseMb - 1) * 100, 0, 'f', 1)
                                     .arg(w.tourPictures)
                               : QStringLiteral("-");
            // The texts converted with toUtf8() are temporaries that live until the end of this
            // whole statement, so the pointers stay valid while printf runs. Storing one in a
            // variable first would leave it dangling.
            std::printf("| %s | %d | %.0f ms | %.0f ms (%.0f ms) | %.2fx (%.2fx) | %.2fx, %.2fx "
                        "(%.0f / %.0f MB) | %.3f core | %.0f ms | %s | %s |\n",
                        kind, w.count, w.decodeMs, w.loadToFrameMs, w.startToFrameMs,
                        medianOf(ratios), medianOf(startRatios), w.perPicture(w.afterMb),
                        w.perPicture(w.peakMb), w.afterMb, w.peakMb, w.idleCores, w.switchGapMs,
                        w.slideFps > 0 ? QStringLiteral("%1 (%2 ms)")
                                             .arg(w.slideFps, 0, 'f', 1)
                                             .arg(w.slideDrawMs, 0, 'f', 1)
                                             .toUtf8()
                                             .constData()
                                       : "-",
                        tourText.toUtf8().constData());
            std::fflush(stdout);
        };
        for (int count : counts)
            row(count, kPicture, cache, "station photos 1920x1080");
        // Phone photos of 12 MP (4000 x 3000 baseline JPEGs, about 3.7 MB each).
        for (const QString& c :
             parser.value(QStringLiteral("phone-counts")).split(u',', Qt::SkipEmptyParts))
            row(c.toInt(), QSize(4000, 3000), cache + QStringLiteral("/phone"),
                "phone photos 12 MP");
    }
    if (only.isEmpty() || only == QLatin1String("dunmere")) {
        std::printf("\n| print wall (Dunmere) | pictures | first page after start | memory after "
                    "it | after ten pages | peak |\n|---|---|---|---|---|---|\n");
        std::fflush(stdout);
        // Uses the same cache as the 3D wall's rows, so pictures and folders made there are not
        // made again.
        for (int count : counts) {
            PrintFigures p;
            measurePrintWall(suite, cache, count, p);
            std::printf("| | %d | %.0f ms | %.0f MB | %.0f MB | %.0f MB |\n", p.count,
                        p.firstPageMs, p.afterMb, p.pagedMb, p.peakMb);
            std::fflush(stdout);
        }
    }
    getloadavg(load, 3);
    std::printf("\nload average %.1f at the end\n", load[0]);
    return 0;
}
