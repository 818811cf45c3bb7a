// The context window as the user meets it: opened on a result line by Enter, a double click or
// the popup item; following the list and another file; F3 and Shift+F3 through the listed lines;
// Ctrl+C; Esc; its size and place; staying on top; its tooltips; after a reload and when the
// file is gone.
#include <QClipboard>
#include <QFile>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QtTest>
#include <cstdlib>
#include <optional>

#include "hit_lines_fixture.h"

using namespace window_test;
using narrowby::ui::ContextWindow;
using narrowby::ui::LineRowsModel;

class ContextWindowTest : public HitLinesTest {
    Q_OBJECT

  private slots:
    void init() { startAfresh(); }
    void cleanup() { finish(); }

    void opensOnTheCurrentLine_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("row");
        for (const char* how : {"enter", "double click", "popup item"}) {
            QTest::newRow(how) << QString::fromLatin1(how) << 2;
        }
        QTest::newRow("first listed line") << QStringLiteral("enter") << 0;
        QTest::newRow("last listed line") << QStringLiteral("popup item") << 3;
    }
    void opensOnTheCurrentLine() {
        QFETCH(QString, how);
        QFETCH(int, row);
        clickRow(controls(form_).resultList, row);
        const QModelIndex index = form_->resultModel()->index(row, 0);
        if (how == QLatin1String("enter")) {
            QTest::keyClick(controls(form_).resultList, Qt::Key_Return);
        } else if (how == QLatin1String("double click")) {
            QTest::mouseDClick(controls(form_).resultList->viewport(), Qt::LeftButton,
                               Qt::NoModifier,
                               controls(form_).resultList->visualRect(index).center());
        } else {
            controls(form_).showContextAction->trigger();
        }
        ContextWindow* window = form_->contextWindow();
        QVERIFY(window != nullptr);
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("前後の行 - data.txt"));
        QCOMPARE(window->model()->rowCount(), kLines);
        const qulonglong line = kHitLines[row];
        QCOMPARE(markedLine(window), std::optional<qulonglong>(line));
        QCOMPARE(contextCurrentRow(window), static_cast<int>(line));
        QCOMPARE(window->lineList()->selectionModel()->selectedRows().size(), 1);
        // The marked line stands in the middle of the rows shown, as far as the file allows.
        resizeShown(window, QSize(400, 200));
        window->showLine(line);
        const QRect shown = window->lineList()->visualRect(window->model()->index(int(line), 0));
        const int middle = window->lineList()->viewport()->height() / 2;
        const QScrollBar* bar = window->lineList()->verticalScrollBar();
        if (bar->value() > bar->minimum() && bar->value() < bar->maximum()) {
            QVERIFY2(std::abs(shown.center().y() - middle) <= shown.height(),
                     qPrintable(QStringLiteral("%1 vs %2").arg(shown.center().y()).arg(middle)));
        }
        QVERIFY(window->lineList()->viewport()->rect().contains(shown.center()));
        QVERIFY(window->model()->index(int(line), 0).data(Qt::BackgroundRole).isValid());
        QVERIFY(!window->model()->index(int(line) + 1, 0).data(Qt::BackgroundRole).isValid());
    }

    // On first opening, the line stands in the middle of the rows the window shows.
    void opensWithTheLineInTheMiddle() {
        QByteArray big;
        for (int i = 1; i <= 1000; ++i) {
            big += "row " + QByteArray::number(i) + (i == 600 ? " hit\n" : "\n");
        }
        scratch_->write(QStringLiteral("big.txt"), big);
        form_->openDroppedFile(QStringLiteral("big.txt"));
        runFilter(QStringLiteral("hit"));
        QTest::keyClick(controls(form_).resultList, Qt::Key_Return);
        ContextWindow* window = form_->contextWindow();
        QVERIFY(window != nullptr);
        QTRY_VERIFY(window->isVisible());
        QAbstractItemView* lines = window->lineList();
        const QRect shown = lines->visualRect(window->model()->index(599, 0));
        const int middle = lines->viewport()->height() / 2;
        QVERIFY2(std::abs(shown.center().y() - middle) <= shown.height(),
                 qPrintable(QStringLiteral("%1 vs %2").arg(shown.center().y()).arg(middle)));
    }

    void nothingToOpenWithoutAResultLine() {
        runFilter(QStringLiteral("zzz"));
        controls(form_).showContextAction->trigger();
        QTest::keyClick(controls(form_).resultList, Qt::Key_Return);
        QCOMPARE(form_->contextWindow(), nullptr);
    }

    // The terms are marked in the context window's rows as in the list's.
    void termsMarkedAsInTheList() {
        openOn(1);
        const QVariant inList =
            form_->resultModel()->index(1, 0).data(LineRowsModel::MarkedTextRole);
        const QVariant inContext =
            form_->contextWindow()->model()->index(11, 0).data(LineRowsModel::MarkedTextRole);
        const auto listed = inList.value<narrowby::ui::MarkedText>();
        const auto context = inContext.value<narrowby::ui::MarkedText>();
        QCOMPARE(context.text, listed.text);
        QCOMPARE(context.spans.size(), std::size_t(1));
        QVERIFY(context.spans == listed.spans);
    }

    void followsTheList() {
        openOn(0);
        ContextWindow* window = form_->contextWindow();
        clickRow(controls(form_).resultList, 2);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(12));
        QTest::keyClick(controls(form_).resultList, Qt::Key_Down);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(24));
        QCOMPARE(contextCurrentRow(window), 24);
        // A new search (lines 2, 12, 20, 21, ...): its first line.
        runFilter(QStringLiteral("line 2"));
        QCOMPARE(markedLine(window), std::optional<qulonglong>(1));
        // Its terms are marked now: "line" and "2" in "line 2", where "hit" marked nothing.
        const auto marked = window->model()
                                ->index(1, 0)
                                .data(LineRowsModel::MarkedTextRole)
                                .value<narrowby::ui::MarkedText>();
        QCOMPARE(marked.spans.size(), std::size_t(2));
        // Closed, it follows nothing; opened again, it shows the current line.
        window->close();
        clickRow(controls(form_).resultList, 3);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(1));
        controls(form_).showContextAction->trigger();
        QCOMPARE(markedLine(window), std::optional<qulonglong>(20));
    }

    void f3GoesThroughTheListedLines() {
        openOn(0);
        ContextWindow* window = form_->contextWindow();
        QAbstractItemView* lines = window->lineList();
        const auto press = [lines](Qt::KeyboardModifiers modifiers) {
            QTest::keyClick(lines, Qt::Key_F3, modifiers);
        };
        press(Qt::NoModifier);
        QCOMPARE(controls(form_).resultList->currentIndex().row(), 1);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(11));
        press(Qt::NoModifier);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(12));
        press(Qt::ShiftModifier);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(11));
        QCOMPARE(controls(form_).resultList->currentIndex().row(), 1);
        QVERIFY(controls(form_).statusPanel->text().contains(QStringLiteral("( 2 / 4 )")));
        // From a line picked in the context window: the next listed line after it.
        clickRow(lines, 19);
        press(Qt::NoModifier);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(24));
        QCOMPARE(controls(form_).resultList->currentIndex().row(), 3);
        // Past the last and before the first listed line it stays.
        press(Qt::NoModifier);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(24));
        clickRow(lines, 2);
        press(Qt::ShiftModifier);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(24));
        QCOMPARE(contextCurrentRow(window), 2);
    }

    // Whole lines, never a row's shortened text, in file order, each ended by CR LF.
    void ctrlCCopiesTheSelectedLines() {
        openOn(2);
        QAbstractItemView* lines = form_->contextWindow()->lineList();
        QVERIFY(lines->model()->index(19, 0).data().toString().endsWith(QChar(0x2026)));
        clickRow(lines, 20);
        clickRow(lines, 18, Qt::ShiftModifier);
        QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
        QTest::keyClick(lines, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 lineText(18) + "\r\n" + lineText(19) + "\r\n" + lineText(20) + "\r\n");
        clickRow(lines, 4);
        QTest::keyClick(lines, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), lineText(4) + "\r\n");
    }

    void escClosesAndTheWindowKeepsItsSizeAndPlace() {
        openOn(0);
        ContextWindow* window = form_->contextWindow();
        resizeShown(window, QSize(420, 260));
        window->move(60, 70);
        const QRect placed = window->geometry();
        QTest::keyClick(window->lineList(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        QTest::keyClick(controls(form_).resultList, Qt::Key_Return);
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(form_->contextWindow(), window);
        QCOMPARE(window->geometry(), placed);
    }

    void staysOnTopWithTheMainWindow_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("onTop");
        QTest::newRow("normal window") << QByteArray() << false;
        QTest::newRow("main window on top") << QByteArray("FORMSTYLE=1\n") << true;
    }
    void staysOnTopWithTheMainWindow() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, onTop);
        startOn(settings);
        openOn(0);
        QCOMPARE(form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        QCOMPARE(form_->contextWindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    }

    // A reload keeps the context window's rows by number, wherever the list goes.
    void reloadKeepsThePlaceByLineNumber() {
        openOn(1);
        ContextWindow* window = form_->contextWindow();
        resizeShown(window, QSize(400, 150));
        QScrollBar* bar = window->lineList()->verticalScrollBar();
        bar->setValue(8);
        const int top = bar->value();
        QVERIFY(top > 0);
        scratch_->write(QStringLiteral("data.txt"), dataFile(kLines + 10));
        form_->reloadCurrentFile();
        QCOMPARE(window->model()->rowCount(), kLines + 10);
        QCOMPARE(bar->value(), top);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(11));
        QCOMPARE(contextCurrentRow(window), 11);
        QCOMPARE(window->model()->index(kLines + 9, 0).data().toString(),
                 QStringLiteral("line 40"));
        // A shorter file: the place is kept as far as the lines reach.
        scratch_->write(QStringLiteral("data.txt"), dataFile(6));
        form_->reloadCurrentFile();
        QCOMPARE(window->model()->rowCount(), 6);
        QCOMPARE(contextCurrentRow(window), 5);
        QVERIFY(window->isVisible());
    }

    // Another file: the title names it and the window follows the list to its first line.
    void anotherFileIsFollowed() {
        openOn(3);
        scratch_->write(QStringLiteral("other.txt"), "a\nb hit\nc\n");
        form_->openDroppedFile(QStringLiteral("other.txt"));
        ContextWindow* window = form_->contextWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("前後の行 - other.txt"));
        QCOMPARE(window->model()->rowCount(), 3);
        // An open empties the keyword box first: the list holds every line of the new file, and
        // the window follows its current line, the first.
        QCOMPARE(markedLine(window), std::optional<qulonglong>(0));
    }

    // A row's tooltip is its line with the terms marked, cut as the list's tooltip is.
    void tooltipShowsTheLineBounded() {
        openOn(1);
        QAbstractItemView* lines = form_->contextWindow()->lineList();
        for (const int row : {11, 19}) {
            const QString tip = lines->model()->index(row, 0).data(Qt::ToolTipRole).toString();
            QVERIFY(tip.contains(QStringLiteral("line %1").arg(row + 1)));
            QCOMPARE(tip.contains(QStringLiteral("hit</span>")), row == 11);
        }
        const QString longTip = lines->model()->index(19, 0).data(Qt::ToolTipRole).toString();
        QVERIFY(longTip.contains(QString(1000, QLatin1Char('x'))));
        QVERIFY(longTip.contains(QChar(0x2026)));
        QVERIFY(longTip.size() < kLongTail.size());
    }

    void closesWhenTheFileIsGone() {
        openOn(1);
        ContextWindow* window = form_->contextWindow();
        QVERIFY(QFile::remove(QStringLiteral("data.txt")));
        MessageBoxAnswerer answerer;
        form_->reloadCurrentFile();
        QCOMPARE(answerer.texts(), QStringList{QStringLiteral("再読込できません")});
        QVERIFY(!window->isVisible());
    }
};

QTEST_MAIN(ContextWindowTest)
#include "context_window_test.moc"
