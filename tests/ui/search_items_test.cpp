// The list's popup items that change what a search lists: excluded terms (from the settings or
// switched in the menu), their place after the fold items, and the highlight that leaves excluded
// terms unpainted; the count of every matching line in the status panel's tool tip when the limit
// cuts the list, and the show-all item that lifts the limit for one search; the recent searches
// (recorded by Enter, the filter button and a live text that stands, stepped through with Up and
// Down, offered in a drop-down, cleared by their item, kept in the state folder unless HISTORY=0).
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "ui/keyword_history.h"
#include "ui/result_list_model.h"
#include "window_fixture.h"

using namespace window_test;

namespace {

const QByteArray kLog = "error disk full\nerror timeout\nwarning disk\ninfo -1\n";

QStringList search(MainWindow* form, const QString& keywords) {
    controls(form).keywordBox->setText(keywords);
    form->filterByKeywords();
    return rowTexts(form);
}

}  // namespace

class SearchItemsTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        scratch_ = std::make_unique<Scratch>();
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        scratch_->write(QStringLiteral("log.txt"), kLog);
        QVERIFY(QDir().mkpath(scratch_->path(QStringLiteral("state/narrowby"))));
    }
    void cleanup() { scratch_.reset(); }

    void exclusionItem_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("switched");  // the item triggered once
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("off: -1 is text")
            << QByteArray() << false << "-1" << false << QStringList{"info -1"} << QStringList();
        QTest::newRow("on from the settings")
            << QByteArray("EXCLUDE=1\n") << false << "error -disk" << true
            << QStringList{"error timeout"} << QStringList();
        QTest::newRow("switched on") << QByteArray() << true << "-disk" << true
                                     << QStringList{"error timeout", "info -1"} << QStringList();
        QTest::newRow("switched off") << QByteArray("EXCLUDE=1\n") << true << "-1" << false
                                      << QStringList{"info -1"} << QStringList();
        QTest::newRow("bad setting") << QByteArray("EXCLUDE=2\n") << false << "-1" << false
                                     << QStringList{"info -1"} << QStringList{"EXCLUDEが不正"};
    }
    void exclusionItem() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, switched);
        QFETCH(QString, keywords);
        QFETCH(bool, on);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, messages);
        scratch_->writeSettings("[NRBY]\n" + settings);
        MessageBoxAnswerer answerer;
        auto form = scratch_->start({QStringLiteral("log.txt")});
        controls(form).keywordBox->setText(keywords);
        if (switched) {
            controls(form).excludeAction->trigger();  // runs the filter again
        } else {
            form->filterByKeywords();
        }
        QCOMPARE(rowTexts(form.get()), rows);
        QCOMPARE(controls(form).excludeAction->isChecked(), on);
        QCOMPARE(form->searchSession().options().exclusions, on);
        QCOMPARE(answerer.texts(), messages);
    }

    // The item is checkable and follows the fold items; excluded terms are not marked.
    void exclusionItemPlaceAndMarks() {
        MessageBoxAnswerer answerer;
        auto form = scratch_->start({QStringLiteral("log.txt")});
        const QList<QAction*> items = controls(form).resultMenu->actions();
        QVERIFY(controls(form).excludeAction->isCheckable());
        QCOMPARE(controls(form).excludeAction->text(), QStringLiteral("除外語（-語）を使う"));
        QCOMPARE(items.indexOf(controls(form).excludeAction),
                 items.indexOf(controls(form).foldKanaAction) + 1);
        controls(form).excludeAction->trigger();
        QCOMPARE(search(form.get(), QStringLiteral("error -disk")), QStringList{"error timeout"});
        QCOMPARE(form->searchSession().terms(), std::vector<std::string>{"error"});
    }

    // With the limit cutting the list, the tool tip gets the count below the status line once the
    // count (always off the window's thread) has ended; the status line itself is unchanged.
    void countsInTheToolTip_data() {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<bool>("anyTerm");
        QTest::addColumn<QString>("note");  // empty: the limit does not cut the list
        QTest::newRow("one term") << "error" << false
                                  << QStringLiteral("該当 60 行（表示 5 行）／ error 60");
        QTest::newRow("OR of two")
            << "error timeout" << true
            << QStringLiteral("該当 84 行（表示 5 行）／ error 60・timeout 30");
        QTest::newRow("exclusions alone")
            << "-error" << false << QStringLiteral("該当 40 行（表示 5 行）");
        QTest::newRow("not cut") << "zebra" << false << QString();
    }
    void countsInTheToolTip() {
        QFETCH(QString, keywords);
        QFETCH(bool, anyTerm);
        QFETCH(QString, note);
        scratch_->write(QStringLiteral("many.txt"), manyLines());
        scratch_->writeSettings("[NRBY]\nMAXVIEW=5\nEXCLUDE=1\n");
        MessageBoxAnswerer answerer;
        auto form = scratch_->start({QStringLiteral("many.txt")});
        controls(form).anyTermRadio->setChecked(anyTerm);
        search(form.get(), keywords);
        const QString status = controls(form).statusPanel->text();
        if (note.isEmpty()) {
            QCOMPARE(controls(form).statusPanel->toolTip(), statusTipHead(form.get()));
            QVERIFY(!form->searchSession().counts().has_value());
            return;
        }
        QVERIFY(status.endsWith(QStringLiteral(" ■検索限界（最大5）■")));
        QTRY_COMPARE(controls(form).statusPanel->toolTip(),
                     statusTipHead(form.get()) + QLatin1Char('\n') + note);
        QCOMPARE(controls(form).statusPanel->text(), status);
    }

    // A newer search drops the count of the one before: its tool tip never shows an old count.
    void aNewerSearchDropsTheCount() {
        scratch_->write(QStringLiteral("many.txt"), manyLines());
        scratch_->writeSettings("[NRBY]\nMAXVIEW=5\n");
        MessageBoxAnswerer answerer;
        auto form = scratch_->start({QStringLiteral("many.txt")});
        search(form.get(), QStringLiteral("error"));
        search(form.get(), QStringLiteral("zebra"));
        QTest::qWait(200);
        QCOMPARE(controls(form).statusPanel->toolTip(), statusTipHead(form.get()));
    }

    // The show-all item lists every matching line of the current search, once.
    void showAllLiftsTheLimitOnce() {
        scratch_->write(QStringLiteral("many.txt"), manyLines());
        scratch_->writeSettings("[NRBY]\nMAXVIEW=5\n");
        MessageBoxAnswerer answerer;
        auto form = scratch_->start({QStringLiteral("many.txt")});
        const QList<QAction*> items = controls(form).resultMenu->actions();
        QCOMPARE(items.indexOf(controls(form).showAllAction),
                 items.indexOf(controls(form).excludeAction) + 1);
        QCOMPARE(controls(form).showAllAction->text(), QStringLiteral("すべて表示"));
        QCOMPARE(search(form.get(), QStringLiteral("error")).size(), 5);
        controls(form).showAllAction->trigger();
        QCOMPARE(rowTexts(form.get()).size(), 60);
        QCOMPARE(controls(form).statusPanel->text(),
                 QStringLiteral(" 検索数 ( 1 / 60 )  全データ数 ( 100 )"));
        QCOMPARE(controls(form).statusPanel->toolTip(), statusTipHead(form.get()));
        QCOMPARE(search(form.get(), QStringLiteral("error")).size(), 5);
    }

    // Chosen with the keyboard, the item keeps its lines: the Enter that chose it went to the
    // menu, and its release, arriving where the focus is, runs nothing there.
    void showAllChosenWithTheKeyboardStays_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("keyword box") << "keywordBox";
        QTest::newRow("result list") << "resultList";
    }
    void showAllChosenWithTheKeyboardStays() {
        QFETCH(QString, focus);
        scratch_->write(QStringLiteral("many.txt"), manyLines());
        scratch_->writeSettings("[NRBY]\nMAXVIEW=5\n");
        auto form = scratch_->start({QStringLiteral("many.txt")});
        QVERIFY(showActive(form.get()));
        const Controls c = controls(form);
        QCOMPARE(search(form.get(), QStringLiteral("error")).size(), 5);
        auto* focused = form->findChild<QWidget*>(focus);
        focused->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), focused);
        c.resultMenu->popup(c.resultList->mapToGlobal(QPoint(5, 5)));
        QTRY_VERIFY(c.resultMenu->isVisible());
        c.resultMenu->setActiveAction(c.showAllAction);
        QTest::keyPress(c.resultMenu, Qt::Key_Return);
        QTRY_VERIFY(!c.resultMenu->isVisible());
        QCOMPARE(rowTexts(form.get()).size(), 60);
        QTest::keyRelease(focused, Qt::Key_Return);
        QCOMPARE(rowTexts(form.get()).size(), 60);
        QVERIFY(form->contextWindow() == nullptr);
    }

    // F4 or Alt+Down opens the drop-down with every recent search, also in an empty box.
    void keysOpenTheDropDown_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("F4") << int(Qt::Key_F4) << Qt::KeyboardModifiers();
        QTest::newRow("Alt+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier);
    }
    void keysOpenTheDropDown() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        scratch_->write(QStringLiteral("state/narrowby/history"), "warn\nerror disk\n");
        auto form = scratch_->start({QStringLiteral("log.txt")});
        QVERIFY(showActive(form.get()));
        const Controls c = controls(form);
        c.keywordBox->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), c.keywordBox);
        QCompleter* completer = c.keywordBox->completer();
        QVERIFY(!completer->popup()->isVisible());
        QTest::keyClick(c.keywordBox, Qt::Key(key), modifiers);
        QTRY_VERIFY(completer->popup()->isVisible());
        QCOMPARE(completer->completionCount(), 2);
        QCOMPARE(c.keywordBox->text(), QString());
    }

    // The drop-down of recent searches hands Enter on to the box: it searches as in the box.
    void enterWhileTheDropDownShowsSearches() {
        scratch_->write(QStringLiteral("state/narrowby/history"), "error disk\n");
        auto form = scratch_->start({QStringLiteral("log.txt")});
        QVERIFY(showActive(form.get()));
        const Controls c = controls(form);
        c.keywordBox->setFocus();
        QTest::keyClicks(c.keywordBox, QStringLiteral("err"));
        QWidget* dropDown = c.keywordBox->completer()->popup();
        QTRY_VERIFY(dropDown->isVisible());
        QTest::keyPress(dropDown, Qt::Key_Return);
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(rowTexts(form.get()), (QStringList{"error disk full", "error timeout"}));
    }

    // Each road that searches records the text once, newest first, in the state folder's file.
    void historyRecordsSearches() {
        MessageBoxAnswerer answerer;
        auto form = scratch_->start({QStringLiteral("log.txt")});
        QVERIFY(showActive(form.get()));
        controls(form).keywordBox->setFocus();
        QTest::keyClicks(controls(form).keywordBox, QStringLiteral("error"));
        QTest::keyClick(controls(form).keywordBox, Qt::Key_Return);
        controls(form).keywordBox->setText(QStringLiteral("disk"));
        controls(form).filterButton->click();
        controls(form).keywordBox->setText(QStringLiteral("error"));
        QTest::keyClick(controls(form).keywordBox, Qt::Key_Return);
        controls(form).liveFilterCheck->setChecked(true);
        QTest::keyClicks(controls(form).keywordBox, QStringLiteral(" -1"));
        const QStringList expected{"error -1", "error", "disk"};
        QTRY_COMPARE(controls(form).keywordHistory->texts(), expected);
        QCOMPARE(historyFile(), QByteArray("error -1\nerror\ndisk\n"));
        // A new window reads them back.
        form.reset();
        auto again = scratch_->start({QStringLiteral("log.txt")});
        QCOMPARE(controls(again).keywordHistory->texts(), expected);
        QCOMPARE(answerer.texts(), QStringList());
    }

    // Up steps to older texts, Down back to newer ones and then to what was typed.
    void upAndDownStepAsAShellDoes() {
        scratch_->write(QStringLiteral("state/narrowby/history"), "c\nb\na\n");
        auto form = scratch_->start({QStringLiteral("log.txt")});
        QVERIFY(showActive(form.get()));
        controls(form).keywordBox->setFocus();
        QTest::keyClicks(controls(form).keywordBox, QStringLiteral("x"));
        QStringList seen;
        for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Down,
                                  Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}) {
            QTest::keyClick(controls(form).keywordBox, key);
            seen << controls(form).keywordBox->text();
        }
        QCOMPARE(seen, (QStringList{"c", "b", "a", "a", "b", "c", "x", "x"}));
    }

    // The drop-down offers the texts that start with what is typed, in any case.
    void dropDownOffersByPrefix() {
        scratch_->write(QStringLiteral("state/narrowby/history"), "error disk\nwarn\nError x\n");
        auto form = scratch_->start({QStringLiteral("log.txt")});
        QVERIFY(showActive(form.get()));
        controls(form).keywordBox->setFocus();
        QTest::keyClicks(controls(form).keywordBox, QStringLiteral("err"));
        QCompleter* completer = controls(form).keywordBox->completer();
        QCOMPARE(completer, controls(form).keywordHistory->completer());
        QStringList offered;
        for (int row = 0; completer->setCurrentRow(row); ++row) {
            offered << completer->currentCompletion();
        }
        QCOMPARE(offered, (QStringList{"error disk", "Error x"}));
        QTRY_VERIFY(completer->popup()->isVisible());
    }

    // The clear item empties the list and its file; HISTORY=0 records and reads nothing.
    void clearingAndTurningOff_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("kept") << QByteArray() << false << QStringList{"new", "old"}
                              << QByteArray("new\nold\n");
        QTest::newRow("cleared") << QByteArray() << true << QStringList() << QByteArray();
        QTest::newRow("off") << QByteArray("HISTORY=0\n") << false << QStringList()
                             << QByteArray("old\n");
    }
    void clearingAndTurningOff() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, clear);
        QFETCH(QStringList, texts);
        QFETCH(QByteArray, file);
        scratch_->writeSettings("[NRBY]\n" + settings);
        scratch_->write(QStringLiteral("state/narrowby/history"), "old\n");
        auto form = scratch_->start({QStringLiteral("log.txt")});
        controls(form).keywordBox->setText(QStringLiteral("new"));
        controls(form).filterButton->click();
        if (clear) {
            controls(form).clearHistoryAction->trigger();
        }
        QCOMPARE(controls(form).keywordHistory->texts(), texts);
        QCOMPARE(historyFile(), file);
        const QList<QAction*> items = controls(form).resultMenu->actions();
        QCOMPARE(items.indexOf(controls(form).clearHistoryAction),
                 items.indexOf(controls(form).showAllAction) + 1);
        QCOMPARE(controls(form).clearHistoryAction->text(), QStringLiteral("検索履歴を消去"));
    }

    // A bad line of the file is passed over without a message, the good ones kept, and the next
    // search writes the file without it.
    void corruptLinesAreIgnored() {
        scratch_->write(QStringLiteral("state/narrowby/history"), "a\n\xFF\n");
        MessageBoxAnswerer answerer;
        auto form = scratch_->start({QStringLiteral("log.txt")});
        QCOMPARE(controls(form).keywordHistory->texts(), QStringList{QStringLiteral("a")});
        controls(form).keywordBox->setText(QStringLiteral("b"));
        controls(form).filterButton->click();
        QCOMPARE(historyFile(), QByteArray("b\na\n"));
        QCOMPARE(answerer.texts(), QStringList());
    }

  private:
    QByteArray historyFile() const {
        QFile file(scratch_->path(QStringLiteral("state/narrowby/history")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // 100 lines: "error" in lines 0-59; "timeout" from line 50 on in each line whose number ends
    // in 0, 2, 4, 6, 8 or 9 (30 lines, 6 of them with "error").
    static QByteArray manyLines() {
        QByteArray content;
        for (int i = 0; i < 100; ++i) {
            content += i < 60 ? "error " : "fine ";
            content += QByteArray::number(i);
            if (i >= 50 && (i % 2 == 0 || i % 10 == 9)) {
                content += " timeout";
            }
            content += "\n";
        }
        return content;
    }

    std::unique_ptr<Scratch> scratch_;
};

QTEST_MAIN(SearchItemsTest)
#include "search_items_test.moc"
