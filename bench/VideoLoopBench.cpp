// The video loop as a guest feels it, on the real display path (run under Xvfb for Mesa's
// OpenGL): the signing window's video button pressed -> first video frame on the screen, and
// the last frame of one clip -> the first frame of the next. 1280x720 MPEG-4 clips.
// Usage: xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/video_loop_bench [rounds]
#include "BenchStats.h"
#include "CDlgMciPlay.h"
#include "CTessalyApp.h"
#include "CTessalyDlg.h"
#include "ClipWriter.h"
#include "DeviceSelect.h"
#include "Language.h"
#include "Paths.h"
#include "Seams.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void report(const char* what, const std::vector<double>& ms)
{
    benchstats::report(what, ms, 34, 6);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Comes after the QApplication is built, because on Unix its constructor adopts the
    // environment's locale and would override an earlier setting.
    platform::video::useCNumericLocale();
    // No argument gives 8 rounds. Zero, a negative number, or text that atoi reads as 0 gives 1,
    // so the loop below runs at least once.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    qputenv("SUITE_CAMERA", "synthetic");
    qputenv("SUITE_SOUND", "none");

    // Both folders are declared before the station and its window. Locals are destroyed in reverse
    // order, so the files outlive the objects that were pointed at them.
    QTemporaryDir suite;
    QTemporaryDir disk;
    QDir(suite.path()).mkpath(QStringLiteral("vedio"));
    QDir(suite.path()).mkpath(QStringLiteral("template"));
    QFile::copy(QStringLiteral(SUITE_DIR "/template/1.png"),
                suite.filePath(QStringLiteral("template/1.png")));
    QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    // A change of clip is recognised by its source path, so the loop needs different files to
    // play; one file repeating would yield no gap.
    for (int i = 0; i < 3; ++i) {
        if (!testsupport::writeSolidClip(suite.filePath(QStringLiteral("vedio/%1.avi").arg(i)),
                                         QSize(1280, 720), colours[i], 50)) {
            std::fprintf(stderr, "could not write the clips\n");
            return 1;
        }
    }
    platform::setSuiteDir(suite.path());
    LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
    platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
    CTessalyApp station;
    station.SetStorageRoot(disk.path() + u'/');
    CTessalyDlg signing(&station);
    signing.SetDeviceChooser(std::make_unique<ScriptedDeviceChooser>());
    signing.OnInitDialog();
    signing.show();
    testsupport::waitFor([] { return false; }, 1000);

    std::printf("render path: %s\n",
                platform::video::chooseRenderPath() == platform::video::RenderPath::OpenGL
                    ? "OpenGL"
                    : "software");
    // A full round adds one value to firstFrame and two to clipGap, so 8 rounds give 8 and 16. A
    // round ended by the guard can add fewer.
    std::vector<double> firstFrame;
    std::vector<double> clipGap;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        double pressedAt = 0;
        // -1 means that no frame has come yet. The frame handler writes these locals by reference
        // while the click further down is still in progress.
        double firstAt = -1;
        double lastOfClip = -1;
        QString clip;
        int gaps = 0;
        // Registered before the click, since the code after the click already reads the finished
        // result and so could not attach to the loop in time.
        testsupport::whenModal<CDlgMciPlay>(
            [&](CDlgMciPlay* loop) {
                QObject::connect(loop->Player(), &platform::video::Player::framePresented, loop,
                                 [&, loop] {
                                     const double now = clock.nsecsElapsed() / 1e6;
                                     const QString source = loop->Player()->source();
                                     if (firstAt < 0)
                                         firstAt = now;
                                     else if (source != clip && lastOfClip >= 0) {
                                         // lastOfClip was set by the previous frame, so at a
                                         // change of source it still holds the old clip's last
                                         // one. Frames at 180 and 1980 ms from one clip and at
                                         // 2030 ms from the next give a first frame at 180 and a
                                         // gap of 50.
                                         clipGap.push_back(now - lastOfClip);
                                         ++gaps;
                                     }
                                     clip = source;
                                     lastOfClip = now;
                                     // The exit is queued, so the loop isn't closed from inside
                                     // its player's own signal. With loop as context, the call is
                                     // dropped if the loop is gone by then.
                                     if (gaps == 2)
                                         QTimer::singleShot(0, loop, [loop] { loop->OnExit(); });
                                 });
            },
            5000);
        // Ends a showing that never gets there.
        QTimer guard;
        guard.setSingleShot(true);
        // Closes the window only if the active modal is the video loop. The guard is local to the
        // round, so a late timeout can't end the next round's showing.
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto* loop = qobject_cast<CDlgMciPlay*>(QApplication::activeModalWidget()))
                loop->OnExit();
        });
        guard.start(20000);
        clock.start();
        pressedAt = clock.nsecsElapsed() / 1e6;
        QTest::mouseClick(signing.Button(1087), Qt::LeftButton);
        // A round that showed no frame still has -1 here and is left out of the median.
        if (firstAt >= 0)
            firstFrame.push_back(firstAt - pressedAt);
        testsupport::waitFor([] { return false; }, 300);
    }
    std::printf("machine shared with other builds; figures are medians over %d rounds\n", rounds);
    report("press of 1087 -> first frame", firstFrame);
    report("last frame -> next clip's first", clipGap);
    return 0;
}
