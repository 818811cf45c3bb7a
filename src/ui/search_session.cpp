// Running the filter for typed text, in place or off the window's thread.
#include "ui/search_session.h"

#include <QByteArray>
#include <atomic>
#include <string_view>
#include <utility>

namespace narrowby::ui {

SearchSession::SearchSession(const LineStore& lines, QObject* parent)
    : QObject(parent), lines_(lines) {}

bool SearchSession::run(const QString& typed, MatchMode mode, ShowLines show) {
    owed_ = false;
    const QByteArray utf8 = typed.toUtf8();
    Query query = queryFromTypedText(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
        lines_.codePage(), folds_, exclusions_);
    const bool lifted = std::exchange(limitLifted_, false);
    const std::int32_t limit = lifted ? std::numeric_limits<std::int32_t>::max() : resultLimit_;
    counters_.cancel();
    auto work = [lines = lines_, query, mode, limit,
                 folds = folds_](const std::atomic<bool>& stop) {
        return runFilter(lines, query, mode, limit, folds, &stop);
    };
    auto handOver = [this, show = std::move(show), query = std::move(query), mode, limit,
                     lifted](FilterResult result) {
        terms_ = std::move(result.terms);
        lastLifted_ = lifted;
        counts_.reset();
        const std::uint64_t listed = result.lines.size();
        show(std::move(result.lines));
        if (limit <= 0 || listed >= static_cast<std::uint64_t>(limit))
            countRest(query, mode, listed);
    };
    return filters_.start(std::move(work), std::move(handOver), workBudget_);
}

void SearchSession::countRest(Query query, MatchMode mode, std::uint64_t listed) {
    auto work = [lines = lines_, query = std::move(query), mode,
                 folds = folds_](const std::atomic<bool>& stop) {
        return countMatches(lines, query, mode, folds, &stop);
    };
    auto handOver = [this, listed](MatchCounts counts) {
        counts_ = std::move(counts);
        countedListed_ = listed;
        if (countsShown_)
            countsShown_();
    };
    counters_.start(std::move(work), std::move(handOver), std::chrono::milliseconds(0));
}

}  // namespace narrowby::ui
