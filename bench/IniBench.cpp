// Reading and writing one key of a settings file of typical size.
#include "Ini.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Fifteen sections of twenty keys, each value the key's number times the section's. The file is
// closed, and so flushed, when f leaves scope, before a caller opens the returned path.
QString makeConfig(QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("config.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    for (int s = 0; s < 15; ++s) {
        f.write(QByteArray("[section") + QByteArray::number(s) + "]\n");
        for (int k = 0; k < 20; ++k)
            f.write(QByteArray("key") + QByteArray::number(k) + "=" + QByteArray::number(k * s) +
                    "\n");
    }
    return path;
}

void BM_IniReadInt(benchmark::State& state)
{
    QTemporaryDir dir;
    const platform::IniFile ini(makeConfig(dir));
    // The last key written, at the far end of the file; its value is 19 * 14 = 266.
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.readInt(u"section14", u"key19"));
}
BENCHMARK(BM_IniReadInt);

void BM_IniWriteInt(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::IniFile ini(makeConfig(dir));
    // Counts up so that no write repeats the value before it.
    int v = 0;
    for (auto _ : state)
        ini.writeInt(u"section7", u"key3", ++v);
}
BENCHMARK(BM_IniWriteInt);

} // namespace

BENCHMARK_MAIN();
