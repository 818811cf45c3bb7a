// SearchSession: the search over the current file's lines.
//
// Owns the road from typed text to terms (in the lines' code page, with the folds), the folds,
// the result limit, the terms of the last run handed over, and the one filter run that may go
// on off the window's thread. It never touches a widget: a run's result reaches the window
// through the hand-over it passes to run().
//
// Invariants:
// - At most one run is pending; a newer run() or cancel() stops the one before and drops its
//   result, so what is handed over is always the latest run's.
// - A run reads a view of the lines that keeps them alive while it runs, whatever a load puts
//   in the file session meanwhile.
// - terms() are those of the last run handed over (empty before the first); they change in the
//   same step as the hand-over, just before it.
// - A run asked for while the lines cannot be searched (a load replaces them), or stopped because
//   of that, is owed until the next run(): whoever ends the load runs it then.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/keyword_filter.h"
#include "core/line_store.h"
#include "core/text_fold.h"
#include "ui/job_runner.h"

namespace narrowby::ui {

class SearchSession : public QObject {
    Q_OBJECT

  public:
    // Receives a run's listed lines, in file order, on the window's thread.
    using ShowLines = std::function<void(std::vector<LineIndex> lines)>;

    // `lines` are searched by every run; they must outlive the session.
    explicit SearchSession(const LineStore& lines, QObject* parent = nullptr);

    std::int32_t resultLimit() const { return resultLimit_; }
    void setResultLimit(std::int32_t limit) { resultLimit_ = limit; }
    FoldOptions folds() const { return folds_; }
    void setFolds(FoldOptions folds) { folds_ = folds; }
    const std::vector<std::string>& terms() const { return terms_; }

    // How long a run goes on in place before it goes on off the window's thread (job_runner.h).
    void setWorkBudget(std::chrono::milliseconds budget) { workBudget_ = budget; }
    // Every hand-over that comes later runs under `guard` (job_runner.h).
    void setGuard(HandOverGuard guard) { filters_.setGuard(std::move(guard)); }

    // Filters the lines by `typed` (the keyword box's text) in `mode`, stopping the run before.
    // `show` gets the result before run() returns when the run ends within the work budget (run()
    // then returns true), else later, unless a newer run or cancel() came first.
    bool run(const QString& typed, MatchMode mode, ShowLines show);
    // Stops the pending run, if any; its result is dropped.
    void cancel() { filters_.cancel(); }
    // True while a run goes on off the window's thread.
    bool running() const { return filters_.running(); }
    // Stops the pending run, if any, and notes that a run is owed.
    void postpone() {
        filters_.cancel();
        owed_ = true;
    }
    bool owed() const { return owed_; }

  private:
    const LineStore& lines_;
    std::int32_t resultLimit_ = 0;
    FoldOptions folds_;
    std::vector<std::string> terms_;
    bool owed_ = false;
    std::chrono::milliseconds workBudget_{50};
    JobRunner<FilterResult> filters_{this};
};

}  // namespace narrowby::ui
