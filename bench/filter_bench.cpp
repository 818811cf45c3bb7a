// Load and filter timings on a generated file (see make_corpus), named by NARROWBY_BENCH_FILE
// (filters over the file copied, or mapped with NARROWBY_BENCH_MAP=1),
// and the automatic choice of a code page on 1 GiB contents made in memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/filter/keyword_filter.h"
#include "core/romaji/romaji_dictionary.h"
#include "core/store/line_store.h"
#include "core/text/code_page_detect.h"
#include "core/text/text_codec.h"

namespace {

// A path set in the environment is used as it stands; the default is relative, so it is found only
// when the program is started from the directory that holds bench/.
const char* benchFile() {
    const char* path = std::getenv("NARROWBY_BENCH_FILE");
    return path ? path : "bench/data/corpus.txt";
}

// The store the filters run over: copied, or with NARROWBY_BENCH_MAP=1 mapped, as the store
// keeps a file too big to copy.
const narrowby::LineStore& loadedStore() {
    // Loaded once, on the first call, and shared by the filter benchmarks. They call this before
    // their timed loops, so the load is in none of their figures.
    static const narrowby::LineStore store = [] {
        narrowby::LineStore s;
        narrowby::LoadOptions options;
        // Only the first character counts: "1" and "10" both map, while "0" or an empty value
        // keeps the default.
        if (const char* map = std::getenv("NARROWBY_BENCH_MAP"); map != nullptr && *map == '1')
            options.keeping = narrowby::ByteKeeping::Map;
        // There is no benchmark state here to mark as skipped, so a failed load ends the whole run
        // with status 2.
        if (!s.load(benchFile(), options)) {
            std::fprintf(stderr, "cannot load %s\n", benchFile());
            std::exit(2);
        }
        return s;
    }();
    return store;
}

// Cold: every load takes fresh memory, whose first touches dominate. Warm: every load reuses the
// memory of the store it replaces, as the window's reloads do.
void BM_LoadCold(benchmark::State& state) {
    for (auto _ : state) {
        // Made and destroyed within the iteration, so freeing the store's memory is timed along
        // with the load.
        narrowby::LineStore store;
        if (!store.load(benchFile()))
            state.SkipWithError("cannot load");
        benchmark::DoNotOptimize(store.lineCount());
    }
}

// The file mapped, its bytes read where they lie: the index alone is made.
void BM_LoadMapped(benchmark::State& state) {
    narrowby::LoadOptions options;
    options.keeping = narrowby::ByteKeeping::Map;
    for (auto _ : state) {
        narrowby::LineStore store;
        if (!store.load(benchFile(), options))
            state.SkipWithError("cannot load");
        benchmark::DoNotOptimize(store.lineCount());
    }
}

void BM_LoadWarm(benchmark::State& state) {
    // Loaded once before timing, so that even the first timed load has a store whose memory it can
    // reuse.
    narrowby::LineStore current;
    if (!current.load(benchFile()))
        state.SkipWithError("cannot load");
    for (auto _ : state) {
        narrowby::LineStore next;
        // This has to come before the load. From here until the assignment below, current is moved
        // from and must not be read.
        next.reuseMemoryOf(std::move(current));
        if (!next.load(benchFile()))
            state.SkipWithError("cannot load");
        current = std::move(next);
        benchmark::DoNotOptimize(current.lineCount());
    }
}

void filter(benchmark::State& state, const char* keywordsUtf8, narrowby::MatchMode mode,
            std::int32_t maxView, narrowby::FoldOptions fold = {}) {
    // Store and query are made ready before the loop, so only runFilter and the freeing of its
    // result are timed.
    const auto& store = loadedStore();
    // A leading "-" excludes, as with --exclude; no other query here starts with one.
    const narrowby::Query query = narrowby::queryFromTypedText(keywordsUtf8, store.codePage(),
                                                               {.folds = fold, .exclusions = true});
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto result =
            narrowby::runFilter(store, query, {.mode = mode, .folds = fold, .limit = maxView});
        listed = result.lines.size();
        benchmark::DoNotOptimize(listed);
    }
    // Shows the hits of the last iteration beside the time, so a query that suddenly lists nothing
    // is noticed.
    state.counters["listed"] = static_cast<double>(listed);
    // Counts the whole content per iteration, whatever the limit: for a run that ends early at its
    // limit this is not the number of bytes read.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(store.content().size()));
}

// A romaji word (--romaji) without a limit: its readings found by the dictionary once, then the
// filter alone.
void romajiFilter(benchmark::State& state, const char* word) {
    const auto& store = loadedStore();
    const auto dictionary = narrowby::RomajiDictionary::open(narrowby::kRomajiDictionaryPath);
    // Without the dictionary only this benchmark is skipped; the others still run.
    if (!dictionary) {
        state.SkipWithError("no romaji dictionary");
        return;
    }
    const narrowby::Query query = narrowby::queryFromTypedText(word, store.codePage(), {});
    const narrowby::TermReadings readings = dictionary->readings(query.terms, store.codePage());
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto result = narrowby::runFilter(
            store, query, {.mode = narrowby::MatchMode::All, .limit = 2147483647},
            {.readings = readings});
        listed = result.lines.size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["listed"] = static_cast<double>(listed);
}

// 1 GiB of lines in the given code page: Shift-JIS and ASCII log lines alike, as make_corpus
// writes them; half-width katakana records, whose Shift-JIS and EUC-JP readings are both clean
// and so reach uchardet; EUC-JP, whose bytes mostly read as Shift-JIS too; UTF-8.
std::string detectionContent(int kind) {
    std::string line;
    // The kinds 0 to 3 are the arguments registered with DenseRange below; 3 takes the default
    // branch.
    switch (kind) {
        case 0:
            line = narrowby::encodeFromUtf8("A-1001,ソフトウェア開発キット,東京,表示確認済み\r\n",
                                            narrowby::CodePageId::Cp932)
                       .value() +
                   "2026-01-01 12:00:00 INFO request served in 12 ms\r\n";
            break;
        case 1:
            line = narrowby::encodeFromUtf8("ｶﾌﾞｼｷｶﾞｲｼｬ ﾔﾏﾀﾞ,0001234,ﾌﾘｺﾐ\r\n",
                                            narrowby::CodePageId::Cp932)
                       .value();
            break;
        case 2:
            line = narrowby::encodeFromUtf8("A-1001,ソフトウェア開発キット,東京,表示確認済み\n",
                                            narrowby::CodePageId::EucJp)
                       .value();
            break;
        default:
            line = "A-1001,ソフトウェア開発キット,東京,表示確認済み\n";
            break;
    }
    std::string content;
    // The loop stops at the first size of 1 GiB or more, so room for one extra line spares any
    // reallocation. The UTF-8 line has 67 bytes: 16,025,997 of them fall 25 bytes short, and one
    // more ends 42 bytes over. Content always ends with a whole line.
    content.reserve((1u << 30) + line.size());
    while (content.size() < (1u << 30))
        content += line;
    return content;
}

void BM_DetectCodePage(benchmark::State& state) {
    // Built outside the timed loop, but again each time the library calls this function to settle
    // its iteration count.
    const std::string content = detectionContent(static_cast<int>(state.range(0)));
    narrowby::CodePageId id{};
    for (auto _ : state) {
        id = narrowby::detectCodePage(content);
        benchmark::DoNotOptimize(id);
    }
    // The choice is shown, not checked: a wrong code page appears in the label and fails nothing.
    state.SetLabel(std::string(narrowby::CodePage::get(id).name()));
}

}  // namespace

// A kind added to detectionContent needs the upper bound raised too. UseRealTime, here and below,
// reports by wall clock instead of the main thread's CPU time.
BENCHMARK(BM_DetectCodePage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadWarm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadMapped)->Unit(benchmark::kMillisecond)->UseRealTime();
// make_corpus puts both words in about one line of 100,000, so a million lines give some ten hits
// and the limit of 500 does not cut the scan short.
BENCHMARK_CAPTURE(filter, rare_and_full_scan, "zebrafish quokka", narrowby::MatchMode::All, 500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, rare_or_full_scan, "zebrafish quokka", narrowby::MatchMode::Any, 500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Half the corpus lines are logs and one level in five is "error", so about 5,000 lines fill the
// limit.
BENCHMARK_CAPTURE(filter, common_max500, "error", narrowby::MatchMode::All, 500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, japanese_max500, "ソフト 東京", narrowby::MatchMode::All, 500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, common_unlimited, "error", narrowby::MatchMode::All, 2147483647)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, dense_unlimited, "request", narrowby::MatchMode::All, 2147483647)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, five_letters_or_unlimited, "a e i o u", narrowby::MatchMode::Any,
                  2147483647)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Every log line of the corpus has both letters in "worker", so both terms must be confirmed on
// about half the lines.
BENCHMARK_CAPTURE(filter, dense_and_unlimited, "e r", narrowby::MatchMode::All, 2147483647)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// A log line has one level, so no "error" line of the corpus also has "DEBUG": the hits equal
// those of common_unlimited, and the extra time is the exclusion's.
BENCHMARK_CAPTURE(filter, exclusion_unlimited, "error -debug", narrowby::MatchMode::All, 2147483647)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, exclusion_alone_unlimited, "-e", narrowby::MatchMode::All, 2147483647)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Most folded benchmarks repeat a query above with the same mode and limit, so the difference from
// their namesake is the cost of folding.
constexpr narrowby::FoldOptions kFolds{.width = true, .kana = true};
BENCHMARK_CAPTURE(filter, folded_dense_and_unlimited, "e r", narrowby::MatchMode::All, 2147483647,
                  kFolds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, folded_five_letters_or_unlimited, "a e i o u", narrowby::MatchMode::Any,
                  2147483647, kFolds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, folded_exclusion_alone_unlimited, "-e", narrowby::MatchMode::All,
                  2147483647, kFolds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(filter, folded_exclusion_unlimited, "error -debug", narrowby::MatchMode::All,
                  2147483647, kFolds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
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
// The corpus has this word only in katakana, データベース, so the hits depend on the kana fold.
BENCHMARK_CAPTURE(filter, folded_kana_max500, "でーたべーす", narrowby::MatchMode::All, 500, kFolds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// No corpus line has this word in either kana, so the scan runs to the end and lists nothing.
BENCHMARK_CAPTURE(filter, folded_kana_rare_full_scan, "ぞうさん", narrowby::MatchMode::All, 500,
                  kFolds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(romajiFilter, romaji_dense_unlimited, "ke")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(romajiFilter, romaji_unlimited, "toukyou")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
