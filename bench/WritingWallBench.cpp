// The writing wall of the real wall window at 1920x1080 (run it under xvfb-run with Mesa):
// time from a pointer move to the stroke painted on the window, pen and brush, and from the
// press on the settled page to the page shown for writing. Prints medians and p99 in ms.
#include "CWallManager.h"
#include "CameraAnimator.h"
#include "CmfcVemoDlg.h"
#include "Paths.h"
#include "RuntimeDir.h"
#include "Seams.h"
#include "Sound.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Takes the samples by value, so the sort leaves the caller's vector in the order it was measured.
// With 3000 samples the median is element 1500 and p99 element 2970; with the six page entries p99
// is element 5, which is also the maximum. An empty set prints nothing.
void report(const char* what, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s n=%zu median=%.2f ms p99=%.2f ms max=%.2f ms\n", what, ms.size(),
                ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back());
}

// sendEvent runs the handler before it returns, so a caller's timing covers the handling itself.
// `button` is the one that changed and `held` the state after the event: a release passes NoButton
// as held, and a move passes NoButton as the button.
void send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, p, w->mapToGlobal(p), button, held, {});
    QApplication::sendEvent(w, &e);
}

// Focuses the page's cube and waits until the camera has settled on it.
QRect settleOnPage(CmfcVemoDlg& wall)
{
    QRect rect;
    // Each attempt clicks the cube once and then polls for up to 30 s. After three failures the
    // rect is still empty, which is how the caller learns that the page never settled.
    for (int attempt = 0; attempt < 3 && rect.isEmpty(); ++attempt) {
        QPoint cube;
        // The lambda fills a local through a reference and `cube` is read straight after, so this
        // relies on call() having finished the work when it returns.
        wall.renderThread()->call([&](irr::IrrlichtDevice* device) {
            const auto p = device->getSceneManager()
                               ->getSceneCollisionManager()
                               ->getScreenCoordinatesFrom3DPosition(
                                   wall.wall()->getNodes().front()->getAbsolutePosition());
            cube = QPoint(p.X, p.Y);
        });
        send(wall.engineView(), QEvent::MouseButtonPress, cube, Qt::LeftButton, Qt::LeftButton);
        send(wall.engineView(), QEvent::MouseButtonRelease, cube, Qt::LeftButton, Qt::NoButton);
        (void)QTest::qWaitFor(
            [&] {
                bool settled = false;
                wall.renderThread()->call([&](irr::IrrlichtDevice*) {
                    // With no focus, a moving camera or a fit state of 0, `settled` stays false
                    // and qWaitFor polls again. The rect is taken only in the poll that finds the
                    // camera at rest over its centre, so it never comes from a camera still under
                    // way.
                    irr::scene::CameraAnimator* a = wall.animator();
                    if (!a->focus() || a->moving() || a->fitState() == 0)
                        return;
                    const QRect r = a->findPictureRect();
                    settled = a->isCameraAtRest(r.center().x(), r.center().y()) == 2;
                    if (settled)
                        rect = r;
                });
                return settled;
            },
            30000);
    }
    return rect;
}

} // namespace

// The exit code tells where a run stopped: 1 the dialog did not initialise, 2 the folder was not
// shown within 60 s, 3 the page did not settle, 4 the press did not start writing.
int main(int argc, char* argv[])
{
    platform::prepareRuntimeEnvironment();
    QApplication app(argc, argv);
    // The run works in a temporary suite directory that is removed at exit. The language file and
    // the page picture are copied, so the page can be written back without touching SUITE_DIR;
    // `images` is only a link, so a write below it would land in SUITE_DIR.
    QTemporaryDir suite;
    QDir(suite.path()).mkpath(QStringLiteral("Bin"));
    QFile::copy(QStringLiteral(SUITE_DIR "/Bin/language.ini"),
                suite.filePath(QStringLiteral("Bin/language.ini")));
    QFile::link(QStringLiteral(SUITE_DIR "/images"), suite.filePath(QStringLiteral("images")));
    QDir(suite.path()).mkpath(QStringLiteral("3Dtemplatebk"));
    QFile::copy(QStringLiteral(SUITE_DIR "/3Dtemplatebk/rose.jpg"),
                suite.filePath(QStringLiteral("3Dtemplatebk/rose.jpg")));
    platform::setSuiteDir(suite.path());
    QDir::setCurrent(suite.path());
    // Has to be set before the seams are installed from the environment and before the wall is
    // built.
    qputenv("SUITE_SCREENS", "1920x1080");
    platform::installSeamsFromEnvironment();
    platform::setSound(platform::makeSilentSound());

    CmfcVemoDlg wall;
    if (!wall.OnInitDialog())
        return 1;
    // A clock that moves on by the mode guard at every read: each tap outside ends writing.
    qint64 fakeMs = 1'000'000;
    // The first read gives 1,002,500 and the next 1,005,000. This clock drives the controller
    // only; the measurements use the steady clock.
    wall.controller()->setClock([&] { return fakeMs += 2500; });
    bool shown = false;
    // Connected before onCopyData, so a signal sent during that call is not missed.
    QObject::connect(&wall, &CmfcVemoDlg::folderShown, [&](int) { shown = true; });
    wall.controller()->onCopyData(0, QByteArray("3Dtemplate"));
    if (!QTest::qWaitFor([&] { return shown; }, 60000))
        return 2;

    std::vector<double> enter, pen, brush;
    for (int round = 0; round < 6; ++round) {
        const QRect page = settleOnPage(wall);
        if (page.isEmpty())
            return 3;
        // Drains what settling left in the queue, so that it is not counted in the entry time.
        QApplication::processEvents();
        const auto t0 = Clock::now();
        send(wall.engineView(), QEvent::MouseButtonPress, page.center(), Qt::LeftButton,
             Qt::LeftButton);
        QApplication::processEvents(); // the window paints the page
        enter.push_back(msSince(t0));
        // The press went to the engine view, but from here on the events go to the dialog itself.
        send(&wall, QEvent::MouseButtonRelease, page.center(), Qt::LeftButton, Qt::NoButton);
        if (!wall.controller()->writingMode())
            return 4;
        // Rounds 0, 2 and 4 use the brush and 1, 3 and 5 the pen, which gives 3000 moves for each.
        const bool useBrush = round % 2 == 0;
        wall.choosePen(useBrush);
        std::vector<double>& into = useBrush ? brush : pen;
        // A pen at 240 Hz round and round the page; a stroke ends every 200 moves.
        const QRect r = wall.writing()->pageRect();
        send(&wall, QEvent::MouseButtonPress, r.center(), Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 1000; ++i) {
            const double a = i * 0.02;
            // Both offsets stay within 0.4 of the page's width and height from its centre, so the
            // stroke never leaves the page. At i = 100 the angle is 2 and the point lies about
            // 0.11 of the width to the left and 0.36 of the height below.
            const QPoint p(r.center().x() + int(r.width() * 0.4 * std::cos(a) * std::sin(a * 0.37)),
                           r.center().y() + int(r.height() * 0.4 * std::sin(a)));
            const auto m0 = Clock::now();
            send(&wall, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
            QApplication::processEvents(); // the stroke reaches the window
            into.push_back(msSince(m0));
            // The sample is already stored, so lifting and pressing again is not timed. The last
            // pass, i = 1000, also leaves a stroke open, which the release after the loop ends.
            if (i % 200 == 0) {
                send(&wall, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
                send(&wall, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
            }
            QTest::qWait(1);
        }
        send(&wall, QEvent::MouseButtonRelease, r.center(), Qt::LeftButton, Qt::NoButton);
        // A tap outside writes the page back.
        send(&wall, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
        send(&wall, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::LeftButton, Qt::NoButton);
        // Keeps the event loop running after the tap before the next round looks for the settled
        // page again.
        QTest::qWait(1500);
    }
    if (!enter.empty())
        std::printf("%-28s %.2f ms\n", "first press -> page shown", enter.front());
    report("press -> page shown", enter);
    report("move -> stroke shown (pen)", pen);
    report("move -> stroke shown (brush)", brush);
    return 0;
}
