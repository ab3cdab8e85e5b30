// The wall program itself on the X display (Xvfb with Mesa), watched through its own frame
// log and /proc as an event would run it.
#include "EndPrograms.h"
#include "ForgedPictures.h"
#include "Ipc.h"
#include "ScreenGrab.h"
#include "TestSupport.h"
#include "VideoClips.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <set>
#include <thread>

using testsupport::clickAt;

namespace {

// A suite folder with the wall, its pictures and settings, and the wall running in it.
class WallRun {
public:
    explicit WallRun(const QByteArray& config = {}, const QStringList& environment = {})
    {
        QDir(m_suite.path()).mkpath(QStringLiteral("Bin"));
        QFile::copy(QStringLiteral(SUITE_DIR "/Sorvane"), path(QStringLiteral("Sorvane")));
        QFile::copy(QStringLiteral(SUITE_DIR "/Bin/language.ini"),
                    path(QStringLiteral("Bin/language.ini")));
        QFile::link(QStringLiteral(SUITE_DIR "/images"), path(QStringLiteral("images")));
        testsupport::writeFile(path(QStringLiteral("Bin/config.ini")), config);
        m_log = path(QStringLiteral("frames.log"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the tests themselves run offscreen
        env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
        env.insert(QStringLiteral("SUITE_FRAME_LOG"), m_log);
        for (const QString& e : environment)
            env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        m_process.setProcessEnvironment(env);
        m_process.start(path(QStringLiteral("Sorvane")), {});
    }
    // Starts the wall again in the same suite folder once the last one has gone.
    void restart()
    {
        m_process.waitForFinished(20000);
        m_process.start(path(QStringLiteral("Sorvane")), {});
    }
    ~WallRun()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    QString path(const QString& relative) const { return m_suite.filePath(relative); }
    bool started()
    {
        return m_process.waitForStarted() &&
               testsupport::waitFor(
                   [] { return platform::ipc::findWindow(QStringLiteral("Sorvane")); }, 20000);
    }
    void show(const QString& folder)
    {
        platform::ipc::sendCopyData(QStringLiteral("Sorvane"), 0, folder.toUtf8());
    }
    struct Frame {
        double ms;
        QByteArray kind;
    };
    std::vector<Frame> frames() const
    {
        std::vector<Frame> result;
        for (const QByteArray& line : testsupport::readFile(m_log).split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() >= 2)
                result.push_back({parts[0].toDouble(), parts[1]});
        }
        return result;
    }
    // The time of the first frame of a kind after `afterMs`, 0 when none came in time.
    double waitFrame(const QByteArray& kind, double afterMs, int timeoutMs) const
    {
        double at = 0;
        testsupport::waitFor(
            [&] {
                for (const Frame& f : frames())
                    if (f.kind == kind && f.ms > afterMs) {
                        at = f.ms;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return at;
    }
    double lastFrameMs() const
    {
        const std::vector<Frame> all = frames();
        return all.empty() ? 0 : all.back().ms;
    }
    long residentKb(const char* key = "VmRSS:") const
    {
        const QByteArray status =
            testsupport::readFile(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        const qsizetype at = status.indexOf(key);
        return at < 0 ? 0
                      : status.mid(at + qsizetype(std::strlen(key)), 20)
                            .trimmed()
                            .split(' ')
                            .value(0)
                            .toLong();
    }
    // The most the wall held at once so far.
    long peakKb() const { return residentKb("VmHWM:"); }
    QProcess& process() { return m_process; }

private:
    QTemporaryDir m_suite;
    QString m_log;
    QProcess m_process;
};

// Pictures of a camera's size with enough in them to decode like photos, made on all cores.
void writeJpegs(const QString& folder, int count, QSize size)
{
    QDir().mkpath(folder);
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i = next++; i < count; i = next++) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
            QPainter painter(&image);
            painter.setPen(QPen(Qt::black, 9));
            for (int k = 0; k < 12; ++k)
                painter.drawLine(0, k * size.height() / 12, size.width(),
                                 (k * 7 + i) % size.height());
            painter.end();
            image.save(QStringLiteral("%1/%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0')),
                       "JPG", 85);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < 4; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
}

double steadyNowMs()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool haveDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// The bounding box of a colour's pixels (sampled every 4 pixels) and how many there are.
QRect colourArea(const QImage& shot, QRgb colour, int* count = nullptr)
{
    QRect box;
    int n = 0;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            if (testsupport::colourDistance(shot.pixel(x, y), colour) <= 50) {
                box |= QRect(x, y, 4, 4);
                ++n;
            }
    if (count)
        *count = n;
    return box;
}

constexpr QRgb kBlue = qRgb(0, 0, 255); // a test clip's frame at 10 s: its thumbnail
constexpr QRgb kRed = qRgb(255, 0, 0);  // the test clip's first 10 s

// Presses the blue thumbnail cube and waits until the camera has settled on it; where it lies
// on the screen then, empty when it did not settle. `shot` holds the last screenshot.
QRect focusThumbnail(WallRun& wall, QImage& shot)
{
    QRect cube;
    if (!testsupport::waitFor(
            [&] {
                shot = testsupport::grabDisplay(wall.path(QStringLiteral("wall.png")));
                cube = colourArea(shot, kBlue);
                return cube.width() > 16;
            },
            20000))
        return {};
    clickAt(cube.center());
    QRect settled, last;
    if (!testsupport::waitFor(
            [&] {
                shot = testsupport::grabDisplay(wall.path(QStringLiteral("focus.png")));
                last = settled;
                settled = colourArea(shot, kBlue);
                return settled.width() > 800 && std::abs(settled.width() - last.width()) <= 4 &&
                       std::abs(settled.left() - last.left()) <= 4;
            },
            30000))
        return {};
    return settled;
}

// Presses the settled thumbnail; where its clip plays, empty when it does not.
QRect playClip(WallRun& wall, const QRect& settled, QImage& shot)
{
    clickAt(settled.center());
    QRect video;
    if (!testsupport::waitFor(
            [&] {
                shot = testsupport::grabDisplay(wall.path(QStringLiteral("video.png")));
                int n = 0;
                video = colourArea(shot, kRed, &n);
                return n > 1000;
            },
            20000))
        return {};
    return video;
}

// A folder with a 30 s clip "Clip.AVI" and a copy "user.avi" beside the user's own picture
// "user.avi.bmp"; that picture's bytes, empty when the folder could not be made.
QByteArray makeFilms(const QString& films)
{
    QDir().mkpath(films);
    QImage own(320, 240, QImage::Format_RGB32);
    own.fill(QColor(0, 200, 0));
    if (!videoclips::makeClip(films + "/Clip.AVI", videoclips::Kind::AviMpeg4, 30) ||
        !QFile::copy(films + "/Clip.AVI", films + "/user.avi") ||
        !own.save(films + "/user.avi.bmp"))
        return {};
    return testsupport::readFile(films + "/user.avi.bmp");
}

// The files and hidden files of a folder, by name.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The program's visible windows on the display: xdotool's id, title and place.
struct XWindow {
    QString id;
    QString name;
    QRect rect;
};

std::vector<XWindow> visibleWindows(qint64 pid)
{
    std::vector<XWindow> windows;
    const QString ids =
        testsupport::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), QString::number(pid)});
    for (const QString& id : ids.split(u'\n', Qt::SkipEmptyParts))
        windows.push_back({id, testsupport::xdotool({QStringLiteral("getwindowname"), id}),
                           testsupport::windowRect(id)});
    return windows;
}

// The toolbar's window once the wall has started and drawn; no id when none came.
XWindow toolbarOf(WallRun& wall)
{
    XWindow toolbar;
    if (!wall.started() || wall.waitFrame("pause", 0, 30000) <= 0)
        return toolbar;
    testsupport::waitFor(
        [&] {
            for (const XWindow& w : visibleWindows(wall.process().processId()))
                if (w.name == QLatin1String("CPrivateMenu"))
                    toolbar = w;
            return !toolbar.id.isEmpty();
        },
        20000);
    return toolbar;
}

// Stands in for the window "HideDlg" and keeps the messages it is sent.
class HideDlgWindow {
public:
    HideDlgWindow()
    {
        m_endpoint.setMessageHandler(
            [this](quint32 message, qint64, qint64) { messages << message; });
    }
    bool listen() { return m_endpoint.listen(QStringLiteral("HideDlg")); }
    QList<quint32> messages;

private:
    platform::ipc::Endpoint m_endpoint;
};

// Whether the wall ended as its exit does: the hide message, then a normal end.
::testing::AssertionResult endedAsItsExit(WallRun& wall, const HideDlgWindow& hideDlg)
{
    if (!testsupport::waitFor(
            [&] {
                return wall.process().state() == QProcess::NotRunning &&
                       !hideDlg.messages.isEmpty();
            },
            20000))
        return ::testing::AssertionFailure() << "still running, or no hide message";
    if (wall.process().exitStatus() != QProcess::NormalExit || wall.process().exitCode() != 0)
        return ::testing::AssertionFailure() << "exit code " << wall.process().exitCode();
    if (hideDlg.messages != QList<quint32>{1802})
        return ::testing::AssertionFailure() << hideDlg.messages.size() << " messages";
    return ::testing::AssertionSuccess();
}

// A toolbar button's place: the toolbar lays its buttons out in dialog units, 466 of them
// across its 672 pixels, each 32 units wide.
QRect toolbarButton(const QRect& toolbar, int xUnits)
{
    return QRect(toolbar.left() + xUnits * 672 / 466, toolbar.top(), 32 * 672 / 466,
                 toolbar.height());
}

// The white shape at the middle of the play icon in a video thumbnail's bottom-left corner
// reads as a play symbol: a triangle pointing right (tall on its left, narrow on its right) at
// least 48 pixels across, about 20 on the wall.
::testing::AssertionResult showsPlayTriangle(const QImage& thumbnail, QSize icon)
{
    const QImage t = thumbnail.convertToFormat(QImage::Format_RGB32);
    const QRect corner(0, t.height() - icon.height(), icon.width(), icon.height());
    auto white = [&](QPoint p) {
        const QRgb c = t.pixel(p);
        return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
    };
    std::vector<bool> seen(size_t(t.width()) * size_t(t.height()));
    std::vector<QPoint> todo{corner.center()};
    QRect box;
    std::map<int, int> columnHeight;
    while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        const size_t at = size_t(p.y()) * size_t(t.width()) + size_t(p.x());
        if (!corner.contains(p) || seen[at] || !white(p))
            continue;
        seen[at] = true;
        box |= QRect(p, QSize(1, 1));
        ++columnHeight[p.x()];
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
            todo.push_back(p + step);
    }
    if (box.width() < 48 || box.height() < 48)
        return ::testing::AssertionFailure()
               << "white shape " << box.width() << "x" << box.height();
    const int left = columnHeight[box.left() + box.width() / 5];
    const int right = columnHeight[box.left() + box.width() * 4 / 5];
    if (right == 0 || left < 2 * right)
        return ::testing::AssertionFailure()
               << "column heights " << left << " on the left, " << right << " on the right";
    return ::testing::AssertionSuccess();
}

} // namespace

// One wall at a time: a second copy ends at once and without a word; the first keeps running.
TEST(WallProgram, SecondCopyEndsSilently)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    QTemporaryDir suite;
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    const QString program = suite.filePath(QStringLiteral("Sorvane"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(SUITE_DIR "/Sorvane"), program));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("SUITE_SCREENS"), QStringLiteral("1920x1080"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(testsupport::waitFor(
        [] { return platform::ipc::findWindow(QStringLiteral("Sorvane")); }, 30000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(10000)) << "a message would have held it";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    testsupport::endProgramsFrom(suite.path(), {QStringLiteral("Sorvane")});
    first.waitForFinished();
}

// Guests cannot close the kiosk wall through the window system; the wall's own exit still
// ends it.
TEST(WallProgram, TheWindowSystemCannotCloseIt)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    WallRun wall;
    ASSERT_TRUE(wall.started());
    ASSERT_GT(wall.waitFrame("pause", 0, 20000), 0);
    QProcess close;
    close.start(QStringLiteral(CLOSE_WINDOW), {QString::number(wall.process().processId())});
    ASSERT_TRUE(close.waitForFinished(10000));
    EXPECT_EQ(close.exitCode(), 0) << "the wall has a window to ask";
    const double asked = steadyNowMs();
    EXPECT_GT(wall.waitFrame("pause", asked + 1000, 20000), 0) << "still drawing a second later";
    EXPECT_EQ(wall.process().state(), QProcess::Running);
    EXPECT_TRUE(platform::ipc::findWindow(QStringLiteral("Sorvane")));

    // OK (command 1) is one of its own ways out.
    EXPECT_TRUE(platform::ipc::postMessage(QStringLiteral("Sorvane"), 0x0111, 1, 0));
    EXPECT_TRUE(wall.process().waitForFinished(20000));
}

// The toolbar: a button under the pointer (where a touch leaves it) keeps its picture; the
// window system cannot close the toolbar, and Esc pressed on it ends the wall as Esc on the wall
// does.
TEST(WallProgram, TheToolbarStaysAndActsAsTheWall)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    HideDlgWindow hideDlg;
    ASSERT_TRUE(hideDlg.listen());
    WallRun wall;
    const XWindow toolbar = toolbarOf(wall);
    ASSERT_FALSE(toolbar.id.isEmpty()) << "no toolbar";
    const qint64 pid = wall.process().processId();

    // The play button (x 31 units) under the pointer shows its skin.
    const QRect play = toolbarButton(toolbar.rect, 31);
    const QImage skin = QImage(QStringLiteral(SUITE_DIR "/images/3D/ppt.jpg"))
                            .scaled(play.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(skin.isNull());
    testsupport::xdotool({QStringLiteral("mousemove"), QString::number(play.center().x()),
                          QString::number(play.center().y())});
    int alike = 0, points = 0;
    testsupport::waitFor(
        [&] {
            const QImage shot = testsupport::grabDisplay(wall.path(QStringLiteral("hover.png")));
            alike = points = 0;
            for (int y = 4; y < play.height() - 4; y += 3)
                for (int x = 4; x < play.width() - 4; x += 3, ++points)
                    alike += testsupport::colourDistance(shot.pixel(play.topLeft() + QPoint(x, y)),
                                                         skin.pixel(x, y)) <= 24;
            return alike >= points * 9 / 10;
        },
        10000);
    EXPECT_GE(alike, points * 9 / 10) << "of " << points << " points like the skin";

    // A close request from the window system leaves it up.
    QProcess close;
    close.start(QStringLiteral(CLOSE_WINDOW), {QStringLiteral("--window"), toolbar.id});
    ASSERT_TRUE(close.waitForFinished(10000));
    const double asked = steadyNowMs();
    ASSERT_GT(wall.waitFrame("pause", asked + 1000, 20000), 0);
    bool shown = false;
    for (const XWindow& w : visibleWindows(pid))
        shown |= w.id == toolbar.id;
    EXPECT_TRUE(shown) << "the toolbar went";

    // Esc on the toolbar: the wall's exit.
    testsupport::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), toolbar.id});
    testsupport::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(endedAsItsExit(wall, hideDlg));
}

// On the second of two screens, the password keypad of the toolbar's delete opens on the
// wall's screen, in its middle.
TEST(WallProgram, TheKeypadOpensOnTheWallsScreen)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    // Two half-width screens side by side on the one Xvfb screen: the wall takes the right one.
    WallRun wall({}, {QStringLiteral("SUITE_SCREENS=960x1080,960x1080")});
    const XWindow toolbar = toolbarOf(wall);
    ASSERT_FALSE(toolbar.id.isEmpty()) << "no toolbar";
    const QRect screen(960, 0, 960, 1080);
    ASSERT_TRUE(screen.contains(toolbar.rect)) << ::testing::PrintToString(toolbar.rect);

    clickAt(toolbarButton(toolbar.rect, 63).center()); // 删除
    QRect keypad;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            for (const XWindow& w : visibleWindows(wall.process().processId()))
                if (w.id != toolbar.id && w.rect.width() < screen.width())
                    keypad = w.rect;
            return !keypad.isEmpty();
        },
        20000))
        << "no keypad";
    EXPECT_TRUE(screen.contains(keypad)) << ::testing::PrintToString(keypad);
    EXPECT_LE(std::abs(keypad.center().x() - screen.center().x()), 64)
        << ::testing::PrintToString(keypad);
    EXPECT_LE(std::abs(keypad.center().y() - screen.center().y()), 64)
        << ::testing::PrintToString(keypad);
}

// The end of the session ends the wall as its exit key does: the hide message, then a normal end.
TEST(WallProgram, SigtermEndsTheWallAsItsExitKeyDoes)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    HideDlgWindow hideDlg;
    ASSERT_TRUE(hideDlg.listen());

    WallRun wall;
    ASSERT_TRUE(wall.started());
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return testsupport::catchesSignal(wall.process().processId(), SIGTERM); }, 15000));
    wall.process().terminate();
    EXPECT_TRUE(endedAsItsExit(wall, hideDlg));
}

// A slide show over 60 camera pictures holds one full-size picture at a time: the wall's
// memory after the tour is that after the load.
TEST(WallProgram, ATourHoldsItsMemory)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    constexpr int kTourMs = 300;
    WallRun wall("[config]\n3DAutoPlay=1\n",
                 {QStringLiteral("SUITE_WALL_TOUR_MS=%1").arg(kTourMs)});
    const QString day = wall.path(QStringLiteral("day"));
    writeJpegs(day, 60, QSize(1280, 720)); // each focus still gets a texture of the photo size
    ASSERT_TRUE(wall.started());
    wall.show(day);
    const double first = wall.waitFrame("wall", 0, 60000);
    ASSERT_GT(first, 0) << "the wall was not shown";
    auto shownSince = [&](double ms) {
        int shown = 0;
        for (const WallRun::Frame& f : wall.frames())
            shown += f.kind == "full" && f.ms > ms;
        return shown;
    };
    // A few pictures in, the tour's own memory is there.
    ASSERT_TRUE(testsupport::waitFor([&] { return shownSince(first) >= 3; }, 30000))
        << "the tour shows no full pictures";
    const double loaded = steadyNowMs();
    const long afterLoad = wall.residentKb();
    // The whole tour; a busy machine decodes fewer of the full pictures in time, but eight
    // left behind would already be more than a tenth of the wall's memory.
    testsupport::waitFor(
        [&] { return shownSince(loaded) >= 25 && steadyNowMs() > first + 60.0 * kTourMs; }, 45000);
    EXPECT_GE(shownSince(loaded), 8) << "full pictures shown";
    const long afterTour = wall.residentKb();
    EXPECT_LE(afterTour, afterLoad * 11 / 10)
        << "after the load " << afterLoad / 1024 << " MB, after the tour " << afterTour / 1024
        << " MB";
}

// While a folder of 500 pictures replaces another, the pause pictures go on: no gap between
// two frames is longer than a second or a tenth of the load (the benchmark holds the wall to
// the pause period).
TEST(WallProgram, FramesGoOnWhileFiveHundredPicturesLoad)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    WallRun wall;
    const QString a = wall.path(QStringLiteral("a")), b = wall.path(QStringLiteral("b"));
    writeJpegs(a, 500, QSize(960, 540));
    QDir().mkpath(b);
    for (const QString& name : QDir(a).entryList(QDir::Files))
        QFile::link(a + QLatin1Char('/') + name, b + QLatin1Char('/') + name);
    ASSERT_TRUE(wall.started());
    wall.show(a);
    ASSERT_GT(wall.waitFrame("wall", 0, 120000), 0) << "the first folder was not shown";

    const double switched = steadyNowMs();
    wall.show(b);
    const double paused = wall.waitFrame("pause", switched, 20000);
    ASSERT_GT(paused, 0) << "no pause pictures during the load";
    const double shown = wall.waitFrame("wall", paused, 120000);
    ASSERT_GT(shown, 0) << "the second folder was not shown";
    double last = paused, longest = 0;
    int pauses = 0;
    for (const WallRun::Frame& f : wall.frames()) {
        if (f.ms < paused || f.ms > shown)
            continue;
        longest = std::max(longest, f.ms - last);
        last = f.ms;
        pauses += f.kind == "pause";
    }
    // A wall that stopped drawing for the load would leave one gap about as long as the load;
    // a machine slow enough to stretch the load stretches the allowed gap with it.
    EXPECT_LE(longest, std::max(1000.0, (shown - paused) / 10))
        << pauses << " pause frames in " << shown - paused << " ms";
}

// Without OpenGL the wall draws with the engine's software driver, which keeps big pictures
// in smaller textures: the background still covers the whole window and the pause picture
// its 800 x 600 in the middle.
TEST(WallProgram, TheSoftwareDriverFillsTheWindow)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    WallRun wall({}, {QStringLiteral("SUITE_WALL_DRIVER=software")});
    ASSERT_TRUE(wall.started());
    ASSERT_GT(wall.waitFrame("pause", 0, 20000), 0);
    const QImage background = QImage(QStringLiteral(SUITE_DIR "/images/Wall/background.jpg"))
                                  .scaled(1920, 1080)
                                  .convertToFormat(QImage::Format_RGB32);
    const QImage pause(QStringLiteral(SUITE_DIR "/images/Wall/pause.jpg"));
    const QImage pause2(QStringLiteral(SUITE_DIR "/images/Wall/pause2.jpg"));
    const QImage shot = testsupport::grabDisplay(wall.path(QStringLiteral("shot.png")));
    ASSERT_EQ(shot.size(), QSize(1920, 1080));
    // The bottom-right corner holds the toolbar.
    for (const QPoint p : {QPoint(20, 20), QPoint(1900, 20), QPoint(20, 1060), QPoint(1900, 1000)})
        EXPECT_LE(testsupport::colourDistance(shot.pixel(p), background.pixel(p)), 24)
            << p.x() << "," << p.y();
    // Inside the pause picture's corners, one of the two pictures.
    const QPoint origin(960 - 400, 540 - 300);
    for (const QPoint p : {QPoint(60, 60), QPoint(740, 540)}) {
        const QRgb seen = shot.pixel(origin + p);
        EXPECT_LE(std::min(testsupport::colourDistance(seen, pause.pixel(p)),
                           testsupport::colourDistance(seen, pause2.pixel(p))),
                  24)
            << p.x() << "," << p.y();
    }
}

// A folder with a 30 s clip: its thumbnail cube carries the play icon; a press on the focused
// cube plays the clip over it with the background around and the controls below; a tap
// outside ends it and the wall shows again; two guests in a row. The wall's end takes the
// thumbnail with it and leaves the user's own picture.
TEST(WallProgram, AVideoThumbnailPlaysItsClip)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    WallRun wall({}, {QStringLiteral("SUITE_SOUND=none")});
    const QString films = wall.path(QStringLiteral("films"));
    const QByteArray ownBytes = makeFilms(films);
    ASSERT_FALSE(ownBytes.isEmpty());
    ASSERT_TRUE(wall.started());
    wall.show(films);
    ASSERT_GT(wall.waitFrame("wall", 0, 60000), 0) << "the wall was not shown";
    ASSERT_TRUE(QFile::exists(films + "/Clip.AVI.bmp"));
    EXPECT_FALSE(QFile::exists(films + "/user.avi.bmp.bmp"));
    const QImage icon(QStringLiteral(SUITE_DIR "/images/Wall/ico.png"));
    EXPECT_TRUE(showsPlayTriangle(QImage(films + "/Clip.AVI.bmp"), icon.size()));

    const QImage background = QImage(QStringLiteral(SUITE_DIR "/images/Wall/background.jpg"))
                                  .scaled(1920, 1080)
                                  .convertToFormat(QImage::Format_RGB32);
    const QImage pauseFace(QStringLiteral(SUITE_DIR "/images/Wall/video/pause.png"));
    QImage shot;
    for (int guest = 0; guest < 2; ++guest) {
        SCOPED_TRACE("guest " + std::to_string(guest + 1));
        const QRect settled = focusThumbnail(wall, shot);
        ASSERT_FALSE(settled.isEmpty()) << "the thumbnail was not focused";
        if (guest == 0) {
            // The play icon's own colour in the thumbnail's bottom-left corner.
            const QRect iconArea(settled.left(), settled.bottom() - settled.height() / 8,
                                 settled.width() / 8, settled.height() / 8);
            int iconPixels = 0;
            colourArea(shot.copy(iconArea), icon.pixel(icon.width() / 2, icon.height() / 2),
                       &iconPixels);
            EXPECT_GT(iconPixels, 3) << "no play icon";
        }

        const QRect video = playClip(wall, settled, shot);
        ASSERT_FALSE(video.isEmpty()) << "the clip's colour does not show";
        const double playedAt = steadyNowMs();
        EXPECT_GT(video.width(), 800);
        EXPECT_NEAR(video.center().x(), settled.center().x(), 40);
        for (const QPoint p : {QPoint(20, 20), QPoint(1900, 20)})
            EXPECT_LE(testsupport::colourDistance(shot.pixel(p), background.pixel(p)), 24)
                << "background at " << p.x() << "," << p.y();
        // The play/pause button below the video's left end (the clip keeps its proportions
        // inside the video: black bars at its sides).
        const QPoint face(settled.left() + 12, settled.bottom() + 1 - 30 + 24);
        EXPECT_LE(testsupport::colourDistance(shot.pixel(face), pauseFace.pixel(12, 24)), 40)
            << "no pause face at " << face.x() << "," << face.y();
        if (const QByteArray keep = qgetenv("WALL_VIDEO_SHOT"); guest == 0 && !keep.isEmpty())
            shot.save(QString::fromLocal8Bit(keep)); // for the README's picture

        // A tap outside the video after 2 s ends it; the wall shows again.
        testsupport::waitFor([&] { return steadyNowMs() > playedAt + 2500; }, 5000);
        clickAt(QPoint(20, 20));
        ASSERT_TRUE(testsupport::waitFor(
            [&] {
                shot = testsupport::grabDisplay(wall.path(QStringLiteral("after.png")));
                int reds = 0, blues = 0;
                colourArea(shot, kRed, &reds);
                colourArea(shot, kBlue, &blues);
                return reds == 0 && blues > 0;
            },
            20000))
            << "the video did not end";
    }

    EXPECT_TRUE(platform::ipc::postMessage(QStringLiteral("Sorvane"), 0x0111, 1, 0));
    ASSERT_TRUE(wall.process().waitForFinished(20000));
    EXPECT_FALSE(QFile::exists(films + "/Clip.AVI.bmp")) << "the thumbnail stays";
    EXPECT_TRUE(QFile::exists(films + "/Clip.AVI"));
    EXPECT_EQ(testsupport::readFile(films + "/user.avi.bmp"), ownBytes);
}

namespace {

// A picture with the mark of the wall's thumbnails in its BMP header's reserved words.
QByteArray markedThumbnail()
{
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return bytes.replace(6, 4, "SvTh");
}

// The record of what the wall of a suite folder leaves.
QString thumbnailRecord(const QString& state, const QString& suite)
{
    const QByteArray id =
        QCryptographicHash::hash(suite.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return state + "/Tavrin/Sorvane-" + QString::fromLatin1(id) + ".thumbnails";
}

} // namespace

// The record of an earlier wall is taken only for what such a wall writes: of marked files
// named by its lines, only the thumbnail beside a video in the suite's folders goes when the
// wall ends; one named relatively, one outside, one through a link or as a link, one not named
// as a video's thumbnail, one named with "..", and one whose video is gone or is a folder stay.
TEST(WallProgram, OnlyRecordLinesOfItsOwnThumbnailsAreActedOn)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    QTemporaryDir state, outside;
    WallRun wall(
        {}, {QStringLiteral("SUITE_SOUND=none"), QStringLiteral("XDG_STATE_HOME=") + state.path()});
    const QString films = wall.path("films");
    ASSERT_TRUE(QDir().mkpath(films));
    ASSERT_TRUE(QDir().mkpath(wall.path("real")));
    ASSERT_TRUE(QFile::link(wall.path("real"), wall.path("via")));
    ASSERT_TRUE(QFile::link(films + "/target.avi.bmp", films + "/linked.avi.bmp"));
    enum Video { File, None, Folder }; // what lies at the thumbnail's name without ".bmp"
    const struct {
        QString line;
        QString file; // marked
        Video video;
        bool goes;
    } rows[] = {
        {films + "/clip.avi.bmp", films + "/clip.avi.bmp", File, true},
        {"films/rel.avi.bmp", films + "/rel.avi.bmp", File, false},
        {outside.path() + "/out.avi.bmp", outside.path() + "/out.avi.bmp", File, false},
        {wall.path("via") + "/clip.avi.bmp", wall.path("real") + "/clip.avi.bmp", File, false},
        {films + "/linked.avi.bmp", films + "/target.avi.bmp", File, false},
        {films + "/photo.bmp", films + "/photo.bmp", File, false},
        {films + "/clip.mov.bmp", films + "/clip.mov.bmp", File, false},
        {films + "/../films/dots.avi.bmp", films + "/dots.avi.bmp", File, false},
        {films + "/gone.avi.bmp", films + "/gone.avi.bmp", None, false},
        {films + "/shelf.mp4.bmp", films + "/shelf.mp4.bmp", Folder, false},
    };
    QByteArray lines;
    for (const auto& r : rows) {
        ASSERT_TRUE(testsupport::writeFile(r.file, markedThumbnail()));
        if (r.video == File) {
            ASSERT_TRUE(testsupport::writeFile(r.file.chopped(4), "a video"));
        } else if (r.video == Folder) {
            ASSERT_TRUE(QDir().mkpath(r.file.chopped(4)));
        }
        lines += r.line.toUtf8() + '\n';
    }
    const QString record = thumbnailRecord(state.path(), QDir(wall.path("")).absolutePath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(record).path()));
    ASSERT_TRUE(testsupport::writeFile(record, lines));

    ASSERT_TRUE(wall.started());
    EXPECT_TRUE(platform::ipc::postMessage(QStringLiteral("Sorvane"), 0x0111, 1, 0));
    ASSERT_TRUE(wall.process().waitForFinished(20000));
    for (const auto& r : rows)
        EXPECT_EQ(QFile::exists(r.file), !r.goes) << r.line.toStdString();
    EXPECT_TRUE(QFileInfo(films + "/linked.avi.bmp").isSymLink());
    EXPECT_FALSE(QFile::exists(record));
}

// A wall that did not end normally (a crash, a power cut) during and after a video load leaves
// its thumbnails; the next run knows them as its own: a press on one plays its clip, and its
// end takes them all, those of a folder it did not show again too. The user's own
// "<video>.bmp" stays as it was.
TEST(WallProgram, ThumbnailsLeftByAWallThatDidNotEndAreStillItsOwn)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    QTemporaryDir state;
    WallRun wall(
        {}, {QStringLiteral("SUITE_SOUND=none"), QStringLiteral("XDG_STATE_HOME=") + state.path()});
    const QString films = wall.path(QStringLiteral("films"));
    const QString more = wall.path(QStringLiteral("more"));
    const QByteArray ownBytes = makeFilms(films);
    ASSERT_FALSE(ownBytes.isEmpty());
    ASSERT_TRUE(QDir().mkpath(more));
    ASSERT_TRUE(QFile::copy(films + "/Clip.AVI", more + "/other.avi"));

    // Killed while the load goes on: its thumbnail is written, the wall not yet shown.
    ASSERT_TRUE(wall.started());
    wall.show(films);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return QFile::exists(films + "/Clip.AVI.bmp"); }, 60000));
    wall.process().kill();
    // Killed again after a whole load of another folder.
    wall.restart();
    ASSERT_TRUE(wall.started());
    const double second = steadyNowMs();
    wall.show(more);
    ASSERT_GT(wall.waitFrame("wall", second, 60000), 0) << "the wall was not shown";
    ASSERT_TRUE(QFile::exists(more + "/other.avi.bmp"));
    wall.process().kill();

    wall.restart();
    ASSERT_TRUE(wall.started());
    const double third = steadyNowMs();
    wall.show(films);
    ASSERT_GT(wall.waitFrame("wall", third, 60000), 0) << "the wall was not shown";
    QImage shot;
    const QRect settled = focusThumbnail(wall, shot);
    ASSERT_FALSE(settled.isEmpty()) << "the thumbnail was not focused";
    EXPECT_FALSE(playClip(wall, settled, shot).isEmpty()) << "the clip does not play";

    EXPECT_TRUE(platform::ipc::postMessage(QStringLiteral("Sorvane"), 0x0111, 1, 0));
    ASSERT_TRUE(wall.process().waitForFinished(20000));
    EXPECT_EQ(filesIn(films), QStringList({"Clip.AVI", "user.avi", "user.avi.bmp"}));
    EXPECT_EQ(filesIn(more), QStringList({"other.avi"}));
    EXPECT_EQ(testsupport::readFile(films + "/user.avi.bmp"), ownBytes);
}

namespace {

// The quarters of a picture that shows which way up it lies, clockwise from the top left.
constexpr QRgb kQuarters[] = {qRgb(220, 40, 40), qRgb(40, 190, 40), qRgb(230, 220, 40),
                              qRgb(40, 40, 220)};
constexpr const char* kQuarterNames[] = {"red", "green", "yellow", "blue"};

// Red, green, yellow and blue quarters of 1200 x 800 pixels upright, and in the middle a grey
// square of a level telling `orientation` (the square looks the same whichever way it lies).
QImage turnablePicture(int orientation)
{
    QImage upright(1200, 800, QImage::Format_RGB32);
    QPainter painter(&upright);
    painter.fillRect(0, 0, 600, 400, QColor(kQuarters[0]));
    painter.fillRect(600, 0, 600, 400, QColor(kQuarters[1]));
    painter.fillRect(600, 400, 600, 400, QColor(kQuarters[2]));
    painter.fillRect(0, 400, 600, 400, QColor(kQuarters[3]));
    painter.fillRect(500, 300, 200, 200,
                     QColor(30 * orientation, 30 * orientation, 30 * orientation));
    return upright;
}

// How a camera stores the upright picture when it writes Exif `orientation`: what the tag tells
// a reader to undo.
QImage storedAs(const QImage& upright, int orientation)
{
    const QImage right = upright.transformed(QTransform().rotate(90)); // a quarter turn clockwise
    switch (orientation) {
    case 2:
        return upright.mirrored(true, false);
    case 3:
        return upright.mirrored(true, true);
    case 4:
        return upright.mirrored(false, true);
    case 5:
        return right.mirrored(true, false); // across the main diagonal
    case 6:
        return upright.transformed(QTransform().rotate(-90));
    case 7:
        return right.mirrored(false, true); // across the other diagonal
    case 8:
        return right;
    default:
        return upright;
    }
}

// The focused picture on a screenshot: the largest patch of each quarter's colour (sampled every
// 4 pixels), where it lies in the box around them all, and the grey in that box's middle.
struct TurnedPicture {
    QRect box;
    int cells[4] = {};
    QPoint centre[4];
    int grey = -1;

    // Whether each quarter lies in its own corner of the box.
    bool upright() const
    {
        const QPoint want[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int q = 0; q < 4; ++q)
            if (corner(q) != want[q])
                return false;
        return true;
    }
    QPoint corner(int q) const
    {
        return QPoint(centre[q].x() > box.center().x(), centre[q].y() > box.center().y());
    }
    std::string layout() const
    {
        std::string text;
        for (int q = 0; q < 4; ++q) {
            const QPoint c = corner(q);
            text += std::string(kQuarterNames[q]) + (c.y() ? " bottom" : " top") +
                    (c.x() ? "-right" : "-left") + ", ";
        }
        return text + "box " + std::to_string(box.width()) + "x" + std::to_string(box.height());
    }
};

TurnedPicture findTurnedPicture(const QImage& shot)
{
    constexpr int kStep = 4;
    const int w = shot.width() / kStep, h = shot.height() / kStep;
    std::vector<int> label(size_t(w) * size_t(h), -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int q = 0; q < 4; ++q)
                if (testsupport::colourDistance(shot.pixel(x * kStep, y * kStep), kQuarters[q]) <=
                    60)
                    label[size_t(y) * size_t(w) + size_t(x)] = q;
    TurnedPicture found;
    QRect parts[4];
    std::vector<bool> seen(label.size());
    for (int start = 0; start < int(label.size()); ++start) {
        const int q = label[size_t(start)];
        if (q < 0 || seen[size_t(start)])
            continue;
        int cells = 0;
        qint64 sumX = 0, sumY = 0;
        QRect box;
        std::vector<int> todo{start};
        seen[size_t(start)] = true;
        while (!todo.empty()) {
            const int at = todo.back();
            todo.pop_back();
            const int x = at % w, y = at / w;
            ++cells;
            sumX += x;
            sumY += y;
            box |= QRect(x * kStep, y * kStep, kStep, kStep);
            for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                const int nx = x + step.x(), ny = y + step.y();
                const int next = ny * w + nx;
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && !seen[size_t(next)] &&
                    label[size_t(next)] == q) {
                    seen[size_t(next)] = true;
                    todo.push_back(next);
                }
            }
        }
        if (cells > found.cells[q]) {
            found.cells[q] = cells;
            found.centre[q] = QPoint(int(sumX * kStep / cells), int(sumY * kStep / cells));
            parts[q] = box;
        }
    }
    for (const QRect& part : parts)
        found.box |= part;
    if (!found.box.isEmpty()) {
        int sum = 0, n = 0;
        for (int dy = -8; dy <= 8; dy += 4)
            for (int dx = -8; dx <= 8; dx += 4, ++n)
                sum += qGray(shot.pixel(found.box.center() + QPoint(dx, dy)));
        found.grey = sum / n;
    }
    return found;
}

} // namespace

// Phone photos lie in their files as the camera was held, with an Exif tag that says how to
// turn them: every focused picture, whichever of the eight tags it carries, shows upright.
TEST(WallProgram, PhotosTurnedByTheirExifTagShowUpright)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    WallRun wall({}, {QStringLiteral("SUITE_SOUND=none")});
    const QString turned = wall.path(QStringLiteral("turned"));
    ASSERT_TRUE(QDir().mkpath(turned));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        using namespace testsupport::forged;
        const QByteArray jpeg =
            withSegments(encoded(storedAs(turnablePicture(orientation), orientation), "JPG"),
                         segment(0xE1, exifOrientation(quint16(orientation))));
        // As Qt's own reader turns it.
        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader qt(&buffer);
        qt.setAutoTransform(true);
        ASSERT_TRUE(findTurnedPicture(qt.read()).upright()) << "orientation " << orientation;
        ASSERT_TRUE(testsupport::writeFile(
            QStringLiteral("%1/o%2.jpg").arg(turned).arg(orientation), jpeg));
    }
    ASSERT_TRUE(wall.started());
    wall.show(turned);
    ASSERT_GT(wall.waitFrame("wall", 0, 60000), 0) << "the wall was not shown";
    QString window;
    for (const XWindow& w : visibleWindows(wall.process().processId()))
        if (w.name == QLatin1String("Sorvane"))
            window = w.id;
    ASSERT_FALSE(window.isEmpty()) << "no wall window";

    // B focuses the next picture: eight presses visit them all.
    std::set<int> shown;
    for (int press = 0; press < 8; ++press) {
        SCOPED_TRACE("press " + std::to_string(press + 1));
        const double pressed = steadyNowMs();
        testsupport::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        testsupport::xdotool({QStringLiteral("key"), QStringLiteral("b")});
        ASSERT_GT(wall.waitFrame("full", pressed, 30000), 0) << "no picture was focused";
        // Settled: the picture big and in the same place on two shots in a row.
        TurnedPicture seen, last;
        const bool settled = testsupport::waitFor(
            [&] {
                last = seen;
                seen = findTurnedPicture(
                    testsupport::grabDisplay(wall.path(QStringLiteral("turned.png"))));
                const int smallest =
                    *std::min_element(std::begin(seen.cells), std::end(seen.cells));
                return smallest > 2000 &&
                       (seen.box.topLeft() - last.box.topLeft()).manhattanLength() <= 8 &&
                       (seen.box.bottomRight() - last.box.bottomRight()).manhattanLength() <= 8;
            },
            30000);
        ASSERT_TRUE(settled) << seen.layout();
        const int orientation = (seen.grey + 15) / 30;
        EXPECT_TRUE(seen.upright()) << "orientation " << orientation << ": " << seen.layout();
        shown.insert(orientation);
    }
    EXPECT_EQ(shown, std::set<int>({1, 2, 3, 4, 5, 6, 7, 8}));
}

// Pictures whose decoding costs more than their 32-bit pixels (16 bits a channel, 398 KB for
// 8192 x 4096 pixels) share one budget of the decoders' memory: eight of them raise the wall's
// peak by at most 1 GB above what their thumbnails hold.
TEST(WallProgram, DeepPicturesShareTheDecodersMemory)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    WallRun wall;
    const QString deep = wall.path(QStringLiteral("deep"));
    QDir().mkpath(deep);
    const QByteArray png = testsupport::forged::pngOf(8192, 4096, 16, 6);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(testsupport::writeFile(QStringLiteral("%1/%2.png").arg(deep).arg(i), png));
    ASSERT_TRUE(wall.started());
    ASSERT_GT(wall.waitFrame("pause", 0, 30000), 0);
    const long before = wall.residentKb();
    wall.show(deep);
    ASSERT_GT(wall.waitFrame("wall", 0, 120000), 0) << "the wall was not shown";
    const long after = wall.residentKb();
    const long raised = wall.peakKb() - before;
    const long thumbnails = std::max(0L, after - before);
    EXPECT_LE(raised, thumbnails + 1024 * 1024)
        << "peak raised by " << raised / 1024 << " MB, thumbnails hold " << thumbnails / 1024
        << " MB";
}

// The owner of a folder shortens and lengthens its large pictures all the while the wall reads
// them: the wall shows the folder and goes on.
TEST(WallProgram, PicturesShortenedWhileReadLeaveItRunning)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs under xvfb-run)";
    testsupport::PrivateRuntime runtime;
    WallRun wall;
    const QString changing = wall.path(QStringLiteral("changing"));
    QDir().mkpath(changing);
    // Grain that does not compress: a picture of over 8 MB.
    const QByteArray png =
        testsupport::forged::encoded(testsupport::forged::noise({2048, 1536}, 7), "PNG");
    ASSERT_GT(png.size(), 8 * 1024 * 1024);
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        files << QStringLiteral("%1/%2.png").arg(changing).arg(i);
        ASSERT_TRUE(testsupport::writeFile(files.back(), png));
    }
    ASSERT_TRUE(wall.started());
    ASSERT_GT(wall.waitFrame("pause", 0, 30000), 0);
    std::atomic<bool> done{false};
    std::thread owner([&] {
        while (!done)
            for (const QString& file : files) {
                testsupport::writeFile(file, png);
                QFile::resize(file, 4096);
            }
    });
    wall.show(changing);
    const double shown = wall.waitFrame("wall", 0, 60000);
    // A while longer with the files changing, then the wall must still be there.
    QThread::msleep(1000);
    done = true;
    owner.join();
    EXPECT_GT(shown, 0) << "the wall was not shown";
    EXPECT_EQ(wall.process().state(), QProcess::Running)
        << "exit status " << wall.process().exitCode();
}
