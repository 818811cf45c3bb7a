// Lines as the result list shows them: decoded from their file's code page, a bounded prefix cut
// on a character boundary, and the model's rows as indices into the line store. Every model made
// here runs under QAbstractItemModelTester, which checks each of its changes against the rules
// every item model must keep.
#include <QAbstractItemModelTester>
#include <QListView>
#include <QStringList>
#include <QtTest>
#include <string>

#include "core/store/line_store.h"
#include "core/text/code_page.h"
#include "ui/line_text.h"
#include "ui/result_list_model.h"
#include "ui/result_list_view.h"

using narrowby::CodePage;
using narrowby::CodePageId;

// The macro has to stand outside any namespace. It gives CodePageId a meta type, by which the data
// tables below store it in a column and QFETCH reads it back.
Q_DECLARE_METATYPE(CodePageId)

namespace {

// In this mode a model rule broken at any moment fails the running test, where the tester's other
// modes would log it or end the program.
constexpr auto kReportToQtTest = QAbstractItemModelTester::FailureReportingMode::QtTest;

// Marked places as "begin-end:term", separated by blanks, for readable comparisons.
QString placesOf(const narrowby::ui::MarkedText& marked) {
    // The spans are taken in the order the model gives them, so a comparison checks their order as
    // well. Spans 0 to 5 of term 0 and 6 to 9 of term 1 become "0-5:0 6-9:1".
    QStringList places;
    for (const narrowby::ui::TextSpan& span : marked.spans) {
        places << QStringLiteral("%1-%2:%3").arg(span.begin).arg(span.end).arg(span.term);
    }
    // With no spans this gives an empty string, which is what the rows without a marked term
    // expect.
    return places.join(u' ');
}

}  // namespace

// Qt Test runs the private slots one by one, and a slot named with _data fills the table for the
// slot of the same name. A test that needs a model builds its own store, then the model on the
// store's address, then the tester or view on the model. That order of declaration matters: locals
// are destroyed in reverse, so nothing outlives what it points to.
class ResultListTest : public QObject {
    Q_OBJECT

  private slots:
    void decoding_data() {
        QTest::addColumn<CodePageId>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Six bytes make three characters. The second byte, 5C, is a backslash when it stands
        // alone, so a decoder going byte by byte would split the first character.
        QTest::newRow("cp932 with backslash trail")
            << CodePageId::Cp932 << QByteArray("\x83\x5C\x83\x74\x83\x67")
            << QStringLiteral("ソフト");
        QTest::newRow("cp932 with A trail")
            << CodePageId::Cp932 << QByteArray("x\x83\x41y") << QStringLiteral("xアy");
        // The lead byte 83 has no partner left, and it becomes one replacement character instead
        // of being dropped or read past the end.
        QTest::newRow("cp932 lone lead byte at the end")
            << CodePageId::Cp932 << QByteArray("ab\x83") << QStringLiteral("ab\uFFFD");
        QTest::newRow("utf-8") << CodePageId::Utf8 << QByteArray("\xE4\xBA\xAC!")
                               << QStringLiteral("京!");
        // The literal is split because b is a hexadecimal digit: written together, the escape
        // would swallow it. The invalid FF becomes one U+FFFD and decoding resumes at b.
        QTest::newRow("utf-8 invalid byte goes on") << CodePageId::Utf8
                                                    << QByteArray(
                                                           "a\xFF"
                                                           "b")
                                                    << QStringLiteral("a\uFFFDb");
        // Without a code page the byte value is the character number, so E9 becomes U+00E9.
        QTest::newRow("none is one byte a character")
            << CodePageId::None << QByteArray("caf\xE9") << QStringLiteral("caf\u00E9");
        QTest::newRow("empty") << CodePageId::Cp932 << QByteArray() << QString();
    }
    void decoding() {
        QFETCH(CodePageId, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // The length is passed along with the pointer, so an empty array gives an empty view and
        // no terminator is relied on.
        const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        QCOMPARE(narrowby::ui::lineText(view, CodePage::get(codePage)), text);
        // These inputs are all shorter than the default limit, so the shown text must equal the
        // full text, with no ellipsis added.
        QCOMPARE(narrowby::ui::shownLineText(view, CodePage::get(codePage)), text);
    }

    // The limit counts bytes, not characters. The expected prefix is the longest one within the
    // limit that ends where a character ends.
    void shownPrefix_data() {
        QTest::addColumn<CodePageId>("codePage");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("prefix");
        // The length equals the limit, 3 and 3, which still counts as fitting.
        QTest::newRow("short line whole")
            << CodePageId::Cp932 << QByteArray("abc") << 3 << QByteArray("abc");
        // Two bytes would keep the lead byte 83 without its trail byte 41, so the cut moves back
        // to 1.
        QTest::newRow("cut before a lead byte")
            << CodePageId::Cp932 << QByteArray("a\x83\x41") << 2 << QByteArray("a");
        // Byte 4 is the end of the second two-byte character, so both stay whole and z is left
        // out.
        QTest::newRow("cut after a trail byte") << CodePageId::Cp932
                                                << QByteArray(
                                                       "\x83\x41\x83\x5C"
                                                       "z")
                                                << 4 << QByteArray("\x83\x41\x83\x5C");
        // The limit of 3 falls just before a 5C that could pass for a backslash. It belongs to the
        // 83 at offset 2, so the cut moves back to 2.
        QTest::newRow("trail byte that looks like a backslash is not a start")
            << CodePageId::Cp932 << QByteArray("\x83\x5C\x83\x5C") << 3 << QByteArray("\x83\x5C");
        // Three bytes would end inside the character that fills bytes 1 to 3, so a alone remains.
        QTest::newRow("utf-8 three-byte character") << CodePageId::Utf8
                                                    << QByteArray(
                                                           "a\xE4\xBA\xAC"
                                                           "b")
                                                    << 3 << QByteArray("a");
        // One byte more than in the row above and the whole character fits: 1 + 3 = 4.
        QTest::newRow("utf-8 cut after the character") << CodePageId::Utf8
                                                       << QByteArray(
                                                              "a\xE4\xBA\xAC"
                                                              "b")
                                                       << 4 << QByteArray("a\xE4\xBA\xAC");
        QTest::newRow("none cuts anywhere")
            << CodePageId::None << QByteArray("\x83\x41\x83") << 1 << QByteArray("\x83");
    }
    void shownPrefix() {
        QFETCH(CodePageId, codePage);
        QFETCH(QByteArray, bytes);
        QFETCH(int, limit);
        QFETCH(QByteArray, prefix);
        const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        const std::string_view shown = narrowby::ui::shownPrefix(view, CodePage::get(codePage),
                                                                 static_cast<std::size_t>(limit));
        // Both sides are compared as bytes with their lengths, before any decoding could hide a
        // character cut in half.
        QCOMPARE(QByteArray(shown.data(), static_cast<qsizetype>(shown.size())), prefix);
        const QString text = narrowby::ui::shownLineText(view, CodePage::get(codePage),
                                                         static_cast<std::size_t>(limit));
        // The ellipsis must appear exactly when something was cut. The three bytes cut at limit 2
        // show as a and an ellipsis, while "abc" at limit 3 shows none. No input ends in an
        // ellipsis of its own.
        QCOMPARE(text.endsWith(QChar(0x2026)), shown.size() < view.size());
    }

    void rowsAreLinesOfTheStore() {
        narrowby::LineStore store;
        // The store is given no code page and has to find it from the bytes. The content mixes CR
        // LF and LF endings, and neither may show up in the rows.
        QVERIFY(bool(store.assign("zero\r\n\x83\x41\x83\x5C\r\ntwo\n")));
        narrowby::ui::ResultListModel model(&store);
        const QAbstractItemModelTester modelTester(&model, kReportToQtTest);
        QCOMPARE(model.rowCount(), 0);
        model.setResults({2, 1});
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("two"));
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("アソ"));
        QCOMPARE(model.rowText(1), QStringLiteral("アソ"));
        // The raw bytes come back undecoded and without the line ending: four bytes for two
        // characters.
        QCOMPARE(model.rowBytes(1), std::string_view("\x83\x41\x83\x5C"));

        // The store reloaded with fewer lines before the rows were replaced: no failure.
        QVERIFY(bool(store.assign("only\n")));
        QCOMPARE(model.index(0, 0).data().toString(), QString());
        QCOMPARE(model.index(1, 0).data().toString(), QString());
        model.clearResults();
        QCOMPARE(model.rowCount(), 0);
    }

    // Two terms, "apple" and "pie" (search form: lower case), over lines of each code page.
    void rowsMarkTheTerms_data() {
        QTest::addColumn<QByteArray>("content");  // first line is the row
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("places");
        // Places are half-open and sorted by position, not by term: term 0 comes back at 14 after
        // term 1 at 6.
        QTest::newRow("both terms, either case")
            << QByteArray("Apple pie and APPLE\n") << QStringLiteral("Apple pie and APPLE")
            << QStringLiteral("0-5:0 6-9:1 14-19:0");
        // The end of one place is the start of the next, 5, because the end is not part of the
        // place.
        QTest::newRow("terms touching") << QByteArray("applepie\n") << QStringLiteral("applepie")
                                        << QStringLiteral("0-5:0 5-8:1");
        // The tag counts as three plain characters, so the term starts at 3, and the entity is not
        // turned into a single character.
        QTest::newRow("markup shows as typed")
            << QByteArray("<b>apple</b> &amp;\n") << QStringLiteral("<b>apple</b> &amp;")
            << QStringLiteral("3-8:0");
        // Three characters and a blank come before the term, which gives 4 to 7. Counted in bytes
        // it would be 7 to 10.
        QTest::newRow("cp932: places count characters, not bytes")
            << QByteArray("\x83\x5C\x83\x74\x83\x67 pie\n") << QStringLiteral("ソフト pie")
            << QStringLiteral("4-7:1");
        QTest::newRow("utf-8: places count characters, not bytes")
            << QByteArray("\xE4\xBA\xAC\xE9\x83\xBD apple\n") << QStringLiteral("京都 apple")
            << QStringLiteral("3-8:0");
        QTest::newRow("no term") << QByteArray("banana\n") << QStringLiteral("banana") << QString();
        // The term covers 1998 to 2003 and the shown prefix ends at 2000, so two of its letters
        // remain and its place is cut to 1998 to 2000.
        const QByteArray straddling = QByteArray(1998, 'x') + "apple" + QByteArray(4000, 'x');
        QTest::newRow("a place cut by the shown prefix ends with it")
            << straddling + "\n"
            << QString(1998, u'x') + QStringLiteral("ap\u2026") << QStringLiteral("1998-2000:0");
        // The second term lies three million characters in, far past the 2000 that are shown, so
        // the place of the first one is all that is reported.
        const QByteArray beyond = "pie" + QByteArray(3'000'000, 'x') + "apple";
        QTest::newRow("places beyond the shown prefix are not marked")
            << beyond + "\n"
            << QStringLiteral("pie") + QString(1997, u'x') + QChar(0x2026)
            << QStringLiteral("0-3:1");
    }
    void rowsMarkTheTerms() {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        QFETCH(QString, places);
        narrowby::LineStore store;
        QVERIFY(bool(store.assign(
            std::string(content.constData(), static_cast<std::size_t>(content.size())))));
        narrowby::ui::ResultListModel model(&store);
        const QAbstractItemModelTester modelTester(&model, kReportToQtTest);
        // The terms are numbered by their position in this list, "apple" 0 and "pie" 1, and the
        // places refer to them by that number.
        model.setResults({0}, {"apple", "pie"});
        const QModelIndex row = model.index(0, 0);
        QCOMPARE(row.data().toString(), text);
        const QVariant value = row.data(narrowby::ui::ResultListModel::MarkedTextRole);
        // Checked first because value() on a variant of another type would quietly give an empty
        // MarkedText, and the comparisons below would then mislead.
        QVERIFY(value.canConvert<narrowby::ui::MarkedText>());
        const auto marked = value.value<narrowby::ui::MarkedText>();
        QCOMPARE(marked.text, text);
        QCOMPARE(placesOf(marked), places);
        // The role and the direct call must give the same places.
        QCOMPARE(placesOf(model.rowMarkedText(0)), places);
    }

    void rowsForgetTheTermsWithTheRows() {
        narrowby::LineStore store;
        QVERIFY(bool(store.assign("apple\npie apple\n")));
        narrowby::ui::ResultListModel model(&store);
        const QAbstractItemModelTester modelTester(&model, kReportToQtTest);
        model.setResults({0, 1}, {"apple", "pie"});
        QCOMPARE(placesOf(model.rowMarkedText(1)), QStringLiteral("0-3:1 4-9:0"));
        // The new list replaces the old one, so "pie" changes from term 1 to term 0 and "apple" is
        // no longer marked in the same line.
        model.setResults({1}, {"pie"});
        QCOMPARE(placesOf(model.rowMarkedText(0)), QStringLiteral("0-3:0"));
        model.clearResults();
        // With no terms given, those of the earlier results must not come back.
        model.setResults({0, 1});
        QCOMPARE(placesOf(model.rowMarkedText(1)), QString());

        // Half-width katakana folded by width: "ｿﾌﾄ" is found by the full-width term.
        QVERIFY(bool(store.assign("x \xEF\xBD\xBF\xEF\xBE\x8C\xEF\xBE\x84\n")));
        // The term is full-width and the line half-width, so they meet only through width folding,
        // which is switched on here by name.
        model.setResults({0}, {"\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88"},
                         narrowby::FoldOptions{.width = true});
        // Two characters come before the match and it is three characters long, though each of
        // them takes three bytes in the file.
        QCOMPARE(placesOf(model.rowMarkedText(0)), QStringLiteral("2-5:0"));
    }

    void typeToFind_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("found");  // -1: none
        QTest::newRow("ignores case") << 0 << "B" << 1;
        // The search starts at row 2, so "Banana" in row 1 is behind it and "bob" in row 4 comes
        // first.
        QTest::newRow("from the start row on") << 2 << "b" << 4;
        // Row 5 does not match, and the search goes on from row 0, where "apple" does.
        QTest::newRow("wraps") << 5 << "app" << 0;
        QTest::newRow("japanese in the file's code page") << 0 << "ソ" << 2;
        // Row 2 holds the byte 5C as the second half of its first character. The hit must be row
        // 3, where the backslash is a character of its own.
        QTest::newRow("trail byte is no backslash") << 0 << "\\" << 3;
        // A line that is a beginning of the typed text is no hit; the typed text has to be the
        // beginning of the line.
        QTest::newRow("longer than every line") << 0 << "applesauce" << -1;
        QTest::newRow("not in the code page") << 0 << "\u00E9" << -1;
    }
    void typeToFind() {
        QFETCH(int, start);
        QFETCH(QString, typed);
        QFETCH(int, found);
        narrowby::LineStore store;
        QVERIFY(bool(store.assign("apple\nBanana\n\x83\x5C\x83\x74\n\\x\nbob\nzed\n")));
        // The table relies on this code page, so a wrong guess by the store is reported here and
        // not as a puzzling missed hit.
        QCOMPARE(store.codePage().id(), CodePageId::Cp932);
        narrowby::ui::ResultListModel model(&store);
        const QAbstractItemModelTester modelTester(&model, kReportToQtTest);
        model.setResults({0, 1, 2, 3, 4, 5});
        // These flags are the defaults of match(). They leave case sensitivity out, include the
        // start row itself and stop at one hit.
        const QModelIndexList hits = model.match(model.index(start, 0), Qt::DisplayRole, typed, 1,
                                                 Qt::MatchStartsWith | Qt::MatchWrap);
        if (found < 0) {
            QVERIFY(hits.isEmpty());
        } else {
            QCOMPARE(hits.size(), 1);
            QCOMPARE(hits.first().row(), found);
        }
    }

    void viewPlacesRowsWithoutALayoutPass() {
        std::string content;
        for (int i = 0; i < 200000; ++i) {
            content += "row " + std::to_string(i) + "\n";
        }
        narrowby::LineStore store;
        QVERIFY(bool(store.assign(content)));
        narrowby::ui::ResultListModel model(&store);
        const QAbstractItemModelTester modelTester(&model, kReportToQtTest);
        std::vector<narrowby::LineIndex> all(store.lineCount());
        for (std::size_t i = 0; i < all.size(); ++i) {
            // Row i is line i, so the row numbers below are line numbers as well.
            all[i] = i;
        }
        model.setResults(std::move(all));
        narrowby::ui::ResultListView view;
        // The drag over several rows and selectAll() at the end both need a mode that allows more
        // than one selected row.
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setModel(&model);
        view.resize(200, 150);
        view.show();
        // Positions and the viewport size are settled only once the window is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const QRect first = view.visualRect(model.index(0, 0));
        QVERIFY(first.height() > 0);
        QCOMPARE(first.topLeft(), QPoint(0, 0));
        QCOMPARE(first.width(), view.viewport()->width());
        // The point lies one pixel below the top of the second row, so the rows must follow each
        // other without a gap.
        QCOMPARE(view.indexAt(QPoint(3, first.height() + 1)).row(), 1);
        QVERIFY(!view.indexAt(QPoint(3, -1)).isValid());

        view.setFocus();
        view.setCurrentIndex(model.index(0, 0));
        QTest::keyClick(&view, Qt::Key_End);
        const QModelIndex last = model.index(199999, 0);
        QCOMPARE(view.currentIndex(), last);
        const QRect lastPlace = view.visualRect(last);
        // End must also scroll: the last row has to lie wholly inside the viewport, and the next
        // check maps its centre back to the same row.
        QVERIFY(view.viewport()->rect().contains(lastPlace));
        QCOMPARE(view.indexAt(lastPlace.center()), last);

        QTest::keyClick(&view, Qt::Key_PageUp);
        QVERIFY(view.currentIndex().row() < 199999);
        QVERIFY(view.viewport()->rect().contains(view.visualRect(view.currentIndex())));
        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(view.currentIndex().row(), 0);
        QCOMPARE(view.visualRect(view.currentIndex()).top(), 0);

        // A drag over rows 1 to 3 selects them.
        const QPoint from = view.visualRect(model.index(1, 0)).center();
        const QPoint to = view.visualRect(model.index(3, 0)).center();
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
        // The event has no button of its own but names the left one as held, which makes it a drag
        // rather than a hover.
        QMouseEvent move(QEvent::MouseMove, to, view.viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(view.selectionModel()->selectedRows().size(), 3);
        QVERIFY(view.selectionModel()->isRowSelected(3, {}));

        view.selectAll();
        QVERIFY(view.selectionModel()->isRowSelected(0, {}));
        QVERIFY(view.selectionModel()->isRowSelected(199999, {}));
    }

    void hugeLineShowsAPrefixAndCopiesWhole() {
        std::string line(3'000'000, 'x');
        // One three-byte character at the end makes bytes and characters differ: 3,000,003 bytes
        // but 3,000,001 characters.
        line += "\xE4\xBA\xAC";
        narrowby::LineStore store;
        QVERIFY(bool(store.assign(line + "\nshort\n")));
        narrowby::ui::ResultListModel model(&store);
        const QAbstractItemModelTester modelTester(&model, kReportToQtTest);
        model.setResults({0, 1});
        const QString shown = model.index(0, 0).data().toString();
        // The shown part is all x, one byte a character, so the byte limit is also the number of
        // characters, plus one for the ellipsis.
        QCOMPARE(shown.size(), qsizetype(narrowby::ui::kShownLineBytes + 1));
        QVERIFY(shown.endsWith(QChar(0x2026)));
        const QString whole = model.rowText(0);
        QCOMPARE(whole.size(), qsizetype(3'000'001));
        // The last character lies far beyond the shown prefix, so finding it proves that rowText()
        // does not cut.
        QVERIFY(whole.endsWith(QStringLiteral("京")));

        QListView view;
        // With uniform sizes the view measures one row and takes its size for the others.
        view.setUniformItemSizes(true);
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.visualRect(model.index(1, 0)).isValid());
    }
};

// The macro supplies main() with the application object that the views need.
QTEST_MAIN(ResultListTest)
#include "result_list_test.moc"
