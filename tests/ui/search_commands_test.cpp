// The search commands as the user gives them: Enter, live filtering, the clear button, F2, F5,
// Ctrl+A and Ctrl+C in the list, and the status line following the user's selection.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <stdexcept>

#include "ui/result_list_view.h"
#include "window_fixture.h"

using namespace window_test;

namespace {

// UTF-8 data: six lines, mixed case, two with Japanese.
const QByteArray kData =
    "apple pie\nBanana split\ncherry APPLE tart\ndate\n\xE4\xBA\xAC\xE9\x83\xBD apple\n"
    "\xE6\x9D\xB1\xE4\xBA\xAC banana\n";
const QStringList kAllRows{"apple pie", "Banana split", "cherry APPLE tart",
                           "date",      "京都 apple",   "東京 banana"};

QString status(int current, int count, int lines) {
    return QStringLiteral(" 検索数 ( %1 / %2 )  全データ数 ( %3 )")
        .arg(current)
        .arg(count)
        .arg(lines);
}

// Types `text` into `widget` as an input method commits it.
void commit(QWidget* widget, const QString& text) {
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

void clickRow(TForm1* form, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
              Qt::MouseButton button = Qt::LeftButton) {
    const QModelIndex index = form->ListBox1->model()->index(row, 0);
    QTest::mouseClick(form->ListBox1->viewport(), button, modifiers,
                      form->ListBox1->visualRect(index).center());
}

QList<int> selectedRows(TForm1* form) {
    QList<int> rows;
    for (const QModelIndex& index : form->ListBox1->selectionModel()->selectedIndexes()) {
        rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

class SearchCommandsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        scratch_ = std::make_unique<Scratch>();
        scratch_->write(QStringLiteral("data.txt"), kData);
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        form_ = scratch_->start({QStringLiteral("data.txt")});
        QVERIFY(showActive(form_.get()));
        form_->Edit1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form_->Edit1);
    }
    void cleanup() {
        form_.reset();
        scratch_.reset();
    }

    void startsWithEveryLine() {
        QCOMPARE(rowTexts(form_.get()), kAllRows);
        QCOMPARE(form_->Panel1->text(), status(1, 6, 6));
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
        QTest::newRow("blanks only list everything") << "   " << false << kAllRows;
        QTest::newRow("nothing found") << "zebra" << true << QStringList();
    }
    void enterRunsTheFilter() {
        QFETCH(QString, typed);
        QFETCH(bool, matchAny);
        QFETCH(QStringList, rows);
        (matchAny ? form_->RadioButton2 : form_->RadioButton1)->setChecked(true);
        QTest::keyClicks(form_->Edit1, typed);
        QCOMPARE(rowTexts(form_.get()), kAllRows);  // typing alone runs nothing

        QTest::keyClick(form_->Edit1, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()), rows);
        QVERIFY(form_->ListBox1->selectionModel()->selectedIndexes().isEmpty());
        if (rows.isEmpty()) {
            QCOMPARE(form_->Panel1->text(),
                     QStringLiteral(" 検索数 (  ◆該当無◆  )  全データ数 ( 6 )"));
        } else {
            QCOMPARE(form_->ListBox1->currentIndex().row(), 0);
            QCOMPARE(form_->Panel1->text(), status(1, static_cast<int>(rows.size()), 6));
            QCOMPARE(form_->ListBox1Hint, rows.first());
        }
        QCOMPARE(form_->Panel1->toolTip(), form_->Panel1->text());
    }

    void keypadEnterRunsTheFilter() {
        QTest::keyClicks(form_->Edit1, QStringLiteral("date"));
        QTest::keyClick(form_->Edit1, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(rowTexts(form_.get()), QStringList{"date"});
    }

    void enterActsOnRelease() {
        QTest::keyClicks(form_->Edit1, QStringLiteral("date"));
        QTest::keyPress(form_->Edit1, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()), kAllRows);
        QTest::keyRelease(form_->Edit1, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()), QStringList{"date"});
    }

    void japaneseKeywordsFromAnInputMethod() {
        commit(form_->Edit1, QStringLiteral("京都"));
        QCOMPARE(form_->Edit1->text(), QStringLiteral("京都"));
        QTest::keyClick(form_->Edit1, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()), QStringList{"京都 apple"});
        QCOMPARE(form_->Keywords.size(), std::size_t{1});
    }

    void fullWidthSpaceSeparatesTerms() {
        form_->RadioButton2->setChecked(true);
        commit(form_->Edit1, QStringLiteral("京都　東京"));
        QTest::keyClick(form_->Edit1, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()), (QStringList{"京都 apple", "東京 banana"}));
        QCOMPARE(form_->Keywords.size(), std::size_t{2});
    }

    void liveFilteringFollowsEveryChange() {
        form_->CheckBox1->setChecked(true);
        QTest::keyClick(form_->Edit1, Qt::Key_T);
        QCOMPARE(rowTexts(form_.get()), (QStringList{"Banana split", "cherry APPLE tart", "date"}));
        QTest::keyClick(form_->Edit1, Qt::Key_A);
        QCOMPARE(rowTexts(form_.get()), QStringList{"cherry APPLE tart"});
        QTest::keyClick(form_->Edit1, Qt::Key_Backspace);
        QCOMPARE(rowTexts(form_.get()).size(), 3);
        commit(form_->Edit1, QStringLiteral(" 東京"));
        QCOMPARE(rowTexts(form_.get()), QStringList());
        form_->RadioButton2->setChecked(true);
        QCOMPARE(rowTexts(form_.get()), QStringList());  // the mode waits for the next run
        QTest::keyClick(form_->Edit1, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()).size(), 4);
    }

    void shiftJisFileIsSearchedInItsCodePage() {
        // ソ is 83 5C: its trail byte is a backslash, which must not match a typed backslash.
        scratch_->write(QStringLiteral("sjis.txt"), "\x83\x5C\x83\x74\x83\x67\r\na\\b\r\n");
        form_ = scratch_->start({QStringLiteral("sjis.txt")});
        QCOMPARE(rowTexts(form_.get()), (QStringList{"ソフト", "a\\b"}));
        QTest::keyClicks(form_->Edit1, QStringLiteral("\\"));
        QTest::keyClick(form_->Edit1, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()), QStringList{"a\\b"});
        form_->Button2->click();
        commit(form_->Edit1, QStringLiteral("ソ"));
        QTest::keyClick(form_->Edit1, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()), QStringList{"ソフト"});
        QCOMPARE(form_->ListBox1Hint, QStringLiteral("ソフト"));
    }

    void liveFilteringOffRunsNothing() {
        QTest::keyClicks(form_->Edit1, QStringLiteral("zebra"));
        QCOMPARE(rowTexts(form_.get()), kAllRows);
        QCOMPARE(form_->Panel1->text(), status(1, 6, 6));
    }

    void enterRebuildsAnUnchangedResult() {
        form_->CheckBox1->setChecked(true);
        QTest::keyClicks(form_->Edit1, QStringLiteral("a"));
        clickRow(form_.get(), 2);
        QCOMPARE(form_->Panel1->text(), status(3, 6, 6));
        form_->Edit1->setFocus();
        QTest::keyClick(form_->Edit1, Qt::Key_Return);
        QCOMPARE(form_->Panel1->text(), status(1, 6, 6));
        QVERIFY(selectedRows(form_.get()).isEmpty());
    }

    void clearButton_data() {
        QTest::addColumn<bool>("liveFilter");
        QTest::addColumn<QString>("typed");
        QTest::newRow("with keywords") << false << "pie";
        QTest::newRow("with keywords, live") << true << "pie";
        QTest::newRow("already empty") << false << "";
    }
    void clearButton() {
        QFETCH(bool, liveFilter);
        QFETCH(QString, typed);
        QTest::keyClicks(form_->Edit1, typed);
        QTest::keyClick(form_->Edit1, Qt::Key_Return);
        form_->CheckBox1->setChecked(liveFilter);
        form_->Button2->click();
        QCOMPARE(form_->Edit1->text(), QString());
        QCOMPARE(rowTexts(form_.get()), kAllRows);
        QCOMPARE(form_->Keywords.size(), std::size_t{0});
        QCOMPARE(form_->Panel1->text(), status(1, 6, 6));
    }

    void f5ClearsFromTheList() {
        QTest::keyClicks(form_->Edit1, QStringLiteral("date"));
        QTest::keyClick(form_->Edit1, Qt::Key_Return);
        form_->ListBox1->setFocus();
        QTest::keyClick(form_->ListBox1, Qt::Key_F5);
        QCOMPARE(form_->Edit1->text(), QString());
        QCOMPARE(rowTexts(form_.get()), kAllRows);
    }

    void f5ActsOncePerRelease() {
        QTest::keyClicks(form_->Edit1, QStringLiteral("date"));
        QKeyEvent repeated(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(form_->Edit1, &repeated);
        QCOMPARE(form_->Edit1->text(), QStringLiteral("date"));
        QTest::keyRelease(form_->Edit1, Qt::Key_F5);
        QCOMPARE(form_->Edit1->text(), QString());
    }

    void f2TogglesTheFocus() {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), form_->ListBox1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCOMPARE(QApplication::focusWidget(), form_->Edit1);
        form_->Button4->setFocus();
        QTest::keyClick(form_->Button4, Qt::Key_F2, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form_->Edit1);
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
        form_->ListBox1->setFocus();
        clickRow(form_.get(), 1);
        QCOMPARE(form_->Panel1->text(), status(2, 6, 6));
        form_->ListBox1Hint = QStringLiteral("unchanged");

        QTest::keyPress(form_->ListBox1, Qt::Key_A, modifiers);
        if (modifiers & Qt::ControlModifier) {
            QCOMPARE(selectedRows(form_.get()), QList<int>{1});  // nothing happens on the press
        }
        QTest::keyRelease(form_->ListBox1, Qt::Key_A, modifiers);
        if (selectsAll) {
            QCOMPARE(selectedRows(form_.get()), (QList<int>{0, 1, 2, 3, 4, 5}));
            QCOMPARE(form_->ListBox1Hint, QStringLiteral("unchanged"));
            QCOMPARE(form_->Panel1->text(), status(2, 6, 6));
        } else {
            QVERIFY(selectedRows(form_.get()) != (QList<int>{0, 1, 2, 3, 4, 5}));
        }
    }

    void ctrlCPerformsTheCopyCommand() {
        form_->ListBox1->setFocus();
        clickRow(form_.get(), 2);
        QApplication::clipboard()->setText(QStringLiteral("before"));
        MessageBoxAnswerer answerer;  // copying may report a failure of its own
        QSignalSpy copies(form_->N2, &QAction::triggered);
        QTest::keyPress(form_->ListBox1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(copies.count(), 0);
        // The list's own copy of the current row must not have run on the press.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QTest::keyRelease(form_->ListBox1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(copies.count(), 1);
        QTest::keyClick(form_->ListBox1, Qt::Key_C);
        QCOMPARE(copies.count(), 1);
    }

    void statusFollowsTheUsersSelection() {
        form_->ListBox1->setFocus();
        clickRow(form_.get(), 2);
        QCOMPARE(form_->Panel1->text(), status(3, 6, 6));
        QCOMPARE(form_->Panel1->toolTip(), status(3, 6, 6));
        QCOMPARE(form_->ListBox1Hint, QStringLiteral("cherry APPLE tart"));

        QTest::keyClick(form_->ListBox1, Qt::Key_Down);
        QCOMPARE(form_->Panel1->text(), status(4, 6, 6));
        QCOMPARE(form_->ListBox1Hint, QStringLiteral("date"));

        // A range reports the line holding the focus, not the count selected.
        clickRow(form_.get(), 5, Qt::ShiftModifier);
        QCOMPARE(selectedRows(form_.get()), (QList<int>{3, 4, 5}));
        QCOMPARE(form_->Panel1->text(), status(6, 6, 6));
        QCOMPARE(form_->ListBox1Hint, QStringLiteral("東京 banana"));

        clickRow(form_.get(), 0, Qt::ControlModifier);
        QCOMPARE(form_->Panel1->text(), status(1, 6, 6));
    }

    // Every selection change the user makes is reported once; those the program makes (a filter
    // run's reset, select all, a reload) are never reported.
    void selectionReports_data() {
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
        auto* view = qobject_cast<narrowby::ui::ResultListView*>(form_->ListBox1);
        QVERIFY(view != nullptr);
        if (action != "enter" && action != "live" && action != "f2") {
            form_->ListBox1->setFocus();
            QTRY_COMPARE(QApplication::focusWidget(), form_->ListBox1);
        }
        QSignalSpy spy(view, &narrowby::ui::ResultListView::userSelectionChanged);
        if (action == "enter") {
            QTest::keyClicks(form_->Edit1, QStringLiteral("a"));
            QTest::keyClick(form_->Edit1, Qt::Key_Return);
        } else if (action == "live") {
            form_->CheckBox1->setChecked(true);
            QTest::keyClick(form_->Edit1, Qt::Key_P);
        } else if (action == "f5") {
            QTest::keyClick(form_->ListBox1, Qt::Key_F5);
        } else if (action == "f2") {
            QTest::keyClick(form_->Edit1, Qt::Key_F2);
            QCOMPARE(QApplication::focusWidget(), form_->ListBox1);
        } else if (action == "ctrl+a") {
            QTest::keyClick(form_->ListBox1, Qt::Key_A, Qt::ControlModifier);
            QCOMPARE(selectedRows(form_.get()).size(), 6);
        } else if (action == "reload") {
            QTest::mouseClick(form_->SpeedButton3, Qt::LeftButton);
            QCOMPARE(form_->Button4->toolTip(), QStringLiteral("data.txt"));
        } else if (action == "click") {
            clickRow(form_.get(), 2);
        } else if (action == "shift-click") {
            clickRow(form_.get(), 3, Qt::ShiftModifier);
            QCOMPARE(selectedRows(form_.get()), (QList<int>{0, 1, 2, 3}));
        } else if (action == "down") {
            QTest::keyClick(form_->ListBox1, Qt::Key_Down);
        } else if (action == "type") {
            QTest::keyClicks(form_->ListBox1, QStringLiteral("d"));
        }
        QCOMPARE(spy.count(), reports);
    }

    void typeToFindReportsTheMove() {
        form_->ListBox1->setFocus();
        QTest::keyClicks(form_->ListBox1, QStringLiteral("d"));
        QCOMPARE(form_->ListBox1->currentIndex().row(), 3);
        QCOMPARE(form_->Panel1->text(), status(4, 6, 6));
        QCOMPARE(form_->ListBox1Hint, QStringLiteral("date"));
    }

    void aCopiedLineMayExceedTheTypingLimit() {
        const QString longLine = QStringLiteral("apple ") + QString(120, QLatin1Char('x'));
        scratch_->write(QStringLiteral("long.txt"), longLine.toUtf8() + "\nother\n");
        form_ = scratch_->start({QStringLiteral("long.txt")});
        QVERIFY(showActive(form_.get()));
        form_->N5->trigger();  // the current line into the keyword box, whole
        QCOMPARE(form_->Edit1->text(), longLine);
        QTest::keyClick(form_->Edit1, Qt::Key_Return);
        QCOMPARE(rowTexts(form_.get()), QStringList{longLine});

        // Typing cannot lengthen it; deleting shortens it, and the limit follows it down.
        form_->Edit1->setFocus();
        form_->Edit1->end(false);
        QTest::keyClick(form_->Edit1, Qt::Key_Y);
        QCOMPARE(form_->Edit1->text(), longLine);
        QTest::keyClick(form_->Edit1, Qt::Key_Backspace);
        QCOMPARE(form_->Edit1->text().size(), longLine.size() - 1);
        QCoreApplication::processEvents();  // the limit follows after the change
        QTest::keyClick(form_->Edit1, Qt::Key_Y);
        QCOMPARE(form_->Edit1->text().size(), longLine.size() - 1);
        form_->Edit1->selectAll();
        QTest::keyClicks(form_->Edit1, QStringLiteral("ab"));
        QTRY_COMPARE(form_->Edit1->maxLength(), 100);
        QCOMPARE(form_->Edit1->text(), QStringLiteral("ab"));
    }

    void failureInAHandlerIsShownAndPassed() {
        MessageBoxAnswerer answerer;
        bool after = false;
        form_->runGuarded([] { throw std::runtime_error("disk on fire"); });
        form_->runGuarded([&after] { after = true; });
        QVERIFY(after);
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
        QTest::newRow("left click") << Qt::LeftButton << "ListBox1" << QList<int>{4} << 4;
        QTest::newRow("right click") << Qt::RightButton << "Edit1" << QList<int>{1} << 1;
    }
    void mouseButtonsOnTheList() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QString, focus);
        QFETCH(QList<int>, selected);
        QFETCH(int, current);
        clickRow(form_.get(), 1);
        form_->Edit1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form_->Edit1);

        clickRow(form_.get(), 4, Qt::NoModifier, button);
        QCOMPARE(selectedRows(form_.get()), selected);
        QCOMPARE(form_->ListBox1->currentIndex().row(), current);
        QCOMPARE(form_->Panel1->text(), status(current + 1, 6, 6));
        QCOMPARE(form_->focusWidget()->objectName(), focus);
    }

  private:
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<TForm1> form_;
};

QTEST_MAIN(SearchCommandsTest)
#include "search_commands_test.moc"
