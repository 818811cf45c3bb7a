// Line numbers as the user meets them: the context window's gutter, the result list's gutter
// on request (the popup item, the LINENO key and its message), and copied lines left alone.
#include <QAction>
#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include "hit_lines_fixture.h"
#include "ui/form_colours.h"

using namespace window_test;
using narrowby::ui::LineRowsModel;

class LineNumbersTest : public HitLinesTest {
    Q_OBJECT

  private slots:
    void init() { startAfresh(); }
    void cleanup() { finish(); }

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
        // The wheel over the numbers scrolls the rows.
        resizeShown(form_->contextWindow(), QSize(300, 120));
        QScrollBar* bar = lines->verticalScrollBar();
        bar->setValue(0);
        const QPointF inside(gutter->width() / 2.0, gutter->height() / 2.0);
        QWheelEvent wheel(inside, gutter->mapToGlobal(inside), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(gutter, &wheel);
        QVERIFY(bar->value() > 0);

        // A file with five-digit numbers gets a wider gutter.
        const int narrow = gutter->width();
        scratch_->write(QStringLiteral("data.txt"), dataFile(10000));
        form_->reloadCurrentFile();
        QVERIFY(gutter->width() > narrow);
    }

    // The list's gutter comes and goes with its item and shows the listed lines' numbers; the
    // copied text stays the lines alone.
    void listGutterOnRequest() {
        QWidget* gutter = gutterOf(controls(form_).resultList);
        QVERIFY(gutter == nullptr || !gutter->isVisible());
        const int left = controls(form_).resultList->viewport()->geometry().left();
        controls(form_).lineNumbersAction->trigger();
        QVERIFY(controls(form_).lineNumbersAction->isChecked());
        gutter = gutterOf(controls(form_).resultList);
        QVERIFY(gutter != nullptr && gutter->isVisible());
        QVERIFY(controls(form_).resultList->viewport()->geometry().left() > left);
        QCOMPARE(form_->resultModel()->index(3, 0).data(LineRowsModel::LineNumberRole),
                 QVariant::fromValue<qulonglong>(25));
        clickRow(controls(form_).resultList, 1);
        controls(form_).copySelectedAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), lineText(11) + "\r\n");
        controls(form_).lineNumbersAction->trigger();
        QVERIFY(!gutter->isVisible());
        QCOMPARE(controls(form_).resultList->viewport()->geometry().left(), left);
    }

    // The numbers read on whatever is behind them: the list's gutter while the focus is in the
    // list (its box turns aqua) and elsewhere, and the context window's, on a plain and on the
    // marked row. Each row's number is measured where it is painted: the contrast of its strongest
    // pixel with the cell's own background.
    void numbersReadInEveryState_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("list, focused") << "list focused";
        QTest::newRow("list, focus elsewhere") << "list";
        QTest::newRow("context window") << "context";
    }
    void numbersReadInEveryState() {
        QFETCH(QString, where);
        QAbstractItemView* view = controls(form_).resultList;
        if (where == QStringLiteral("context")) {
            openOn(1);
            view = form_->contextWindow()->lineList();
        } else {
            controls(form_).lineNumbersAction->trigger();
            if (where == QStringLiteral("list focused")) {
                clickRow(view, 0);
                QTRY_COMPARE(QApplication::focusWidget(), view);
            } else {
                controls(form_).keywordBox->setFocus();
                QTRY_COMPARE(QApplication::focusWidget(), controls(form_).keywordBox);
            }
        }
        QWidget* gutter = gutterOf(view);
        QVERIFY(gutter != nullptr && gutter->isVisible());
        const QImage pixels = gutter->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int rowHeight = view->visualRect(view->model()->index(0, 0)).height();
        int measured = 0;
        const int rows = std::min(view->model()->rowCount(), 8);
        for (int top = 0; top + rowHeight <= pixels.height() && measured < rows; top += rowHeight) {
            const QColor background = pixels.pixelColor(0, top + rowHeight / 2);
            double strongest = 1.0;
            for (int y = top; y < top + rowHeight; ++y) {
                for (int x = 0; x < pixels.width(); ++x) {
                    strongest = std::max(strongest, narrowby::ui::contrastRatio(
                                                        background, pixels.pixelColor(x, y)));
                }
            }
            QVERIFY2(strongest >= narrowby::ui::kReadableContrast,
                     qPrintable(QStringLiteral("row at %1: contrast %2 on %3")
                                    .arg(top)
                                    .arg(strongest)
                                    .arg(background.name())));
            ++measured;
        }
        QVERIFY(measured >= 3);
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
        QCOMPARE(controls(form_).lineNumbersAction->isChecked(), shown);
        QCOMPARE(controls(form_).resultList->lineNumbersShown(), shown);
    }
};

QTEST_MAIN(LineNumbersTest)
#include "line_numbers_test.moc"
