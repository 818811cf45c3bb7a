// The places of the filter's terms in the result list: each row paints them in its term's colour,
// within the part of the line the row shows, and a line that looks like markup still shows as
// typed.
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include "ui/result_row_delegate.h"
#include "window_fixture.h"

using namespace window_test;

namespace {

// 2100 letters before the terms, while a row shows the first 2000 and an ellipsis: the filter
// still keeps this line, but neither term falls in the text shown.
const QString kFar = QString(2100, u'z') + QStringLiteral(" apple pie");
// Within the part a row shows, but far past the row's right edge.
const QString kPastTheEdge = QString(300, u'z') + QStringLiteral(" apple pie");
// The tests address these by row number, so their order counts. Filtering for either "apple" or
// "pie" drops only "banana", which moves kPastTheEdge from row 5 to row 4.
const QStringList kLines{"apple pie", "<b>apple</b> &amp; pie", kFar, "pie only", "banana",
                         kPastTheEdge};

// True as soon as one pixel has exactly this colour; blended shades at a glyph's edge don't count.
// The conversion makes every pixel a 32-bit QRgb, which the cast of the scan line relies on, and
// the mask leaves the alpha byte out of the comparison.
bool holdsColour(const QImage& image, const QColor& colour) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == (colour.rgb() & 0xFFFFFF)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

class HighlightTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before every data row too, so each starts with a fresh window and no keywords. The
    // scratch folder is entered before the start because the file is named relative to it.
    void init() {
        scratch_ = std::make_unique<Scratch>();
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        scratch_->write(QStringLiteral("data.txt"), (kLines.join(u'\n') + u'\n').toUtf8());
        form_ = scratch_->start({QStringLiteral("data.txt")});
        form_->resize(600, 400);
        QVERIFY(showActive(form_.get()));
    }
    void cleanup() {
        // The tip belongs to the application, not to the window, and would otherwise outlast the
        // test that raised it.
        QToolTip::hideText();
        form_.reset();
        scratch_.reset();
    }

    void rowsPaintTheirTermsColours_data() {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("first");   // the first term's colour shows
        QTest::addColumn<bool>("second");  // the second term's colour shows
        const QString both = QStringLiteral("apple pie");
        QTest::newRow("both terms") << both << 0 << false << kLines[0] << true << true;
        QTest::newRow("both terms, selected") << both << 0 << true << kLines[0] << true << true;
        QTest::newRow("markup line") << both << 1 << false << kLines[1] << true << true;
        QTest::newRow("second term only") << both << 3 << false << kLines[3] << false << true;
        QTest::newRow("terms beyond the shown part")
            << both << 2 << false << QString(2000, u'z') + QChar(0x2026) << false << false;
        QTest::newRow("terms past the right edge, the row's text whole")
            << both << 4 << false << kPastTheEdge << true << true;
        QTest::newRow("no keywords") << QString() << 0 << false << kLines[0] << false << false;
    }
    void rowsPaintTheirTermsColours() {
        QFETCH(QString, keywords);
        QFETCH(int, row);
        QFETCH(bool, selected);
        QFETCH(QString, text);
        QFETCH(bool, first);
        QFETCH(bool, second);
        controls(form_).anyTermRadio->setChecked(true);  // either term
        controls(form_).keywordBox->setText(keywords);
        form_->filterByKeywords();
        QCOMPARE(controls(form_).resultList->model()->rowCount(), keywords.isEmpty() ? 6 : 5);

        const QModelIndex index = controls(form_).resultList->model()->index(row, 0);
        QCOMPARE(index.data().toString(), text);
        if (selected) {
            controls(form_).resultList->selectionModel()->select(index,
                                                                 QItemSelectionModel::Select);
        }
        const QImage pixels = controls(form_)
                                  .resultList->viewport()
                                  ->grab(controls(form_).resultList->visualRect(index))
                                  .toImage();
        QCOMPARE(holdsColour(pixels, narrowby::ui::matchColour(0)), first);
        QCOMPARE(holdsColour(pixels, narrowby::ui::matchColour(1)), second);
    }

    // A marked row is laid out like an unmarked one: left of its first marker, both rows paint
    // the same pixels.
    void markedRowLinesUpWithUnmarked() {
        const QModelIndex index = controls(form_).resultList->model()->index(0, 0);
        const QRect place = controls(form_).resultList->visualRect(index);
        const QImage unmarked =
            controls(form_).resultList->viewport()->grab(place).toImage().convertToFormat(
                QImage::Format_RGB32);
        controls(form_).keywordBox->setText(QStringLiteral("pie"));
        form_->filterByKeywords();
        QCOMPARE(index.data().toString(), kLines[0]);
        const QImage marked =
            controls(form_).resultList->viewport()->grab(place).toImage().convertToFormat(
                QImage::Format_RGB32);
        QCOMPARE(marked.size(), unmarked.size());

        int firstMarker = marked.width();
        for (int y = 0; y < marked.height(); ++y) {
            for (int x = 0; x < firstMarker; ++x) {
                if (marked.pixelColor(x, y) == narrowby::ui::matchColour(0)) {
                    firstMarker = x;
                }
            }
        }
        QVERIFY(firstMarker > 10 && firstMarker < marked.width());
        const QImage left = unmarked.copy(0, 0, firstMarker - 1, marked.height());
        QCOMPARE(marked.copy(0, 0, firstMarker - 1, marked.height()), left);
        // The unmarked row has text there at all: it is not one flat colour.
        QImage flat(left.size(), left.format());
        flat.fill(left.pixel(0, 0));
        QVERIFY(left != flat);
    }

    // A row is cut at its start only when its first match starts past the right edge: a match
    // that starts in sight leaves the row as an unmarked row paints it, so rows of a table stay
    // lined up, and no "…" shows where nothing is cut.
    void aMatchStartingInSightCutsNothing() {
        auto* list = controls(form_).resultList;
        const QFontMetrics metrics(list->font());
        const int edge = list->viewport()->width();
        QString prefix = QStringLiteral("id,");
        while (metrics.horizontalAdvance(prefix + QStringLiteral("z,")) < edge - 30) {
            prefix += QStringLiteral("z,");
        }
        const QString line = prefix + QStringLiteral("pineapple,tart");
        QVERIFY(metrics.horizontalAdvance(line) > edge);
        scratch_->write(QStringLiteral("data.txt"), (line + u'\n').toUtf8());
        form_->reloadCurrentFile();
        const QModelIndex index = list->model()->index(0, 0);
        auto leftPart = [&] {
            const QRect row = list->visualRect(index);
            return list->viewport()->grab(QRect(row.topLeft(), QSize(60, row.height()))).toImage();
        };
        const QImage unmarked = leftPart();
        controls(form_).keywordBox->setText(QStringLiteral("pineapple"));
        form_->filterByKeywords();
        QCOMPARE(index.data().toString(), line);
        QVERIFY(holdsColour(list->viewport()->grab(list->visualRect(index)).toImage(),
                            narrowby::ui::matchColour(0)));
        QCOMPARE(leftPart(), unmarked);
    }

    // Rows longer than the list scroll sideways, all together; short rows need no scroll bar.
    void longRowsScrollSideways() {
        auto* list = controls(form_).resultList;
        QScrollBar* sideways = list->horizontalScrollBar();
        QTRY_VERIFY(sideways->maximum() > 0);  // kFar and kPastTheEdge are far wider
        QTRY_VERIFY(sideways->isVisible());
        const QRect row = list->visualRect(list->model()->index(0, 0));
        const QImage before = list->viewport()->grab(row).toImage();
        sideways->setValue(sideways->singleStep());
        QVERIFY(list->viewport()->grab(row).toImage() != before);

        controls(form_).keywordBox->setText(QStringLiteral("banana"));
        form_->filterByKeywords();
        QCOMPARE(rowTexts(form_.get()), QStringList{"banana"});
        QTRY_COMPARE(sideways->maximum(), 0);
    }

    void coloursAreDistinct() {
        // The colours must differ from each other and from what a row is painted with anyway.
        const QPalette palette = controls(form_).resultList->palette();
        QList<QRgb> seen{palette.color(QPalette::Base).rgb(),
                         palette.color(QPalette::Highlight).rgb(), QColor(Qt::black).rgb(),
                         QColor(255, 255, 0).rgb()};
        for (std::size_t term = 0; term < 6; ++term) {
            const QRgb colour = narrowby::ui::matchColour(term).rgb();
            QVERIFY2(!seen.contains(colour), qPrintable(QString::number(term)));
            seen << colour;
        }
        QCOMPARE(narrowby::ui::matchColour(6), narrowby::ui::matchColour(0));
    }

    void markupLineTooltipShowsAsTyped() {
        controls(form_).keywordBox->setText(QStringLiteral("apple"));
        form_->filterByKeywords();
        const QModelIndex index = controls(form_).resultList->model()->index(1, 0);
        QCOMPARE(index.data().toString(), kLines[1]);

        QWidget* area = controls(form_).resultList->viewport();
        const QPoint at = controls(form_).resultList->visualRect(index).center();
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(area->mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(area, &move);
        QTRY_VERIFY(QToolTip::isVisible());
        const QString tip = QToolTip::text();
        QVERIFY(Qt::mightBeRichText(tip));
        QCOMPARE(tipPlainText(tip), kLines[1]);
        QVERIFY(tip.contains(narrowby::ui::matchColour(0).name()));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(controls(form_).resultList, &leave);
    }

  private:
    // Declared before the window, so that it is destroyed after it, the order cleanup() keeps too.
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<MainWindow> form_;
};

QTEST_MAIN(HighlightTest)
#include "highlight_test.moc"
