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
    std::vector<std::string> terms = termsFromTypedText(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
        lines_.codePage(), folds_);
    auto work = [lines = lines_, terms = std::move(terms), mode, limit = resultLimit_,
                 folds = folds_](const std::atomic<bool>& stop) {
        return runFilter(lines, terms, mode, limit, folds, &stop);
    };
    auto handOver = [this, show = std::move(show)](FilterResult result) {
        terms_ = std::move(result.terms);
        show(std::move(result.lines));
    };
    return filters_.start(std::move(work), std::move(handOver), workBudget_);
}

}  // namespace narrowby::ui
