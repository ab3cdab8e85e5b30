// The 3D wall's videos as a guest feels them, on the real wall window (run under Xvfb for
// Mesa's OpenGL): a press on the settled thumbnail of a 1080p H.264 clip -> the clip's first
// frame on the screen; and the thumbnail of that clip side by side with the ffmpeg command
// taking the same frame (`ffmpeg -ss 10 -i clip -frames:v 1`); and a folder of 20 such clips
// fed to the wall -> its first wall frame, side by side with making their thumbnails one after
// another.
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/wall_video_bench [rounds]
#include "BenchStats.h"
#include "CMovieControl.h"
#include "CWallManager.h"
#include "CameraAnimator.h"
#include "CmfcVemoDlg.h"
#include "Paths.h"
#include "RuntimeDir.h"
#include "Seams.h"
#include "TestSupport.h"
#include "Video.h"
#include "VideoClips.h"
#include "WallController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using benchstats::median;

void report(const char* what, const std::vector<double>& ms)
{
    benchstats::report(what, ms, 40, 7);
}

double elapsedMs(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// The screen point of the wall's first cube, and whether the camera has settled on a focus
// there.
QPoint firstCube(CmfcVemoDlg& wall)
{
    QPoint at;
    wall.renderThread()->call([&](irr::IrrlichtDevice* device) {
        if (wall.wall()->getNodes().empty())
            return;
        const auto p = device->getSceneManager()
                           ->getSceneCollisionManager()
                           ->getScreenCoordinatesFrom3DPosition(
                               wall.wall()->getNodes().front()->getAbsolutePosition());
        at = QPoint(p.X, p.Y);
    });
    return at;
}

bool settledAt(CmfcVemoDlg& wall, QPoint p)
{
    bool settled = false;
    wall.renderThread()->call([&](irr::IrrlichtDevice*) {
        settled = wall.animator()->focus() && !wall.animator()->moving() &&
                  wall.animator()->isCameraAtRest(p.x(), p.y()) == 2;
    });
    return settled;
}

// Where the frame log's first wall frame after the first pause frame after `afterMs` lies
// (steady ms), 0 when there is none yet.
double firstWallFrameMs(const QString& log, double afterMs)
{
    bool paused = false;
    for (const QByteArray& line : testsupport::readFile(log).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 2 || parts[0].toDouble() <= afterMs)
            continue;
        paused = paused || parts[1] == "pause";
        if (paused && parts[1] == "wall")
            return parts[0].toDouble();
    }
    return 0;
}

double steadyMs()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv)
{
    platform::prepareRuntimeEnvironment();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    qputenv("SUITE_SOUND", "none");
    qputenv("SUITE_SCREENS", "1920x1080");
    QTemporaryDir logs;
    const QString frameLog = logs.filePath(QStringLiteral("frames.log"));
    qputenv("SUITE_FRAME_LOG", frameLog.toLocal8Bit());
    constexpr int kClips = 20;

    QTemporaryDir suite;
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));
    QFile::copy(QStringLiteral(SUITE_DIR "/Bin/language.ini"),
                suite.filePath(QStringLiteral("Bin/language.ini")));
    const QString films = suite.filePath(QStringLiteral("films"));
    QDir().mkpath(films);
    const QString clip = films + QStringLiteral("/clip.mp4");
    if (!videoclips::makeClip(clip, videoclips::Kind::Mp4H264, 30, QSize(1920, 1080))) {
        std::fprintf(stderr, "could not make the clip\n");
        return 1;
    }

    // The thumbnail in the process and the ffmpeg command, taken in turns.
    std::vector<double> ours, command;
    const QString shot = suite.filePath(QStringLiteral("frame.bmp"));
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(vemo::wall::CMovieControl::thumbnailPath(clip));
        vemo::wall::CMovieControl movies(films,
                                         suite.filePath(QStringLiteral("images/Wall/ico.png")));
        QElapsedTimer t;
        t.start();
        if (movies.grabVideoFrame(clip))
            ours.push_back(elapsedMs(t));
        QProcess ffmpeg;
        t.restart();
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-ss", "10", "-i", clip, "-frames:v", "1", shot});
        if (ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
            command.push_back(elapsedMs(t));
    }
    QFile::remove(vemo::wall::CMovieControl::thumbnailPath(clip));
    QFile::remove(shot);

    // Two folders of kClips copies of the clip (the wall loads the same folder only once).
    QStringList many;
    for (const char* name : {"many-a", "many-b"}) {
        many << suite.filePath(QString::fromLatin1(name));
        QDir().mkpath(many.last());
        for (int i = 0; i < kClips; ++i)
            QFile::copy(
                clip,
                QStringLiteral("%1/clip%2.mp4").arg(many.last()).arg(i, 2, 10, QLatin1Char('0')));
    }
    // The reference: the thumbnails of one folder made one clip after another.
    std::vector<double> oneByOne;
    for (int round = 0; round < rounds; ++round) {
        vemo::wall::CMovieControl movies(many[0],
                                         suite.filePath(QStringLiteral("images/Wall/ico.png")));
        const QStringList clips = QDir(many[0]).entryList({QStringLiteral("*.mp4")}, QDir::Files);
        QElapsedTimer t;
        t.start();
        int made = 0;
        for (const QString& name : clips)
            made += movies.grabVideoFrame(many[0] + QLatin1Char('/') + name) ? 1 : 0;
        if (made == kClips)
            oneByOne.push_back(elapsedMs(t));
        for (const QString& name : clips)
            vemo::wall::CMovieControl::removeOwnThumbnail(
                vemo::wall::CMovieControl::thumbnailPath(many[0] + QLatin1Char('/') + name));
    }

    platform::setSuiteDir(suite.path());
    QDir::setCurrent(platform::suiteDir());
    platform::installSeamsFromEnvironment();
    CmfcVemoDlg wall;
    if (!wall.OnInitDialog()) {
        std::fprintf(stderr, "the wall did not start\n");
        return 1;
    }
    bool shown = false;
    QObject::connect(&wall, &CmfcVemoDlg::folderShown, [&](int) { shown = true; });
    wall.loadFolder(films);
    if (!testsupport::waitFor([&] { return shown; }, 120000)) {
        std::fprintf(stderr, "the folder was not shown\n");
        return 1;
    }
    platform::video::Player* player = wall.video()->player();
    std::vector<double> firstFrame;
    const QPoint centre(960, 540);
    for (int round = 0; round < rounds; ++round) {
        wall.pressAt(firstCube(wall));
        if (!testsupport::waitFor([&] { return settledAt(wall, centre); }, 20000))
            continue;
        QElapsedTimer t;
        double presented = -1;
        // A frame of the new clip: after the player has opened it (a frame of the previous
        // clip may still be on its way).
        bool opened = false;
        const QMetaObject::Connection s = QObject::connect(
            player, &platform::video::Player::stateChanged, [&](platform::video::PlayState state) {
                opened = opened || state == platform::video::PlayState::Playing;
            });
        const QMetaObject::Connection c =
            QObject::connect(player, &platform::video::Player::framePresented, [&] {
                if (presented < 0 && opened)
                    presented = elapsedMs(t);
            });
        t.start();
        wall.pointer()->onPointerDown(1, centre, 0);
        testsupport::waitFor([&] { return presented >= 0; }, 20000);
        QObject::disconnect(c);
        QObject::disconnect(s);
        if (presented >= 0)
            firstFrame.push_back(presented);
        // Out again once the press guard allows it, and wait until the clip is let go.
        testsupport::waitFor([] { return false; },
                             int(vemo::wall::WallController::kPressGuardMs) + 200);
        wall.pointer()->onPointerDown(1, QPoint(5, 5), 0);
        testsupport::waitFor([&] { return !wall.video()->stopInProgress(); }, 10000);
        testsupport::waitFor([] { return false; }, 1500);
    }
    // A folder of kClips clips fed to the wall -> its first wall frame.
    std::vector<double> folderFrame;
    for (int round = 0; round < rounds; ++round) {
        const double fed = steadyMs();
        wall.loadFolder(many[round % 2]);
        double frame = 0;
        testsupport::waitFor([&] { return (frame = firstWallFrameMs(frameLog, fed)) > 0; }, 120000);
        if (frame > 0)
            folderFrame.push_back(frame - fed);
        wall.controller()->waitForLoads();
    }

    std::printf("machine shared with other builds; figures are medians over %d rounds\n", rounds);
    report("press on thumbnail -> first frame (1080p)", firstFrame);
    report("thumbnail in the process (1080p H.264)", ours);
    report("ffmpeg -ss 10 -i clip -frames:v 1", command);
    if (!ours.empty() && !command.empty())
        std::printf("thumbnail / command: %.2fx\n", median(ours) / median(command));
    report("20 clips fed -> first wall frame", folderFrame);
    report("20 thumbnails one after another", oneByOne);
    if (!folderFrame.empty() && !oneByOne.empty())
        std::printf("first wall frame / one after another: %.2fx\n",
                    median(folderFrame) / median(oneByOne));
    wall.OnOK();
    return 0;
}
