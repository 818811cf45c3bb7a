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
// - terms() and readingSets() are those of the last run handed over (empty before the first);
//   they change in the same step as the hand-over, just before it.
// - The romaji dictionary is read at the first run that asks for it, on the run's thread, and
//   kept for every later run; a run with romaji off never reads it.
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
    const std::shared_ptr<const ReadingSets>& readingSets() const { return readingSets_; }

    // Romaji search: romaji terms also match their readings in the dictionary at `path` (by
    // default the system's). romajiAvailable() tells whether that file is there to be read.
    void setRomajiDictionary(std::string path);
    bool romajiAvailable() const;
    bool romaji() const { return romaji_; }
    void setRomaji(bool on) { romaji_ = on; }

    // How long a run goes on in place before it goes on off the window's thread (job_runner.h).
    void setWorkBudget(std::chrono::milliseconds budget) { workBudget_ = budget; }

    // Filters the lines by `typed` (the keyword box's text) in `mode`, stopping the run before.
    // `show` gets the result before run() returns when the run ends within the work budget (run()
    // then returns true), else later, unless a newer run or cancel() came first.
    bool run(const QString& typed, MatchMode mode, ShowLines show);
    // Stops the pending run, if any; its result is dropped.
    void cancel() { filters_.cancel(); }

  private:
    struct Dictionary;

    const LineStore& lines_;
    std::int32_t resultLimit_ = 0;
    FoldOptions folds_;
    std::vector<std::string> terms_;
    std::shared_ptr<const ReadingSets> readingSets_;
    bool romaji_ = false;
    std::shared_ptr<Dictionary> dictionary_;
    std::chrono::milliseconds workBudget_{50};
    JobRunner<FilterResult> filters_{this};
};

}  // namespace narrowby::ui
