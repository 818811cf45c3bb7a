// The context window as the user meets it: opened on a result line by Enter, a double click or
// the popup item; following the list; F3 and Shift+F3 through the listed lines; Ctrl+C; Esc;
// its size and place; after a reload and when the file is gone; the line-number gutter, in the
// context window and, on request, in the result list.
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>
#include <cstdlib>
#include <optional>

#include "ui/context_window.h"
#include "ui/line_rows_model.h"
#include "window_fixture.h"

using namespace window_test;
using narrowby::ui::ContextWindow;
using narrowby::ui::LineRowsModel;

namespace {

// Thirty lines "line N"; "hit" on lines 5, 12, 13 and 25 (indices 4, 11, 12, 24); line 20 is
// longer than a row shows.
constexpr int kLines = 30;
const QList<qulonglong> kHitLines{4, 11, 12, 24};
const QByteArray kLongTail(3000, 'x');

QByteArray dataFile(int lines) {
    QByteArray data;
    for (int i = 1; i <= lines; ++i) {
        data += "line " + QByteArray::number(i);
        if (i == 5 || i == 12 || i == 13 || i == 25) {
            data += " hit";
        }
        if (i == 20) {
            data += " " + kLongTail;
        }
        data += "\r\n";
    }
    return data;
}

QString lineText(int index) {
    QString text = QStringLiteral("line %1").arg(index + 1);
    if (kHitLines.contains(static_cast<qulonglong>(index))) {
        text += QStringLiteral(" hit");
    }
    if (index == 19) {
        text += QLatin1Char(' ') + QString::fromLatin1(kLongTail);
    }
    return text;
}

void clickRow(QAbstractItemView* view, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                      view->visualRect(index).center());
}

std::optional<qulonglong> markedLine(const ContextWindow* window) {
    return window->model()->markedLine();
}

int contextCurrentRow(const ContextWindow* window) {
    return window->lineList()->currentIndex().row();
}

QWidget* gutterOf(QAbstractItemView* view) {
    return view->findChild<QWidget*>(QStringLiteral("lineNumberGutter"));
}

}  // namespace

class ContextWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        scratch_ = std::make_unique<Scratch>();
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        scratch_->write(QStringLiteral("data.txt"), dataFile(kLines));
        startOn(QByteArray());
    }
    void cleanup() {
        form_.reset();
        scratch_.reset();
    }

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
        clickRow(form_->resultList, row);
        const QModelIndex index = form_->resultModel()->index(row, 0);
        if (how == QLatin1String("enter")) {
            QTest::keyClick(form_->resultList, Qt::Key_Return);
        } else if (how == QLatin1String("double click")) {
            QTest::mouseDClick(form_->resultList->viewport(), Qt::LeftButton, Qt::NoModifier,
                               form_->resultList->visualRect(index).center());
        } else {
            form_->showContextAction->trigger();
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
        window->resize(400, 200);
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

    void nothingToOpenWithoutAResultLine() {
        runFilter(QStringLiteral("zzz"));
        form_->showContextAction->trigger();
        QTest::keyClick(form_->resultList, Qt::Key_Return);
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
        clickRow(form_->resultList, 2);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(12));
        QTest::keyClick(form_->resultList, Qt::Key_Down);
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
        clickRow(form_->resultList, 3);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(1));
        form_->showContextAction->trigger();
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
        QCOMPARE(form_->resultList->currentIndex().row(), 1);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(11));
        press(Qt::NoModifier);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(12));
        press(Qt::ShiftModifier);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(11));
        QCOMPARE(form_->resultList->currentIndex().row(), 1);
        QVERIFY(form_->statusPanel->text().contains(QStringLiteral("( 2 / 4 )")));
        // From a line picked in the context window: the next listed line after it.
        clickRow(lines, 19);
        press(Qt::NoModifier);
        QCOMPARE(markedLine(window), std::optional<qulonglong>(24));
        QCOMPARE(form_->resultList->currentIndex().row(), 3);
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
        window->resize(420, 260);
        window->move(60, 70);
        const QRect placed = window->geometry();
        QTest::keyClick(window->lineList(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        QTest::keyClick(form_->resultList, Qt::Key_Return);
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
        window->resize(400, 150);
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

    void closesWhenTheFileIsGone() {
        openOn(1);
        ContextWindow* window = form_->contextWindow();
        QVERIFY(QFile::remove(QStringLiteral("data.txt")));
        MessageBoxAnswerer answerer;
        form_->reloadCurrentFile();
        QCOMPARE(answerer.texts(), QStringList{QStringLiteral("再読込できません")});
        QVERIFY(!window->isVisible());
    }

    // The context window's gutter is always there, as wide as its largest number needs; the
    // rows start right of it.
    void contextGutter() {
        openOn(0);
        QAbstractItemView* lines = form_->contextWindow()->lineList();
        QWidget* gutter = gutterOf(lines);
        QVERIFY(gutter != nullptr);
        QVERIFY(gutter->isVisible());
        const int needed = lines->fontMetrics().horizontalAdvance(QStringLiteral("30"));
        QVERIFY(gutter->width() > needed);
        QVERIFY(gutter->width() < 4 * needed);
        QCOMPARE(lines->viewport()->geometry().left(), gutter->geometry().right() + 1);
        for (int row : {0, 4, 29}) {
            QCOMPARE(lines->model()->index(row, 0).data(LineRowsModel::LineNumberRole),
                     QVariant::fromValue<qulonglong>(row + 1));
        }
        QVERIFY(!gutter->grab().isNull());

        // A file with five-digit numbers gets a wider gutter.
        const int narrow = gutter->width();
        scratch_->write(QStringLiteral("data.txt"), dataFile(10000));
        form_->reloadCurrentFile();
        QVERIFY(gutter->width() > narrow);
    }

    // The list's gutter comes and goes with its item and shows the listed lines' numbers; the
    // copied text stays the lines alone.
    void listGutterOnRequest() {
        QWidget* gutter = gutterOf(form_->resultList);
        QVERIFY(gutter == nullptr || !gutter->isVisible());
        const int left = form_->resultList->viewport()->geometry().left();
        form_->lineNumbersAction->trigger();
        QVERIFY(form_->lineNumbersAction->isChecked());
        gutter = gutterOf(form_->resultList);
        QVERIFY(gutter != nullptr && gutter->isVisible());
        QVERIFY(form_->resultList->viewport()->geometry().left() > left);
        QCOMPARE(form_->resultModel()->index(3, 0).data(LineRowsModel::LineNumberRole),
                 QVariant::fromValue<qulonglong>(25));
        clickRow(form_->resultList, 1);
        form_->copySelectedAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), lineText(11) + "\r\n");
        form_->lineNumbersAction->trigger();
        QVERIFY(!gutter->isVisible());
        QCOMPARE(form_->resultList->viewport()->geometry().left(), left);
    }

    void lineNumbersFromTheSettings_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("on") << QByteArray("LINENO=1\n") << true << QStringList();
        QTest::newRow("on, hexadecimal") << QByteArray("LINENO=$1\n") << true << QStringList();
        QTest::newRow("off") << QByteArray("LINENO=0\n") << false << QStringList();
        QTest::newRow("missing") << QByteArray() << false << QStringList();
        QTest::newRow("neither 0 nor 1")
            << QByteArray("LINENO=2\n") << false << QStringList{QStringLiteral("LINENOが不正")};
        QTest::newRow("after the folds' messages")
            << QByteArray("LINENO=on\nFOLDKANA=yes\n") << false
            << QStringList{QStringLiteral("FOLDKANAが不正"), QStringLiteral("LINENOが不正")};
    }
    void lineNumbersFromTheSettings() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, shown);
        QFETCH(QStringList, messages);
        form_.reset();
        scratch_->writeSettings("[NRBY]\n" + settings);
        MessageBoxAnswerer answerer;
        form_ = scratch_->start({QStringLiteral("data.txt")});
        QCOMPARE(answerer.texts(), messages);
        QCOMPARE(form_->lineNumbersAction->isChecked(), shown);
        QCOMPARE(form_->resultList->lineNumbersShown(), shown);
    }

  private:
    void startOn(const QByteArray& settings) {
        form_.reset();
        scratch_->writeSettings("[NRBY]\n" + settings);
        form_ = scratch_->start({QStringLiteral("data.txt")});
        QVERIFY(showActive(form_.get()));
        runFilter(QStringLiteral("hit"));
        QCOMPARE(form_->resultModel()->rowCount(), 4);
    }
    void runFilter(const QString& keywords) {
        form_->keywordBox->setText(keywords);
        QTest::keyClick(form_->keywordBox, Qt::Key_Return);
    }
    void openOn(int row) {
        clickRow(form_->resultList, row);
        const bool first = form_->contextWindow() == nullptr;
        form_->showContextAction->trigger();
        ContextWindow* window = form_->contextWindow();
        QVERIFY(window != nullptr);
        if (first) {
            // Every later change of its rows is checked against the rules of item models.
            new QAbstractItemModelTester(window->model(),
                                         QAbstractItemModelTester::FailureReportingMode::QtTest,
                                         window->model());
        }
        QTRY_VERIFY(window->isVisible());
    }

    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<MainWindow> form_;
};

QTEST_MAIN(ContextWindowTest)
#include "context_window_test.moc"
