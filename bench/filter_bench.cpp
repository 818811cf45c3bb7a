// Load and filter timings on a generated file (see make_corpus), named by NARROWBY_BENCH_FILE.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/keyword_filter.h"
#include "core/line_store.h"
#include "core/text_codec.h"

namespace {

const char* benchFile() {
    const char* path = std::getenv("NARROWBY_BENCH_FILE");
    return path ? path : "bench/data/corpus.txt";
}

const narrowby::LineStore& loadedStore() {
    static const narrowby::LineStore store = [] {
        narrowby::LineStore s;
        if (!s.load(benchFile())) {
            std::fprintf(stderr, "cannot load %s\n", benchFile());
            std::exit(2);
        }
        return s;
    }();
    return store;
}

void BM_Load(benchmark::State& state) {
    for (auto _ : state) {
        narrowby::LineStore store;
        if (!store.load(benchFile()))
            state.SkipWithError("cannot load");
        benchmark::DoNotOptimize(store.lineCount());
    }
}

void filter(benchmark::State& state, const char* keywordsUtf8, narrowby::MatchMode mode,
            std::int32_t maxView, narrowby::FoldOptions fold = {}) {
    const auto& store = loadedStore();
    const std::vector<std::string> terms =
        narrowby::termsFromTypedText(keywordsUtf8, store.codePage(), fold);
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto result = narrowby::runFilter(store, terms, mode, maxView, fold);
        listed = result.lines.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["listed"] = static_cast<double>(listed);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(store.content().size()));
}

}  // namespace

BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(filter, rare_and_full_scan, "zebrafish quokka", narrowby::MatchMode::All, 500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, rare_or_full_scan, "zebrafish quokka", narrowby::MatchMode::Any, 500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, common_max500, "error", narrowby::MatchMode::All, 500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, japanese_max500, "ソフト 東京", narrowby::MatchMode::All, 500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, common_unlimited, "error", narrowby::MatchMode::All, 2147483647)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr narrowby::FoldOptions kFolds{.width = true, .kana = true};
BENCHMARK_CAPTURE(filter, folded_rare_and_full_scan, "zebrafish quokka", narrowby::MatchMode::All,
                  500, kFolds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, folded_fullwidth_rare_and_full_scan, "ｚｅｂｒａｆｉｓｈ ｑｕｏｋｋａ",
                  narrowby::MatchMode::All, 500, kFolds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, folded_rare_or_full_scan, "zebrafish quokka", narrowby::MatchMode::Any,
                  500, kFolds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, folded_kana_max500, "でーたべーす", narrowby::MatchMode::All, 500, kFolds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, folded_kana_rare_full_scan, "ぞうさん", narrowby::MatchMode::All, 500,
                  kFolds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
