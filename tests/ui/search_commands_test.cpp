// The search commands as the user gives them: Enter, live filtering, the clear button, F2, F5,
// Ctrl+A and Ctrl+C in the list, and the status line following the user's selection.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <stdexcept>

#include "ui/context_window.h"
#include "ui/result_list_view.h"
#include "window_fixture.h"

using namespace window_test;

namespace {

// UTF-8 data: six lines, mixed case, two with Japanese.
const QByteArray kData =
    "apple pie\nBanana split\ncherry APPLE tart\ndate\n\xE4\xBA\xAC\xE9\x83\xBD apple\n"
    "\xE6\x9D\xB1\xE4\xBA\xAC banana\n";
// The lines of the data as the list shows them, in file order. The tests count rows from 0, so
// "date" is row 3, and the status line counts from 1, so the same line is number 4.
const QStringList kAllRows{"apple pie", "Banana split", "cherry APPLE tart",
                           "date",      "京都 apple",   "東京 banana"};

// The current line counts from 1 within the found lines, then come the number found and the number
// in the file: status(1, 3, 6) is the first of three hits among six lines.
QString status(int current, int count, int lines) {
    return QStringLiteral(" 検索数 ( %1 / %2 )  全データ数 ( %3 )")
        .arg(current)
        .arg(count)
        .arg(lines);
}

// Types `text` into `widget` as an input method commits it.
void commit(QWidget* widget, const QString& text) {
    // The text arrives in one event without any key press or release, as from a real input method.
    // It therefore cannot set off anything that waits for a key.
    QInputMethodEvent event;
    event.setCommitString(text);
    // sendEvent() delivers at once, so the text is in the widget when this function returns.
    QApplication::sendEvent(widget, &event);
}

void clickRow(MainWindow* form, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              Qt::MouseButton button = Qt::LeftButton) {
    // The row counts within the lines listed now, which after a filter run are not the lines of
    // the file.
    const QModelIndex index = controls(form).resultList->model()->index(row, 0);
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // list around it.
    QTest::mouseClick(controls(form).resultList->viewport(), button, modifiers,
                      controls(form).resultList->visualRect(index).center());
}

QList<int> selectedRows(MainWindow* form) {
    QList<int> rows;
    for (const QModelIndex& index :
         controls(form).resultList->selectionModel()->selectedIndexes()) {
        rows << index.row();
    }
    // The selection model promises no order, so the rows are sorted before they are compared with
    // a fixed list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

// init() gives each test a fresh window on the six-line file with the focus in the keyword box.
// The tests then send key, mouse and input method events and read the result from the rows, the
// status panel, the list hint and the selection. Most key commands here act on the release, so
// many tests check between press and release that nothing has happened yet.
class SearchCommandsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        scratch_ = std::make_unique<Scratch>();
        scratch_->write(QStringLiteral("data.txt"), kData);
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        form_ = scratch_->start({QStringLiteral("data.txt")});
        // The focus checks below need an active window. If this fails, Qt Test skips the test
        // function instead of running it on a window that cannot take the focus.
        QVERIFY(showActive(form_.get()));
        controls(form_).keywordBox->setFocus();
        // The focus can arrive after setFocus() returns, so this waits for it instead of comparing
        // once.
        QTRY_COMPARE(QApplication::focusWidget(), controls(form_).keywordBox);
    }
    void cleanup() {
        // The window goes first, while the scratch data it was started on still exists.
        form_.reset();
        scratch_.reset();
    }

    void startsWithEveryLine() {
        QCOMPARE(rowTexts(form_.get()), kAllRows);
        // Before any search the first line is already the current one, so the panel reads 1 of 6
        // and not 0.
        QCOMPARE(controls(form_).statusPanel->text(), status(1, 6, 6));
    }

    void enterRunsTheFilter_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matchAny");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("one term, any case")
            << "APPLE" << false << QStringList{"apple pie", "cherry APPLE tart", "京都 apple"};
        QTest::newRow("all terms") << "pie apple" << false << QStringList{"apple pie"};
        QTest::newRow("any term") << "pie banana" << true
                                  << QStringList{"apple pie", "Banana split", "東京 banana"};
        // Blanks yield no term, and a search without terms lists the whole file instead of
        // nothing.
        QTest::newRow("blanks only list everything") << "   " << false << kAllRows;
        QTest::newRow("nothing found") << "zebra" << true << QStringList();
    }
    void enterRunsTheFilter() {
        QFETCH(QString, typed);
        QFETCH(bool, matchAny);
        QFETCH(QStringList, rows);
        (matchAny ? controls(form_).anyTermRadio : controls(form_).allTermsRadio)->setChecked(true);
        QTest::keyClicks(controls(form_).keywordBox, typed);
        QCOMPARE(rowTexts(form_.get()), kAllRows);  // typing alone runs nothing

        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()), rows);
        // A run makes the first hit current but selects nothing, so the current line and the
        // selection have to be checked separately.
        QVERIFY(controls(form_).resultList->selectionModel()->selectedIndexes().isEmpty());
        // With no hit there is no current line to count, so the panel shows a fixed notice in
        // place of the two numbers and still gives the total.
        if (rows.isEmpty()) {
            QCOMPARE(controls(form_).statusPanel->text(),
                     QStringLiteral(" 検索数 (  ◆該当無◆  )  全データ数 ( 6 )"));
        } else {
            QCOMPARE(controls(form_).resultList->currentIndex().row(), 0);
            QCOMPARE(controls(form_).statusPanel->text(),
                     status(1, static_cast<int>(rows.size()), 6));
            // The hint follows the current line, which after a run is the first hit.
            QCOMPARE(form_->listHint(), rows.first());
        }
        // The status tip must repeat the panel word for word, with or without hits.
        QCOMPARE(statusTipLine(form_.get()), controls(form_).statusPanel->text());
    }

    void keypadEnterRunsTheFilter() {
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("date"));
        // Qt reports the Enter key of the keypad as a key of its own, Key_Enter and not
        // Key_Return, so it needs its own check.
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(rowTexts(form_.get()), QStringList{"date"});
    }

    void enterActsOnRelease() {
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("date"));
        QTest::keyPress(controls(form_).keywordBox, Qt::Key_Return);
        // The press alone leaves the list as it was; the filter runs on the release two lines
        // down.
        QCOMPARE(rowTexts(form_.get()), kAllRows);
        QTest::keyRelease(controls(form_).keywordBox, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()), QStringList{"date"});
    }

    void japaneseKeywordsFromAnInputMethod() {
        commit(controls(form_).keywordBox, QStringLiteral("京都"));
        QCOMPARE(controls(form_).keywordBox->text(), QStringLiteral("京都"));
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()), QStringList{"京都 apple"});
        // The two characters were committed together and must stay one term, not be split by
        // character.
        QCOMPARE(form_->searchSession().terms().size(), std::size_t{1});
    }

    void fullWidthSpaceSeparatesTerms() {
        // No line holds both names, so with all terms required the result would be empty and would
        // show nothing about the split.
        controls(form_).anyTermRadio->setChecked(true);
        // The blank between the names is the full-width one, U+3000, which Japanese input
        // produces, not the ASCII space.
        commit(controls(form_).keywordBox, QStringLiteral("京都　東京"));
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()), (QStringList{"京都 apple", "東京 banana"}));
        // The number of terms shows that the blank separated them and did not become part of one
        // term.
        QCOMPARE(form_->searchSession().terms().size(), std::size_t{2});
    }

    void liveFilteringFollowsEveryChange() {
        controls(form_).liveFilterCheck->setChecked(true);
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_T);
        // The letter t is in "split", "tart" and "date", hence three rows.
        QCOMPARE(rowTexts(form_.get()), (QStringList{"Banana split", "cherry APPLE tart", "date"}));
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_A);
        // The box now holds "ta". "tart" has it, while "date" has the letters the other way round
        // and drops out.
        QCOMPARE(rowTexts(form_.get()), QStringList{"cherry APPLE tart"});
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Backspace);
        // Back to "t", so the three rows must return: each change searches the whole file again,
        // not the rows left over.
        QCOMPARE(rowTexts(form_.get()).size(), 3);
        commit(controls(form_).keywordBox, QStringLiteral(" 東京"));
        // The box holds "t 東京" and both terms are required. The line with 東京 has no t, so nothing
        // is left.
        QCOMPARE(rowTexts(form_.get()), QStringList());
        controls(form_).anyTermRadio->setChecked(true);
        QCOMPARE(rowTexts(form_.get()), QStringList());  // the mode waits for the next run
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Return);
        // With any term enough, the three lines with t and the one with 東京 add up to four.
        QCOMPARE(rowTexts(form_.get()).size(), 4);
    }

    void shiftJisFileIsSearchedInItsCodePage() {
        // ソ is 83 5C: its trail byte is a backslash, which must not match a typed backslash.
        scratch_->write(QStringLiteral("sjis.txt"), "\x83\x5C\x83\x74\x83\x67\r\na\\b\r\n");
        // The new window is started before the assignment destroys the old one, so for a moment
        // both exist.
        form_ = scratch_->start({QStringLiteral("sjis.txt")});
        QCOMPARE(rowTexts(form_.get()), (QStringList{"ソフト", "a\\b"}));
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("\\"));
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Return);
        // The first line contains the byte 5C as well, inside its first character. A search over
        // bare bytes would list both lines.
        QCOMPARE(rowTexts(form_.get()), QStringList{"a\\b"});
        // Emptying the box first keeps the backslash from becoming part of the next search.
        controls(form_).clearButton->click();
        commit(controls(form_).keywordBox, QStringLiteral("ソ"));
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Return);
        // The reverse case: the keyword ends in the byte 5C, is found as a whole character, and
        // the line with a real backslash stays out.
        QCOMPARE(rowTexts(form_.get()), QStringList{"ソフト"});
        QCOMPARE(form_->listHint(), QStringLiteral("ソフト"));
    }

    void liveFilteringOffRunsNothing() {
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("zebra"));
        QCOMPARE(rowTexts(form_.get()), kAllRows);
        // The panel must not move either: a search for this word would find nothing and show the
        // notice for no hits.
        QCOMPARE(controls(form_).statusPanel->text(), status(1, 6, 6));
    }

    void enterRebuildsAnUnchangedResult() {
        controls(form_).liveFilterCheck->setChecked(true);
        // All six lines contain an a, so the result is the same six rows as before and nothing
        // seems to change.
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("a"));
        clickRow(form_.get(), 2);
        // Row 2 is the third line, which moves the panel away from 1, so a return to the first
        // line can be seen below.
        QCOMPARE(controls(form_).statusPanel->text(), status(3, 6, 6));
        controls(form_).keywordBox->setFocus();
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Return);
        // Although keyword and rows are the same, Enter runs the search again: the current line
        // goes back to the first and the selection is dropped.
        QCOMPARE(controls(form_).statusPanel->text(), status(1, 6, 6));
        QVERIFY(selectedRows(form_.get()).isEmpty());
    }

    void clearButton_data() {
        QTest::addColumn<bool>("liveFilter");
        QTest::addColumn<QString>("typed");
        QTest::newRow("with keywords") << false << "pie";
        QTest::newRow("with keywords, live") << true << "pie";
        // Clearing an empty box changes no text, so the full list must not depend on a change
        // being signalled.
        QTest::newRow("already empty") << false << "";
    }
    void clearButton() {
        QFETCH(bool, liveFilter);
        QFETCH(QString, typed);
        QTest::keyClicks(controls(form_).keywordBox, typed);
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Return);
        // Live filtering is switched on after the search has run, so in that case the clearing
        // itself is a text change that live filtering sees.
        controls(form_).liveFilterCheck->setChecked(liveFilter);
        controls(form_).clearButton->click();
        QCOMPARE(controls(form_).keywordBox->text(), QString());
        QCOMPARE(rowTexts(form_.get()), kAllRows);
        // An empty box is not enough: the terms of the last search must be gone from the session
        // too.
        QCOMPARE(form_->searchSession().terms().size(), std::size_t{0});
        QCOMPARE(controls(form_).statusPanel->text(), status(1, 6, 6));
    }

    void f5ClearsFromTheList() {
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("date"));
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Return);
        controls(form_).resultList->setFocus();
        // The key goes to the list, not to the box it empties, so the command has to work from
        // either place.
        QTest::keyClick(controls(form_).resultList, Qt::Key_F5);
        QCOMPARE(controls(form_).keywordBox->text(), QString());
        QCOMPARE(rowTexts(form_.get()), kAllRows);
    }

    void f5ActsOncePerRelease() {
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("date"));
        // A held key repeats as releases and presses that say so, between its press and release.
        QTest::keyPress(controls(form_).keywordBox, Qt::Key_F5);
        // The last argument marks the event as an automatic repeat, the one thing that tells it
        // from a real release.
        QKeyEvent repeatedRelease(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(controls(form_).keywordBox, &repeatedRelease);
        QKeyEvent repeatedPress(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(controls(form_).keywordBox, &repeatedPress);
        // The repeated release must be ignored, or holding the key would clear once for every
        // repeat.
        QCOMPARE(controls(form_).keywordBox->text(), QStringLiteral("date"));
        // This release carries no repeat mark, so it is the one that clears.
        QTest::keyRelease(controls(form_).keywordBox, Qt::Key_F5);
        QCOMPARE(controls(form_).keywordBox->text(), QString());
    }

    void f2TogglesTheFocus() {
        // The key goes to whatever has the focus at that moment, so the second press starts from
        // the list and leads back to the box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), controls(form_).resultList);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), controls(form_).keywordBox);
        controls(form_).openButton->setFocus();
        // From a control that is neither the box nor the list, F2 leads to the box, and a held
        // Shift makes no difference.
        QTest::keyClick(controls(form_).openButton, Qt::Key_F2, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), controls(form_).keywordBox);
    }

    // Enter on a focused push button clicks it once, on the release, whatever modifiers are held;
    // the release of any other key there does nothing.
    void enterPressesAFocusedButton_data() {
        // The name is the object name by which the test finds the button in the window.
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clicks");
        QTest::newRow("filter, Return") << "filterButton" << int(Qt::Key_Return) << 1;
        QTest::newRow("filter, keypad Enter") << "filterButton" << int(Qt::Key_Enter) << 1;
        QTest::newRow("clear, Return") << "clearButton" << int(Qt::Key_Return) << 1;
        QTest::newRow("exit, Return") << "exitButton" << int(Qt::Key_Return) << 1;
        // The control case: a key that means nothing to a button must give zero clicks, even
        // though its press and release take the same path.
        QTest::newRow("filter, letter") << "filterButton" << int(Qt::Key_X) << 0;
    }
    void enterPressesAFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(int, clicks);
        auto* target = form_->findChild<QPushButton*>(button);
        QVERIFY(target != nullptr);
        // The keyword is typed beforehand so that a click on the filter button has a visible
        // result, the single row "date".
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("date"));
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // The spy is set up after the focus has arrived, so the count starts with the keys sent
        // below.
        QSignalSpy clicked(target, &QAbstractButton::clicked);
        // Shift is held through both events to show that modifiers do not stop the click.
        QTest::keyPress(target, Qt::Key(key), Qt::ShiftModifier);
        // Still zero after the press, so the click counted later can come only from the release.
        QCOMPARE(clicked.size(), 0);
        QTest::keyRelease(target, Qt::Key(key), Qt::ShiftModifier);
        QCOMPARE(clicked.size(), clicks);
        if (button == QStringLiteral("filterButton") && clicks == 1) {
            QCOMPARE(rowTexts(form_.get()), QStringList{"date"});
        }
        if (button == QStringLiteral("exitButton")) {
            // The exit button hides the window, but form_ still owns the object, so asking it is
            // valid.
            QCOMPARE(form_->isVisible(), false);
        }
    }

    // A release acts only where its key was pressed, with the modifiers held at the press. A
    // press taken by an input method or a menu never reaches a control of the window ("" or
    // "resultMenu" below), so the release that follows it does nothing.
    void releaseActsWhereItsKeyWasPressed_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("pressedAt");
        QTest::addColumn<QString>("releasedAt");
        QTest::addColumn<Qt::KeyboardModifiers>("pressedWith");
        QTest::addColumn<Qt::KeyboardModifiers>("releasedWith");
        QTest::addColumn<bool>("acts");
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
        // Puts one case into the table. The values must follow the order of the columns above, and
        // fixing that order here keeps the many cases below readable.
        auto row = [&](const char* name, Qt::Key key, const char* pressedAt, const char* releasedAt,
                       Qt::KeyboardModifiers pressedWith, Qt::KeyboardModifiers releasedWith,
                       bool acts) {
            QTest::newRow(name) << int(key) << QString::fromLatin1(pressedAt)
                                << QString::fromLatin1(releasedAt) << pressedWith << releasedWith
                                << acts;
        };
        row("Enter in the box", Qt::Key_Return, "keywordBox", "keywordBox", none, none, true);
        // The empty name means that no press is sent at all, as when an input method takes the key
        // to finish a conversion.
        row("Enter that committed a conversion", Qt::Key_Return, "", "keywordBox", none, none,
            false);
        row("Enter on a popup item, released in the box", Qt::Key_Return, "resultMenu",
            "keywordBox", none, none, false);
        row("Enter on a popup item, released in the list", Qt::Key_Return, "resultMenu",
            "resultList", none, none, false);
        row("Enter in the list", Qt::Key_Return, "resultList", "resultList", none, none, true);
        row("Return on a button", Qt::Key_Return, "filterButton", "filterButton", none, none, true);
        row("Return pressed in the box, released on a button", Qt::Key_Return, "keywordBox",
            "filterButton", none, none, false);
        row("Space on a button", Qt::Key_Space, "filterButton", "filterButton", none, none, true);
        // The button sees a release of a key that would click it, but it was not pressed there, so
        // there is no click.
        row("Space pressed in the box, released on a button", Qt::Key_Space, "keywordBox",
            "filterButton", none, none, false);
        row("F2 in the box", Qt::Key_F2, "keywordBox", "keywordBox", none, none, true);
        row("F2 pressed in a dialog", Qt::Key_F2, "", "keywordBox", none, none, false);
        row("F5 in the list", Qt::Key_F5, "resultList", "resultList", none, none, true);
        // F5 works in both places, yet press and release in different ones do not add up to a
        // command.
        row("F5 pressed elsewhere", Qt::Key_F5, "keywordBox", "resultList", none, none, false);
        row("Ctrl+A", Qt::Key_A, "resultList", "resultList", ctrl, ctrl, true);
        // Fingers seldom leave both keys at once. Ctrl was held when A went down, and that
        // decides, even if it is gone at the release.
        row("Ctrl+A, Ctrl let go first", Qt::Key_A, "resultList", "resultList", ctrl, none, true);
        // The reverse order: A went down alone, so Ctrl at the release does not turn it into a
        // command.
        row("A, Ctrl pressed after it", Qt::Key_A, "resultList", "resultList", none, ctrl, false);
        row("Ctrl+C", Qt::Key_C, "resultList", "resultList", ctrl, ctrl, true);
        row("Ctrl+C, Ctrl let go first", Qt::Key_C, "resultList", "resultList", ctrl, none, true);
        row("C, Ctrl pressed after it", Qt::Key_C, "resultList", "resultList", none, ctrl, false);
        row("Ctrl+C pressed in the box", Qt::Key_C, "keywordBox", "resultList", ctrl, ctrl, false);
    }
    void releaseActsWhereItsKeyWasPressed() {
        QFETCH(int, key);
        QFETCH(QString, pressedAt);
        QFETCH(QString, releasedAt);
        QFETCH(Qt::KeyboardModifiers, pressedWith);
        QFETCH(Qt::KeyboardModifiers, releasedWith);
        QFETCH(bool, acts);
        const Controls c = controls(form_);
        // The word gives Enter something to filter and F5 something to clear. Live filtering is
        // off, so all six rows stay listed until a key acts.
        commit(c.keywordBox, QStringLiteral("date"));
        c.resultList->setFocus();
        // Row 1 becomes the current line, which the popup command copies further down, and the
        // selection starts with one row.
        clickRow(form_.get(), 1);
        auto* releaseTarget = form_->findChild<QWidget*>(releasedAt);
        QVERIFY(releaseTarget != nullptr);
        // The focus is on the release target before the press is sent, so the place of the press
        // is the only thing that can make a case fail.
        releaseTarget->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), releaseTarget);
        QSignalSpy clicks(c.filterButton, &QAbstractButton::clicked);
        QSignalSpy copies(c.copySelectedAction, &QAction::triggered);
        MessageBoxAnswerer answerer;

        if (pressedAt == QStringLiteral("resultMenu")) {
            // popup() returns at once, unlike exec(), so the test can go on to send keys to the
            // open menu.
            c.resultMenu->popup(c.resultList->mapToGlobal(QPoint(5, 5)));
            QTRY_VERIFY(c.resultMenu->isVisible());
            // Return runs the active item of a menu, so the item has to be chosen first.
            c.resultMenu->setActiveAction(c.copyToKeywordsAction);
            QTest::keyPress(c.resultMenu, Qt::Key(key), pressedWith);
            // The menu closes on the press, and the release of the same key then arrives in the
            // window below it, which is the case being tested.
            QTRY_VERIFY(!c.resultMenu->isVisible());
            QCOMPARE(c.keywordBox->text(), kAllRows[1]);  // the item ran on the press
            // The command replaced the keyword with "Banana split". Putting "date" back lets the
            // checks below work the same for all cases.
            c.keywordBox->setText(QStringLiteral("date"));
        } else if (!pressedAt.isEmpty()) {
            QTest::keyPress(form_->findChild<QWidget*>(pressedAt), Qt::Key(key), pressedWith);
        }
        // The release is sent in every case, also when no press came before it.
        QTest::keyRelease(releaseTarget, Qt::Key(key), releasedWith);

        bool acted = false;
        // Whether the key acted is judged by its effect, which differs by key and for Return also
        // by place: the filter runs in the box, the context window opens from the list, and a
        // button is clicked.
        switch (key) {
            case Qt::Key_Return:
                acted =
                    releasedAt == QStringLiteral("keywordBox")
                        ? rowTexts(form_.get()) == QStringList{"date"}
                    : releasedAt == QStringLiteral("resultList")
                        ? form_->contextWindow() != nullptr && form_->contextWindow()->isVisible()
                        : clicks.count() == 1;
                break;
            case Qt::Key_Space:
                acted = clicks.count() == 1;
                break;
            case Qt::Key_F2:
                // F2 moves the focus away from where the key was released, so any other focus
                // widget counts as an effect.
                acted = QApplication::focusWidget() != releaseTarget;
                break;
            case Qt::Key_F5:
                acted = c.keywordBox->text().isEmpty();
                break;
            case Qt::Key_A:
                // One row was selected before, so six selected rows can come only from the
                // command.
                acted = selectedRows(form_.get()).size() == kAllRows.size();
                break;
            case Qt::Key_C:
                acted = copies.count() == 1;
                break;
        }
        QCOMPARE(acted, acts);
        if (form_->contextWindow() != nullptr) {
            // Enter in the list opened this window, and closing it keeps it from staying open
            // after the case.
            form_->contextWindow()->close();
        }
    }

    // Shift+F10 opens the list's popup menu below the current line; the menu shows the keys that
    // run its commands in the list, which stay the list's own.
    void shiftF10OpensThePopupMenu() {
        const Controls c = controls(form_);
        c.resultList->setFocus();
        clickRow(form_.get(), 2);
        QTest::keyClick(c.resultList, Qt::Key_F10);
        // F10 without Shift must not open the menu, so the opening below is owed to the
        // combination.
        QVERIFY(!c.resultMenu->isVisible());
        QTest::keyClick(c.resultList, Qt::Key_F10, Qt::ShiftModifier);
        // The menu may appear after the key event is over, so its visibility is waited for.
        QTRY_VERIFY(c.resultMenu->isVisible());
        const QRect row = c.resultList->visualRect(form_->resultModel()->index(2, 0));
        // The menu's geometry is in screen coordinates and the row's in viewport coordinates, so
        // the row is mapped before they are compared.
        QVERIFY(c.resultMenu->geometry().top() >=
                c.resultList->viewport()->mapToGlobal(row.topLeft()).y());
        c.resultMenu->close();
        QTRY_VERIFY(!c.resultMenu->isVisible());

        QCOMPARE(c.copySelectedAction->shortcut(), QKeySequence(QKeySequence::Copy));
        QCOMPARE(c.showContextAction->shortcut(), QKeySequence(Qt::Key_Return));
        for (QAction* item : {c.copySelectedAction, c.showContextAction}) {
            // Qt can hide shortcuts in context menus depending on the platform, so each item has
            // to ask for its shortcut to be shown.
            QVERIFY(item->isShortcutVisibleInContextMenu());
        }
        // Ctrl+C in the list copies once, on its release, as before.
        QSignalSpy copies(c.copySelectedAction, &QAction::triggered);
        QTest::keyClick(c.resultList, Qt::Key_C, Qt::ControlModifier);
        // Both the shortcut on the menu item and the list's own key handling could answer Ctrl+C.
        // One trigger shows that they do not both do so.
        QCOMPARE(copies.count(), 1);
    }

    void ctrlASelectsEveryLineWithoutReporting_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("selectsAll");
        QTest::newRow("Ctrl+A") << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+Shift+A")
            << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << true;
        QTest::newRow("A alone") << Qt::KeyboardModifiers() << false;
    }
    void ctrlASelectsEveryLineWithoutReporting() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, selectsAll);
        controls(form_).resultList->setFocus();
        clickRow(form_.get(), 1);
        QCOMPARE(controls(form_).statusPanel->text(), status(2, 6, 6));
        // The pointer over another line makes the hint that line's, which a status line made
        // again would replace with the current line's.
        QWidget* area = controls(form_).resultList->viewport();
        const QPoint over =
            controls(form_).resultList->visualRect(form_->resultModel()->index(3, 0)).center();
        // No button is pressed or held, so this is a pointer passing over the line and it selects
        // nothing.
        QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(area->mapToGlobal(over)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        // The hint now belongs to row 3 while the current line is still row 1. That difference is
        // what the check after the release relies on.
        QCOMPARE(form_->listHint(), QStringLiteral("date"));

        QTest::keyPress(controls(form_).resultList, Qt::Key_A, modifiers);
        // Skipped for A alone, since a plain letter starts type-to-find on the press and may move
        // the selection.
        if (modifiers & Qt::ControlModifier) {
            QCOMPARE(selectedRows(form_.get()), QList<int>{1});  // nothing happens on the press
        }
        QTest::keyRelease(controls(form_).resultList, Qt::Key_A, modifiers);
        if (selectsAll) {
            QCOMPARE(selectedRows(form_.get()), (QList<int>{0, 1, 2, 3, 4, 5}));
            // The hint is still that of the line under the pointer, so selecting all did not make
            // the status line again.
            QCOMPARE(form_->listHint(), QStringLiteral("date"));
            QCOMPARE(controls(form_).statusPanel->text(), status(2, 6, 6));
        } else {
            // The plain letter may move the selection but must not select all the lines.
            QVERIFY(selectedRows(form_.get()) != (QList<int>{0, 1, 2, 3, 4, 5}));
        }
    }

    void ctrlCPerformsTheCopyCommand() {
        controls(form_).resultList->setFocus();
        clickRow(form_.get(), 2);
        // A known text on the clipboard makes an unwanted copy visible, because it would replace
        // it.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        MessageBoxAnswerer answerer;  // copying may report a failure of its own
        QSignalSpy copies(controls(form_).copySelectedAction, &QAction::triggered);
        QTest::keyPress(controls(form_).resultList, Qt::Key_C, Qt::ControlModifier);
        // The command waits for the release.
        QCOMPARE(copies.count(), 0);
        // The list's own copy of the current row must not have run on the press.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QTest::keyRelease(controls(form_).resultList, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(copies.count(), 1);
        // C without Ctrl is typing, so the count stays at one.
        QTest::keyClick(controls(form_).resultList, Qt::Key_C);
        QCOMPARE(copies.count(), 1);
    }

    void statusFollowsTheUsersSelection() {
        controls(form_).resultList->setFocus();
        clickRow(form_.get(), 2);
        // Row 2 is the third line, hence 3 of 6.
        QCOMPARE(controls(form_).statusPanel->text(), status(3, 6, 6));
        QCOMPARE(statusTipLine(form_.get()), status(3, 6, 6));
        QCOMPARE(form_->listHint(), QStringLiteral("cherry APPLE tart"));

        QTest::keyClick(controls(form_).resultList, Qt::Key_Down);
        QCOMPARE(controls(form_).statusPanel->text(), status(4, 6, 6));
        QCOMPARE(form_->listHint(), QStringLiteral("date"));

        // A range reports the line holding the focus, not the count selected.
        clickRow(form_.get(), 5, Qt::ShiftModifier);
        // The arrow key left row 3 as the start of the range, so a Shift click on row 5 selects 3
        // to 5.
        QCOMPARE(selectedRows(form_.get()), (QList<int>{3, 4, 5}));
        // Three lines are selected, but the panel shows 6, the number of the line that was
        // clicked.
        QCOMPARE(controls(form_).statusPanel->text(), status(6, 6, 6));
        QCOMPARE(form_->listHint(), QStringLiteral("東京 banana"));

        // Ctrl adds row 0 to the selection and makes it the current line, so the panel goes to 1.
        clickRow(form_.get(), 0, Qt::ControlModifier);
        QCOMPARE(controls(form_).statusPanel->text(), status(1, 6, 6));
    }

    // Every selection change the user makes is reported once; those the program makes (a filter
    // run's reset, select all, a reload) are never reported.
    void selectionReports_data() {
        // The name selects the branch in the test below that carries out the action.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("reports");
        QTest::newRow("Enter runs the filter") << "enter" << 0;
        QTest::newRow("live filtering keystroke") << "live" << 0;
        QTest::newRow("F5 clears") << "f5" << 0;
        QTest::newRow("F2 into the list") << "f2" << 0;
        QTest::newRow("Ctrl+A selects all") << "ctrl+a" << 0;
        QTest::newRow("reload button") << "reload" << 0;
        QTest::newRow("click a row") << "click" << 1;
        QTest::newRow("shift-click a range") << "shift-click" << 1;
        QTest::newRow("arrow key") << "down" << 1;
        QTest::newRow("type-to-find") << "type" << 1;
    }
    void selectionReports() {
        QFETCH(QString, action);
        QFETCH(int, reports);
        // The signal belongs to this subclass, so the list is cast to it, and a list of another
        // class stops the test here.
        auto* view = qobject_cast<narrowby::ui::ResultListView*>(controls(form_).resultList);
        QVERIFY(view != nullptr);
        // These three start from the box, which init() has focused. The others need the list
        // focused, and that is done before the spy exists so that the change of focus cannot be
        // counted.
        if (action != "enter" && action != "live" && action != "f2") {
            controls(form_).resultList->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), controls(form_).resultList);
        }
        QSignalSpy spy(view, &narrowby::ui::ResultListView::userSelectionChanged);
        if (action == "enter") {
            QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("a"));
            QTest::keyClick(controls(form_).keywordBox, Qt::Key_Return);
        } else if (action == "live") {
            controls(form_).liveFilterCheck->setChecked(true);
            QTest::keyClick(controls(form_).keywordBox, Qt::Key_P);
        } else if (action == "f5") {
            QTest::keyClick(controls(form_).resultList, Qt::Key_F5);
        } else if (action == "f2") {
            QTest::keyClick(controls(form_).keywordBox, Qt::Key_F2);
            // The focus has really moved, so a count of zero is not due to a key that did nothing.
            QCOMPARE(QApplication::focusWidget(), controls(form_).resultList);
        } else if (action == "ctrl+a") {
            QTest::keyClick(controls(form_).resultList, Qt::Key_A, Qt::ControlModifier);
            // All six rows were selected, a real change of the selection that still must not be
            // reported.
            QCOMPARE(selectedRows(form_.get()).size(), 6);
        } else if (action == "reload") {
            QTest::mouseClick(controls(form_).reloadButton, Qt::LeftButton);
            QCOMPARE(controls(form_).openButton->toolTip(), QStringLiteral("data.txt"));
        } else if (action == "click") {
            clickRow(form_.get(), 2);
        } else if (action == "shift-click") {
            // No line was clicked before, so the range starts at the current line, row 0, and
            // covers four rows in one report.
            clickRow(form_.get(), 3, Qt::ShiftModifier);
            QCOMPARE(selectedRows(form_.get()), (QList<int>{0, 1, 2, 3}));
        } else if (action == "down") {
            QTest::keyClick(controls(form_).resultList, Qt::Key_Down);
        } else if (action == "type") {
            // The letter moves from the first row to "date", the only line that begins with d.
            QTest::keyClicks(controls(form_).resultList, QStringLiteral("d"));
        }
        QCOMPARE(spy.count(), reports);
    }

    void typeToFindReportsTheMove() {
        controls(form_).resultList->setFocus();
        // One letter moves the current line, and unlike a move made by the program it has to reach
        // the panel and the hint too.
        QTest::keyClicks(controls(form_).resultList, QStringLiteral("d"));
        QCOMPARE(controls(form_).resultList->currentIndex().row(), 3);
        QCOMPARE(controls(form_).statusPanel->text(), status(4, 6, 6));
        QCOMPARE(form_->listHint(), QStringLiteral("date"));
    }

    void aCopiedLineMayExceedTheTypingLimit() {
        // Six characters and 120 more make 126, above the 100 that the box allows for typing.
        const QString longLine = QStringLiteral("apple ") + QString(120, QLatin1Char('x'));
        scratch_->write(QStringLiteral("long.txt"), longLine.toUtf8() + "\nother\n");
        form_ = scratch_->start({QStringLiteral("long.txt")});
        QVERIFY(showActive(form_.get()));
        // The current line of a new window is its first, so nothing has to be clicked before the
        // command.
        controls(form_)
            .copyToKeywordsAction->trigger();  // the current line into the keyword box, whole
        QCOMPARE(controls(form_).keywordBox->text(), longLine);
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Return);
        // The long line finds itself, so no part of the keyword was lost on the way into the
        // search.
        QCOMPARE(rowTexts(form_.get()), QStringList{longLine});

        // Typing cannot lengthen it; deleting shortens it, and the limit follows it down.
        controls(form_).keywordBox->setFocus();
        // The cursor goes to the end without selecting, because a selection would be replaced by
        // the next key and make room for it.
        controls(form_).keywordBox->end(false);
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Y);
        // The limit has been raised to fit the copied line and no further, so one more letter does
        // not go in.
        QCOMPARE(controls(form_).keywordBox->text(), longLine);
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Backspace);
        QCOMPARE(controls(form_).keywordBox->text().size(), longLine.size() - 1);
        QCoreApplication::processEvents();  // the limit follows after the change
        QTest::keyClick(controls(form_).keywordBox, Qt::Key_Y);
        // The box was at 126 and is now at 125. If the limit had stayed at 126, this letter would
        // have been accepted.
        QCOMPARE(controls(form_).keywordBox->text().size(), longLine.size() - 1);
        controls(form_).keywordBox->selectAll();
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("ab"));
        // With two characters left the limit stops at its usual 100 and does not follow the text
        // down to 2. It changes a little after the text, hence the wait.
        QTRY_COMPARE(controls(form_).keywordBox->maxLength(), 100);
        QCOMPARE(controls(form_).keywordBox->text(), QStringLiteral("ab"));
    }

    void failureInAHandlerIsShownAndPassed() {
        MessageBoxAnswerer answerer;
        bool after = false;
        // The exception must not leave this call, or it would end the test here. It turns into a
        // message box, which the answerer closes.
        form_->runGuarded([] { throw std::runtime_error("disk on fire"); });
        // A second call after the failure shows that the window keeps working.
        form_->runGuarded([&after] { after = true; });
        QVERIFY(after);
        // There is one box, and its text is the message of the exception with nothing added.
        QCOMPARE(answerer.texts(), QStringList{"disk on fire"});
        QCOMPARE(answerer.shown().first().title, QStringLiteral("narrowby"));
        QCOMPARE(answerer.shown().first().icon, QMessageBox::Critical);
    }

    // The left button picks lines and takes the focus; the right button only opens the popup
    // menu, so its commands act on what the user had chosen and typing goes on where it was.
    void mouseButtonsOnTheList_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("current");
        // Row 4 becomes both the selection and the current line, and the focus leaves the box.
        QTest::newRow("left click") << Qt::LeftButton << "resultList" << QList<int>{4} << 4;
        // The click lands on row 4 as well, yet row 1 stays selected and current and the box keeps
        // the focus.
        QTest::newRow("right click") << Qt::RightButton << "keywordBox" << QList<int>{1} << 1;
    }
    void mouseButtonsOnTheList() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QString, focus);
        QFETCH(QList<int>, selected);
        QFETCH(int, current);
        clickRow(form_.get(), 1);
        // Choosing the row took the focus to the list. It goes back to the box so that each button
        // starts from the same state.
        controls(form_).keywordBox->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), controls(form_).keywordBox);

        clickRow(form_.get(), 4, Qt::NoModifier, button);
        QCOMPARE(selectedRows(form_.get()), selected);
        QCOMPARE(controls(form_).resultList->currentIndex().row(), current);
        QCOMPARE(controls(form_).statusPanel->text(), status(current + 1, 6, 6));
        // This asks the window for its own focus widget, which it remembers even while something
        // else, such as a menu, is active.
        QCOMPARE(form_->focusWidget()->objectName(), focus);
    }

  private:
    std::unique_ptr<Scratch> scratch_;
    // Declared after the scratch data, so it is also destroyed first should cleanup() not have
    // run.
    std::unique_ptr<MainWindow> form_;
};

// The macro supplies main() and the application object, without which no window could be made.
QTEST_MAIN(SearchCommandsTest)
#include "search_commands_test.moc"
