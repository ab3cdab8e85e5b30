// The settings window with 1,000 predetermined winners: opening it until it is drawn, and the
// one replace that writes the list when it closes, beside writing the same bytes once.
// Run under Xvfb (xvfb-run) to draw on a real X display; offscreen otherwise.
#include "CDlgManageSheet.h"
#include "CTessalyApp.h"
#include "Language.h"
#include "Paths.h"
#include "PresetWinners.h"
#include "Seams.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPresets = 1000;

struct Suite {
    QTemporaryDir dir;
    std::vector<PresetWinner> records;
    QStringList levels;

    Suite()
    {
        QDir(dir.path()).mkpath(QStringLiteral("Bin"));
        QDir(dir.path()).mkpath(QStringLiteral("disk"));
        QFile::copy(QStringLiteral(SUITE_DIR "/Bin/language.ini"),
                    dir.filePath(QStringLiteral("Bin/language.ini")));
        QFile::copy(QStringLiteral(SUITE_DIR "/Bin/config.ini"),
                    dir.filePath(QStringLiteral("Bin/config.ini")));
        platform::setSuiteDir(dir.path());
        LoadLanguageTable(dir.filePath(QStringLiteral("Bin/language.ini")));
        platform::seams().monitors = platform::makeForcedMonitors(QStringLiteral("1920x1080"));
        platform::seams().messageBoxes =
            platform::makeLoggingMessageBoxes(dir.filePath(QStringLiteral("boxes.log")), QString());
        levels = PrizeLevelNames();
        for (int i = 0; i < kPresets; ++i)
            records.push_back(
                {i % 8 + 1,
                 QStringLiteral("%1-%2-%3.jpg").arg(9 + i / 3600).arg(i / 60 % 60).arg(i % 60)});
        PresetWinnerFile(QStringLiteral("SetInfo.ini")).save(records, levels);
    }
};

Suite& suite()
{
    static Suite s;
    return s;
}

void BM_OpenSettingsWith1000Presets(benchmark::State& state)
{
    Suite& s = suite();
    CTessalyApp app;
    app.SetStorageRoot(s.dir.filePath(QStringLiteral("disk/")));
    for (auto _ : state) {
        auto sheet = std::make_unique<CDlgManageSheet>(&app);
        sheet->OnInitDialog();
        sheet->show();
        sheet->repaint();
        QApplication::processEvents();
        state.PauseTiming();
        sheet.reset(); // closing (and its write) is measured below
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenSettingsWith1000Presets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WritePresetsInOneReplace(benchmark::State& state)
{
    Suite& s = suite();
    const PresetWinnerFile file(QStringLiteral("SetInfo.ini"));
    for (auto _ : state)
        benchmark::DoNotOptimize(file.save(s.records, s.levels));
}
BENCHMARK(BM_WritePresetsInOneReplace)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes written once, the same safe way (a temporary file renamed over the old).
void BM_WriteSameBytesOnce(benchmark::State& state)
{
    Suite& s = suite();
    QFile in(s.dir.filePath(QStringLiteral("SetInfo.ini")));
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    const QString path = s.dir.filePath(QStringLiteral("Same.ini"));
    for (auto _ : state) {
        QSaveFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        benchmark::DoNotOptimize(out.commit());
    }
}
BENCHMARK(BM_WriteSameBytesOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
