/*
 * Times CQrEncoder against libqrencode on the same two texts, one of 100 bytes and one of 1000.
 * Each text is built once on first use, and each registered benchmark hands one of them to the
 * loop of its encoder. Both loops report the symbol version as a counter, so a time can be read
 * beside the symbol size it paid for.
 */
#include "CQrEncoder.h"

#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <memory>
#include <string>

namespace {

// Appends whole units, then cuts the excess: the 84-byte unit of url100 goes in twice and is cut
// from 168 to 100 bytes. The unit must not be empty, or the loop would not end.
std::string repeatedTo(const std::string& unit, std::size_t length)
{
    std::string text;
    while (text.size() < length)
        text += unit;
    text.resize(length);
    return text;
}

const std::string& url100()
{
    static const std::string text = repeatedTo(
        "https://photos.example-wedding.com/gallery/2024/06/15/guest-signin/3-9-14-5-7.jpg?k=",
        100);
    return text;
}

const std::string& text1000()
{
    static const std::string text = repeatedTo(
        "Thank you for coming to our wedding on 15 June 2024! Scan to fetch photo No. 42, "
        "then share it with family & friends. ",
        1000);
    return text;
}

// One encoder object per symbol, as the station uses it.
void ours(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        auto encoder = std::make_unique<CQrEncoder>();
        const bool ok = encoder->EncodeData(text.c_str());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(encoder->isDark(0, 0));
    }
    // The loop's encoders are gone by now, so the version comes from one more encode off the
    // clock.
    auto encoder = std::make_unique<CQrEncoder>();
    encoder->EncodeData(text.c_str());
    state.counters["version"] = encoder->version();
}

void reference(benchmark::State& state, const std::string& text)
{
    int version = 0;
    for (auto _ : state) {
        // Version 0 lets the library pick the smallest symbol that holds the text at level M; the
        // final 1 keeps upper and lower case distinct.
        QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
        if (code == nullptr) {
            state.SkipWithError("libqrencode failed");
            break;
        }
        version = code->version;
        benchmark::DoNotOptimize(code->data);
        QRcode_free(code);
    }
    state.counters["version"] = version;
}

void BM_CQrEncoder_Url100(benchmark::State& state)
{
    ours(state, url100());
}
void BM_libqrencode_Url100(benchmark::State& state)
{
    reference(state, url100());
}
void BM_CQrEncoder_Text1000(benchmark::State& state)
{
    ours(state, text1000());
}
void BM_libqrencode_Text1000(benchmark::State& state)
{
    reference(state, text1000());
}

} // namespace

BENCHMARK(BM_CQrEncoder_Url100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_libqrencode_Url100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CQrEncoder_Text1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_libqrencode_Text1000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
