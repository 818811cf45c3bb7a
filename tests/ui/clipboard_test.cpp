// The result list's popup commands as the user meets them: what the clipboard holds after
// copying selected or all lines, the two messages, and one line copied into the keyword box.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QtTest>

#include "window_fixture.h"

using namespace window_test;

namespace {

// Shift-JIS: ア = 83 41 and ソ = 83 5C hold trail bytes that read as "A" and "\" on their own.
// The last line is longer than a list row shows; the clipboard takes it whole.
const QByteArray kLongSjis = QByteArray("\x83\x5C").repeated(1300);
// Each literal line ends in CR LF, the last one too, and the empty third line is a bare pair. The
// file therefore has five lines: the final CR LF does not start a sixth.
const QByteArray kSjisData = "abc\r\n\x83\x41\x83\x5C\r\n\r\nx|y\r\n" + kLongSjis + "\r\n";
const QString kLongText = QString(1300, QChar(0x30BD));  // ソ
const QStringList kSjisLines{"abc", "アソ", "", "x|y", kLongText};

// Builds the expected clipboard text. CR LF follows the last line as well, so "abc" and "" give
// "abc\r\n\r\n", and an empty line still leaves its mark.
QString crlfJoined(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

// The row counts within the list as currently filtered. visualRect() answers in viewport
// coordinates, so the click is sent to the viewport and not to the list itself.
void clickRow(MainWindow* form, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QModelIndex index = controls(form).resultList->model()->index(row, 0);
    QTest::mouseClick(controls(form).resultList->viewport(), Qt::LeftButton, modifiers,
                      controls(form).resultList->visualRect(index).center());
}

// Replaces the whole keyword text, then presses Return to run the filter. Empty keywords bring
// back every line.
void runFilter(MainWindow* form, const QString& keywords) {
    controls(form).keywordBox->setText(keywords);
    QTest::keyClick(controls(form).keywordBox, Qt::Key_Return);
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function and each of its data rows, so every
// case starts with a new window on sjis.txt and a known clipboard text.
class ClipboardTest : public QObject {
    Q_OBJECT

  private slots:
    // The file has to be written before the window starts, because it is passed as a start
    // argument. The clipboard text set last lets nothingToCopy() tell an untouched clipboard from
    // an emptied one.
    void init() {
        scratch_ = std::make_unique<Scratch>();
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        scratch_->write(QStringLiteral("sjis.txt"), kSjisData);
        form_ = scratch_->start({QStringLiteral("sjis.txt")});
        QVERIFY(showActive(form_.get()));
        QGuiApplication::clipboard()->setText(QStringLiteral("held before"));
    }
    // The window goes first, while the scratch object it was started from still exists.
    void cleanup() {
        form_.reset();
        scratch_.reset();
    }

    void copyAllGivesEveryLineEndedByCrLf() {
        QCOMPARE(controls(form_).resultList->model()->rowCount(), 5);
        controls(form_).copyAllAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), crlfJoined(kSjisLines));
    }

    // Both columns hold zero-based rows. Clicks on 3, 0, 4, 2 must copy rows 0, 2, 3, 4: the order
    // of the list counts, not the order of picking.
    void copySelectedInListOrder_data() {
        QTest::addColumn<QList<int>>("ctrlClicks");  // the first click is a plain one
        QTest::addColumn<QList<int>>("copied");
        QTest::newRow("one line, ended too") << QList<int>{1} << QList<int>{1};
        QTest::newRow("picked bottom up") << QList<int>{4, 1} << QList<int>{1, 4};
        QTest::newRow("picked out of order") << QList<int>{3, 0, 4, 2} << QList<int>{0, 2, 3, 4};
        QTest::newRow("an empty line") << QList<int>{2, 0} << QList<int>{0, 2};
    }
    void copySelectedInListOrder() {
        QFETCH(QList<int>, ctrlClicks);
        QFETCH(QList<int>, copied);
        for (qsizetype i = 0; i < ctrlClicks.size(); ++i) {
            // The plain click starts a new selection, and the Ctrl clicks add to it. A Ctrl click
            // on a selected row would take it out again, so a data row names each list row once.
            clickRow(form_.get(), ctrlClicks[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
        }
        controls(form_).copySelectedAction->trigger();
        QStringList lines;
        for (const int row : copied) {
            lines << kSjisLines[row];
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), crlfJoined(lines));
    }

    // Each line as "N: text", N its line number in the file, in list order.
    void copyWithLineNumbers_data() {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QList<int>>("ctrlClicks");  // the first click is a plain one
        QTest::addColumn<QString>("copied");
        QTest::newRow("picked bottom up, an empty line")
            << QString() << QList<int>{3, 1, 2} << QStringLiteral("2: アソ\r\n3: \r\n4: x|y\r\n");
        QTest::newRow("a filtered line keeps its own number")
            << QStringLiteral("x|") << QList<int>{0} << QStringLiteral("4: x|y\r\n");
        QTest::newRow("a long line whole")
            << QString() << QList<int>{4} << QStringLiteral("5: ") + kLongText + "\r\n";
    }
    void copyWithLineNumbers() {
        QFETCH(QString, keywords);
        QFETCH(QList<int>, ctrlClicks);
        QFETCH(QString, copied);
        // The filter runs before the clicks because it changes what the list holds; ctrlClicks are
        // rows of the filtered list.
        runFilter(form_.get(), keywords);
        for (qsizetype i = 0; i < ctrlClicks.size(); ++i) {
            clickRow(form_.get(), ctrlClicks[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
        }
        controls(form_).copyNumberedAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    // The click first leaves a single row selected. Had Ctrl+A no effect, the clipboard would hold
    // just "x|y" and its CR LF.
    void selectAllThenCtrlCCopiesEverything() {
        clickRow(form_.get(), 3);
        QTest::keyClick(controls(form_).resultList, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(controls(form_).resultList, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), crlfJoined(kSjisLines));
    }

    // In the cases with empty keywords the list is full and its first line is current, yet nothing
    // is selected: these commands go by the selection. The plain literals fit the QString columns
    // because Qt Test stores them as QString.
    void nothingToCopy_data() {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("message");
        QTest::newRow("first result current, none selected") << ""
                                                             << "copySelectedAction"
                                                             << "選択行が無い";
        QTest::newRow("selected lines, empty list") << "zzz"
                                                    << "copySelectedAction"
                                                    << "選択行が無い";
        QTest::newRow("all results, empty list") << "zzz"
                                                 << "copyAllAction"
                                                 << "コピーする行が無い";
        QTest::newRow("with numbers, none selected") << ""
                                                     << "copyNumberedAction"
                                                     << "選択行が無い";
    }
    void nothingToCopy() {
        QFETCH(QString, keywords);
        QFETCH(QString, item);
        QFETCH(QString, message);
        runFilter(form_.get(), keywords);
        // Has to be in place before the trigger, which brings up the message.
        MessageBoxAnswerer answerer;
        // The data row gives the action's object name, by which it is looked up among the window's
        // children.
        form_->findChild<QAction*>(item)->trigger();
        // Requires exactly one message. A mismatch leaves the function here, so first() below
        // never meets an empty list.
        QCOMPARE(answerer.texts(), QStringList{message});
        const ShownMessage& shown = answerer.shown().first();
        QCOMPARE(shown.icon, QMessageBox::Critical);
        QCOMPARE(shown.title, QString());
        QCOMPARE(shown.buttons, 1);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("held before"));
    }

    void currentLineToKeywordBoxWithEmptyListDoesNothing() {
        runFilter(form_.get(), QStringLiteral("zzz"));
        MessageBoxAnswerer answerer;
        // Set up after runFilter(), whose own setText() would otherwise be counted as a change.
        QSignalSpy changes(controls(form_).keywordBox, &QLineEdit::textChanged);
        controls(form_).copyToKeywordsAction->trigger();
        QCOMPARE(changes.count(), 0);
        QCOMPARE(controls(form_).keywordBox->text(), QStringLiteral("zzz"));
        QCOMPARE(answerer.texts(), QStringList());
    }

    // A line past the keyword box's typing limit goes in whole and, with live filtering on,
    // filters at once.
    void currentLineToKeywordBoxWhole() {
        // 150 characters: "dup " and 146 times "x".
        const QByteArray longLine = "dup " + QByteArray(146, 'x');
        scratch_->write(QStringLiteral("dup.txt"), "a dup\ndup\n" + longLine + "\n");
        // The new window is started before the assignment destroys the one from init().
        form_ = scratch_->start({QStringLiteral("dup.txt")});
        QVERIFY(showActive(form_.get()));
        // Switched on before the typing, so that the keys alone filter the list and no Return is
        // needed. All three lines contain "dup".
        controls(form_).liveFilterCheck->setChecked(true);
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("dup"));
        QCOMPARE(rowTexts(form_.get()).size(), 3);

        clickRow(form_.get(), 2);
        controls(form_).copyToKeywordsAction->trigger();
        QCOMPARE(controls(form_).keywordBox->text(), QString::fromLatin1(longLine));
        QCOMPARE(rowTexts(form_.get()), QStringList{QString::fromLatin1(longLine)});
    }

    // Row 1 is exactly "dup", the text already in the box, so copying it must not emit textChanged
    // or run the filter. Row 1 is picked instead of row 0 because a filter run would move the
    // current line back to row 0 and so show itself.
    void currentLineToKeywordBoxSameTextRunsNothing() {
        scratch_->write(QStringLiteral("dup.txt"), "a dup\ndup\ndup here\n");
        form_ = scratch_->start({QStringLiteral("dup.txt")});
        QVERIFY(showActive(form_.get()));
        controls(form_).liveFilterCheck->setChecked(true);
        QTest::keyClicks(controls(form_).keywordBox, QStringLiteral("dup"));
        clickRow(form_.get(), 1);
        const QString status = controls(form_).statusPanel->text();
        // Row 1 is the second of three lines. This makes sure the click has reached the status
        // text before that text serves as the reference below.
        QVERIFY(status.contains(QStringLiteral("( 2 / 3 )")));

        QSignalSpy changes(controls(form_).keywordBox, &QLineEdit::textChanged);
        controls(form_).copyToKeywordsAction->trigger();
        QCOMPARE(changes.count(), 0);
        // A filter run would have made the first result current again.
        QCOMPARE(controls(form_).resultList->currentIndex().row(), 1);
        QCOMPARE(controls(form_).statusPanel->text(), status);
    }

    // No row is clicked here: the filter run itself makes the first result current, and this
    // command takes the current line, selected or not. The box goes from "x|" to "x|y".
    void firstResultAfterFilterGoesToKeywordBox() {
        runFilter(form_.get(), QStringLiteral("x|"));
        controls(form_).copyToKeywordsAction->trigger();
        QCOMPARE(controls(form_).keywordBox->text(), QStringLiteral("x|y"));
    }

  private:
    // Declared before form_, so that the window is also destroyed first when the members are
    // destroyed in reverse order.
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<MainWindow> form_;
};

QTEST_MAIN(ClipboardTest)
#include "clipboard_test.moc"
