// The search without a window: terms from typed text, and which run's lines are handed over when
// runs supersede one another or are stopped. With a work budget of 0 every run ends later,
// through the event queue, so a test can start another meanwhile.
#include <QtTest>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/store/line_store.h"
#include "ui/search_session.h"

using narrowby::LineIndex;
using narrowby::MatchMode;
using narrowby::ui::SearchSession;
using namespace std::chrono_literals;

class SearchSessionTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        QVERIFY(static_cast<bool>(
            lines_.assign("Apple pie\nbanana\napple tart\ncherry\n", narrowby::CodePageId::Utf8)));
    }

    // A run that ends within the budget hands its lines over before run() returns, and its
    // terms (lower-cased, split at blanks) are the session's by then.
    void runInPlaceHandsOverAtOnce() {
        SearchSession search(lines_);
        search.setOptions({.mode = MatchMode::All, .limit = 500});
        search.setWorkBudget(60s);
        std::optional<std::vector<LineIndex>> shown;
        QVERIFY(search.run(QStringLiteral("APPLE　t"), [&](std::vector<LineIndex> rows) {
            shown = rows;
            QCOMPARE(search.terms(), (std::vector<std::string>{"apple", "t"}));
        }));
        QCOMPARE(shown, std::optional{std::vector<LineIndex>{2}});
    }

    // Of runs started one after another only the last is handed over; a stopped one never is.
    void onlyTheLatestRunIsHandedOver() {
        SearchSession search(lines_);
        search.setOptions({.mode = MatchMode::Any, .limit = 500});
        search.setWorkBudget(0ms);
        QStringList shown;
        auto runFor = [&](const QString& typed) {
            return search.run(typed, [&shown, typed](std::vector<LineIndex>) { shown << typed; });
        };
        QVERIFY(!runFor(QStringLiteral("apple")));
        QVERIFY(!runFor(QStringLiteral("banana")));
        search.cancel();
        QVERIFY(!runFor(QStringLiteral("cherry")));
        QTRY_COMPARE(shown, QStringList{QStringLiteral("cherry")});
        QCOMPARE(search.terms(), std::vector<std::string>{"cherry"});
    }

    // Romaji search reads the dictionary on the run's thread and hands the readings over with
    // the terms; a dictionary that is not there leaves the search as it is without the option.
    void romajiRunsHandOverReadings() {
        narrowby::LineStore store;
        QVERIFY(static_cast<bool>(
            store.assign("検索\nけんさく\n東京\nkensaku\n", narrowby::CodePageId::Utf8)));
        for (const bool dictionary : {true, false}) {
            SearchSession search(store);
            search.setWorkBudget(0ms);
            if (!dictionary)
                search.setRomajiDictionary("/nonexistent/migemo-dict");
            QCOMPARE(search.romajiAvailable(), dictionary);
            search.setOptions({.mode = MatchMode::All, .romaji = true, .limit = 500});
            std::optional<std::vector<LineIndex>> shown;
            search.run(QStringLiteral("kensaku"),
                       [&](std::vector<LineIndex> rows) { shown = rows; });
            QTRY_VERIFY(shown.has_value());
            const std::vector<LineIndex> expected =
                dictionary ? std::vector<LineIndex>{0, 1, 3} : std::vector<LineIndex>{3};
            QCOMPARE(*shown, expected);
            QCOMPARE(search.readingSets() != nullptr, dictionary);
        }
    }

  private:
    narrowby::LineStore lines_;
};

QTEST_GUILESS_MAIN(SearchSessionTest)
#include "search_session_test.moc"
