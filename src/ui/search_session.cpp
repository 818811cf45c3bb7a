// Running the filter for typed text, in place or off the window's thread.
#include "ui/search_session.h"

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/romaji_dictionary.h"

namespace narrowby::ui {

// The dictionary of one path, read once by whichever run first needs it; runs share it.
struct SearchSession::Dictionary {
    explicit Dictionary(std::string file) : path(std::move(file)) {}
    const RomajiDictionary* get() {
        std::call_once(opened, [this] { dictionary = RomajiDictionary::open(path); });
        return dictionary.get();
    }
    const std::string path;
    std::once_flag opened;
    std::unique_ptr<RomajiDictionary> dictionary;
};

SearchSession::SearchSession(const LineStore& lines, QObject* parent)
    : QObject(parent),
      lines_(lines),
      dictionary_(std::make_shared<Dictionary>(kRomajiDictionaryPath)) {}

void SearchSession::setRomajiDictionary(std::string path) {
    dictionary_ = std::make_shared<Dictionary>(std::move(path));
}

bool SearchSession::romajiAvailable() const {
    return RomajiDictionary::readable(dictionary_->path);
}

bool SearchSession::run(const QString& typed, MatchMode mode, ShowLines show) {
    const QByteArray utf8 = typed.toUtf8();
    std::vector<std::string> terms = termsFromTypedText(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
        lines_.codePage(), folds_);
    auto work = [lines = lines_, terms = std::move(terms), mode, limit = resultLimit_,
                 folds = folds_,
                 dictionary = romaji_ ? dictionary_ : nullptr](const std::atomic<bool>& stop) {
        TermReadings readings;
        if (const RomajiDictionary* romaji = dictionary ? dictionary->get() : nullptr)
            readings = romaji->readings(terms, lines.codePage(), folds);
        return runFilter(lines, terms, mode, limit, folds, &stop, std::move(readings));
    };
    auto handOver = [this, show = std::move(show)](FilterResult result) {
        terms_ = std::move(result.terms);
        readingSets_ = std::move(result.readingSets);
        show(std::move(result.lines));
    };
    return filters_.start(std::move(work), std::move(handOver), workBudget_);
}

}  // namespace narrowby::ui
