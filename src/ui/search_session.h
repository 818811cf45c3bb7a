// SearchSession: the search over the current file's lines.
//
// Owns the road from typed text to terms (in the lines' code page, with the folds), the search's
// options (match mode, folds, whether "-term" excludes, romaji search, the result limit), the
// terms of the last run handed over, and the one filter run that may go on off the window's
// thread. It never touches a widget: a run's result reaches the window
// through the hand-over it passes to run().
//
// Invariants:
// - At most one run is pending; a newer run() or cancel() stops the one before and drops its
//   result, so what is handed over is always the latest run's.
// - A run reads a view of the lines that keeps them alive while it runs, whatever a load puts
//   in the file session meanwhile.
// - terms() and readingSets() are those of the last run handed over (empty before the first);
//   they change in the same step as the hand-over, just before it.
// - The romaji dictionary is read at the first run that asks for it, on the run's thread, and
//   kept for every later run; a run with romaji off never reads it. Romaji readings belong to
//   the ordinary terms only: an excluded term is always looked for as typed.
// - When the limit cut a run's list, the lines it did not list are counted after the hand-over,
//   always off the window's thread, so counting never delays the listed lines. A newer run or
//   cancel() stops the count as it stops a run; counts() are those of the last run handed over,
//   and only once its count has ended (nullopt before, and for a run the limit did not cut).
// - A run asked for while the lines cannot be searched (a load replaces them), or stopped because
//   of that, is owed until the next run(): whoever ends the load runs it then.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/store/line_store.h"
#include "core/text/text_fold.h"
#include "ui/job_runner.h"

namespace narrowby::ui {

class SearchSession : public QObject {
    Q_OBJECT

  public:
    // Receives a run's listed lines, in file order, on the window's thread.
    using ShowLines = std::function<void(std::vector<LineIndex> lines)>;

    // `lines` are searched by every run; they must outlive the session.
    explicit SearchSession(const LineStore& lines, QObject* parent = nullptr);

    // What the runs search by: the match mode, the folds, exclusions, romaji search and the
    // result limit. The window copies its controls into it (MainWindow::applySearchOptions).
    const SearchOptions& options() const { return options_; }
    void setOptions(const SearchOptions& options) { options_ = options; }
    std::int32_t resultLimit() const { return options_.limit; }
    FoldOptions folds() const { return options_.folds; }
    bool romaji() const { return options_.romaji; }
    const std::vector<std::string>& terms() const { return terms_; }
    // The limit of the last run handed over: the result limit, or the largest after
    // liftLimitOnce().
    std::int32_t lastLimit() const {
        return lastLifted_ ? std::numeric_limits<std::int32_t>::max() : options_.limit;
    }
    // The next run lists every matching line; the runs after it go by the result limit again.
    void liftLimitOnce() { limitLifted_ = true; }
    const std::optional<MatchCounts>& counts() const { return counts_; }
    // How many lines the counted run listed.
    std::uint64_t countedListed() const { return countedListed_; }
    // Called on the window's thread when counts() become known.
    void setCountsShown(std::function<void()> shown) { countsShown_ = std::move(shown); }
    const std::shared_ptr<const ReadingSets>& readingSets() const { return readingSets_; }

    // Romaji search: romaji terms also match their readings in the dictionary at `path` (by
    // default the system's). romajiAvailable() tells whether that file is there to be read.
    void setRomajiDictionary(std::string path);
    bool romajiAvailable() const;

    // How long a run goes on in place before it goes on off the window's thread (job_runner.h).
    void setWorkBudget(std::chrono::milliseconds budget) { workBudget_ = budget; }
    // Every hand-over that comes later runs under `guard` (job_runner.h).
    void setGuard(HandOverGuard guard) { filters_.setGuard(std::move(guard)); }

    // Filters the lines by `typed` (the keyword box's text) by the options, stopping the run
    // before.
    // `show` gets the result before run() returns when the run ends within the work budget (run()
    // then returns true), else later, unless a newer run or cancel() came first. When the run
    // throws, `failed` (if any) runs instead of `show`, and what was thrown follows it
    // (job_runner.h).
    bool run(const QString& typed, ShowLines show, std::function<void()> failed = nullptr);
    // The same over the lines from `firstLine` on, at most `limit` of them: the lines a store that
    // grows as it loads added since a run listed the ones before. No count of the rest follows,
    // and the limit the last run was lifted to stays.
    bool runFrom(const QString& typed, LineIndex firstLine, std::int32_t limit, ShowLines show,
                 std::function<void()> failed = nullptr);
    // Stops the pending run, if any; its result is dropped.
    void cancel() {
        filters_.cancel();
        counters_.cancel();
    }
    // True while a run goes on off the window's thread.
    bool running() const { return filters_.running(); }
    // Stops the pending run, if any, and notes that a run is owed.
    void postpone() {
        cancel();
        owed_ = true;
    }
    bool owed() const { return owed_; }

  private:
    struct Dictionary;
    // Which lines a run looks at and what follows it.
    struct Scope {
        LineIndex firstLine;
        std::int32_t limit;
        bool lifted;     // the limit was lifted for this run
        bool countRest;  // a run the limit cut has every matching line counted after it
    };
    bool start(const QString& typed, Scope scope, ShowLines show, std::function<void()> failed);

    // Counts every line of `query` off the window's thread, for a run that listed `listed`.
    // With `dictionary`, the terms count by their readings as the run listed them.
    void countRest(Query query, const SearchOptions& options, std::uint64_t listed,
                   std::shared_ptr<Dictionary> dictionary);
    static TermReadings readingsOf(Dictionary* dictionary, const Query& query,
                                   const CodePage& codePage, FoldOptions folds);

    const LineStore& lines_;
    SearchOptions options_{.limit = 0};
    std::vector<std::string> terms_;
    bool owed_ = false;
    std::shared_ptr<const ReadingSets> readingSets_;
    std::shared_ptr<Dictionary> dictionary_;
    std::chrono::milliseconds workBudget_{50};
    bool limitLifted_ = false;  // for the next run
    bool lastLifted_ = false;   // for the last run handed over
    std::optional<MatchCounts> counts_;
    std::uint64_t countedListed_ = 0;
    std::function<void()> countsShown_;
    JobRunner<FilterResult> filters_{this};
    JobRunner<MatchCounts> counters_{this};
};

}  // namespace narrowby::ui
