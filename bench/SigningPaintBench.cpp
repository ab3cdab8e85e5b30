// One full repaint of the signing window's picture area (camera frame, frame overlay and the
// frozen pen layer) at 1920x1080, and the hole search of a 1920x1080 template.
#include "CTessalyApp.h"
#include "CTessalyDlg.h"
#include "DeviceSelect.h"
#include "Language.h"
#include "Paths.h"
#include "Seams.h"
#include "TemplateHole.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A signing window on a forced 1920x1080 monitor with a synthetic camera and a temporary storage
// folder. The dialog holds a pointer to the app, so dlg is declared after it and destroyed first;
// the folder goes last.
struct Window {
    QTemporaryDir disk;
    std::unique_ptr<CTessalyApp> app;
    std::unique_ptr<CTessalyDlg> dlg;

    Window()
    {
        qputenv("SUITE_CAMERA", "synthetic");
        platform::setSuiteDir(QStringLiteral(SUITE_DIR));
        LoadLanguageTable(QStringLiteral(SUITE_DIR "/Bin/language.ini"));
        platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
        app = std::make_unique<CTessalyApp>();
        app->SetStorageRoot(disk.path() + u'/');
        dlg = std::make_unique<CTessalyDlg>(app.get());
        dlg->SetDeviceChooser(std::make_unique<ScriptedDeviceChooser>());
        dlg->OnInitDialog();
        dlg->show();
        QElapsedTimer t;
        t.start();
        // Frames arrive only while events are processed. The wait ends with the first frame, or
        // after 5 seconds without one.
        while (dlg->m_camera->screenFrame().isNull() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

void BM_PictureAreaRepaint(benchmark::State& state)
{
    Window w;
    const bool frozen = state.range(0) != 0;
    // The state is set by hand: argument 1 marks the photo frozen and hides m_picture, argument 0
    // does the reverse.
    w.dlg->m_photoFrozen = frozen;
    w.dlg->m_picture->setVisible(!frozen);
    QImage target(w.dlg->m_pictureRect.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Draws straight into the image within the call, without waiting for a paint event. The
        // region limits it to the picture area, whose top left corner lands at the image's origin.
        w.dlg->render(&target, QPoint(), QRegion(w.dlg->m_pictureRect));
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(frozen ? "frozen photo + pen layer + overlay" : "live camera + overlay");
}
BENCHMARK(BM_PictureAreaRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindTemplateHole(benchmark::State& state)
{
    // Loaded before the loop, so decoding the PNG is not part of the search time.
    const QImage tpl(QStringLiteral(SUITE_DIR "/template/1.png"));
    for (auto _ : state)
        benchmark::DoNotOptimize(FindTemplateHole(tpl, 0, QSize(640, 480)));
}
BENCHMARK(BM_FindTemplateHole)->Unit(benchmark::kMillisecond);

} // namespace
