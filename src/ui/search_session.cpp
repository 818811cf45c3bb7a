// Running the filter for typed text, in place or off the window's thread.
#include "ui/search_session.h"

#include <QByteArray>
#include <atomic>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/romaji/romaji_dictionary.h"

namespace narrowby::ui {

// The dictionary of one path, read once by whichever run first needs it; runs share it.
struct SearchSession::Dictionary {
    explicit Dictionary(std::string file) : path(std::move(file)) {}
    const RomajiDictionary* get() {
        // Runs on different threads can get here together: one opens the file while the others
        // wait for it. A null result is kept and not tried again, but if open() throws, the flag
        // stays unset and the next caller tries once more.
        std::call_once(opened, [this] { dictionary = RomajiDictionary::open(path); });
        return dictionary.get();
    }
    // Never changes after construction, so romajiAvailable() can read it without a lock while a
    // run is opening the dictionary.
    const std::string path;
    std::once_flag opened;
    std::unique_ptr<RomajiDictionary> dictionary;
};

// The readings of the query's ordinary terms by `dictionary` (null: romaji search is off), read
// on the calling run's thread. The excluded terms never take readings.
TermReadings SearchSession::readingsOf(Dictionary* dictionary, const Query& query,
                                       const CodePage& codePage, FoldOptions folds) {
    // The pointer is borrowed: the calling job's lambda holds the shared_ptr that keeps the
    // dictionary alive during the read.
    const RomajiDictionary* romaji = dictionary != nullptr ? dictionary->get() : nullptr;
    return romaji != nullptr ? romaji->readings(query.terms, codePage, folds) : TermReadings{};
}

SearchSession::SearchSession(const LineStore& lines, QObject* parent)
    : QObject(parent),
      lines_(lines),
      dictionary_(std::make_shared<Dictionary>(kRomajiDictionaryPath)) {}

void SearchSession::setRomajiDictionary(std::string path) {
    // A new object rather than a changed path: jobs already started keep the old dictionary
    // through their own shared_ptr, and the fresh once_flag lets the new file be opened.
    dictionary_ = std::make_shared<Dictionary>(std::move(path));
}

bool SearchSession::romajiAvailable() const {
    return RomajiDictionary::readable(dictionary_->path);
}

bool SearchSession::run(const QString& typed, ShowLines show, std::function<void()> failed) {
    // The lift is used up here, when the run starts, even if that run is later cancelled or fails.
    const bool lifted = std::exchange(limitLifted_, false);
    const std::int32_t limit = lifted ? std::numeric_limits<std::int32_t>::max() : options_.limit;
    return start(typed, {0, limit, lifted, true}, std::move(show), std::move(failed));
}

bool SearchSession::runFrom(const QString& typed, LineIndex firstLine, std::int32_t limit,
                            ShowLines show, std::function<void()> failed) {
    // Passing lastLifted_ on makes the hand-over store the same value again, so lastLimit() still
    // describes the list being extended.
    return start(typed, {firstLine, limit, lastLifted_, false}, std::move(show), std::move(failed));
}

bool SearchSession::start(const QString& typed, Scope scope, ShowLines show,
                          std::function<void()> failed) {
    owed_ = false;
    SearchOptions options = options_;
    options.limit = scope.limit;
    const QByteArray utf8 = typed.toUtf8();
    Query query = queryFromTypedText(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
        lines_.codePage(), options);
    counters_.cancel();
    std::shared_ptr<Dictionary> dictionary = options.romaji ? dictionary_ : nullptr;
    // May run off the window's thread, so it holds copies and not `this`. It has to be built
    // before handOver, which moves `query` and `dictionary` away.
    auto work = [lines = lines_, query, options, scope, dictionary](const std::atomic<bool>& stop) {
        return runFilter(
            lines, query, options,
            {.stop = &stop,
             .readings = readingsOf(dictionary.get(), query, lines.codePage(), options.folds),
             .firstLine = scope.firstLine});
    };
    auto handOver = [this, show = std::move(show), query = std::move(query), options, scope,
                     dictionary = std::move(dictionary)](FilterResult result) mutable {
        terms_ = std::move(result.terms);
        readingSets_ = std::move(result.readingSets);
        lastLifted_ = scope.lifted;
        // Cleared before show(), so that the receiver can't pair the new list with the previous
        // run's counts.
        counts_.reset();
        // Taken before the list is moved into show().
        const std::uint64_t listed = result.lines.size();
        show(std::move(result.lines));
        // A full list is taken as cut: with a limit of 100, 100 listed lines start a count even if
        // no more match, while 99 start none. A limit of 0 or less always starts one.
        if (scope.countRest &&
            (scope.limit <= 0 || listed >= static_cast<std::uint64_t>(scope.limit)))
            countRest(std::move(query), options, listed, std::move(dictionary));
    };
    return filters_.start(std::move(work), std::move(handOver), workBudget_, std::move(failed));
}

void SearchSession::countRest(Query query, const SearchOptions& options, std::uint64_t listed,
                              std::shared_ptr<Dictionary> dictionary) {
    auto work = [lines = lines_, query = std::move(query), options,
                 dictionary = std::move(dictionary)](const std::atomic<bool>& stop) {
        return countMatches(
            lines, query, options, CountScope::EachTerm,
            {.stop = &stop,
             .readings = readingsOf(dictionary.get(), query, lines.codePage(), options.folds)});
    };
    auto handOver = [this, listed](MatchCounts counts) {
        counts_ = std::move(counts);
        // Set before the callback, which may read it together with counts().
        countedListed_ = listed;
        if (countsShown_)
            countsShown_();
    };
    counters_.start(std::move(work), std::move(handOver), std::chrono::milliseconds(0));
}

}  // namespace narrowby::ui
