// The result list's tooltip as the pointer meets it, the application's tooltip settings around
// it, and the group boxes' colours as the focus moves.
#include <QCheckBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include "ui/tooltip_settings.h"
#include "window_fixture.h"

using namespace window_test;

namespace {

// The list's tooltip is expected on yellow. Lime is the keyword group's colour while it holds the
// focus, and aqua the result group's.
const QColor kYellow(255, 255, 0);
const QColor kLime(0, 255, 0);
const QColor kAqua(0, 255, 255);

// Three million characters on one line. init writes it after the four short lines, so it is row 4
// of the unfiltered list.
const QString kHuge = QString(3'000'000, u'w');
// Rows 0 to 3 of the unfiltered list, so a row number there is also an index here. The filter
// tests count on which line holds what: "b" occurs only in entries 1 and 2, "last" only in entry
// 3.
const QStringList kLines{"first line", "a|b|c", "<b>not bold</b> & more", "last"};

// QToolTip gives no access to its widget, so the label is found among the top-level widgets by the
// object name Qt gives it. The result is null while no tooltip is visible, so tests wait for
// visibility before they use it.
QLabel* tipLabel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("qtooltip_label") && widget->isVisible()) {
            return qobject_cast<QLabel*>(widget);
        }
    }
    return nullptr;
}

// What the visible tooltip reads, markup taken away.
QString tipReads() {
    return tipPlainText(QToolTip::text());
}

// The pointer moving to `at` over `widget`, delivered as the window system delivers it, at once
// (a moved system pointer reports its motion some time later on a real display).
void movePointer(QWidget* widget, QPoint at) {
    // The event carries the position twice, in the widget's own coordinates and on the screen. For
    // the list the widget has to be the viewport, because visualRect answers in viewport
    // coordinates. sendEvent returns only after the handlers have run, which lets tests check the
    // hint on the very next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Tests send this to the list itself, not to its viewport as they do with moves.
void pointerLeaves(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

// palette() is the resolved palette, with whatever the widget inherits from its parents, so the
// same question works for a group box and for the buttons inside it.
QColor boxColor(const QWidget* widget) {
    return widget->palette().color(QPalette::Window);
}

// The colour expected of a group box that had the focus and lost it. The Active group is named so
// that the answer does not depend on which window is active.
QColor buttonFace() {
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

}  // namespace

// Qt Test runs init and cleanup around each slot, and around each data row of a slot that has a
// _data function. The tooltip settings belong to the application and outlive each window, so a
// test that changes them must leave them as initTestCase found them.
class HintsTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before init has made the first window, so these are the values in force before any
    // pointer has been over a list. Later checks for the usual settings compare with them.
    void initTestCase() {
        auto& tips = narrowby::ui::TooltipSettings::instance();
        usualPause_ = tips.hidePause();
        usualColor_ = tips.color();
        usualPoints_ = tips.fontPointSize();
    }

    void init() {
        scratch_ = std::make_unique<Scratch>();
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        // The settings and the data file have to be in place before start. The size of 20 is what
        // pointerOverALineShowsItWhole expects of the tooltip's font.
        scratch_->writeSettings("[NRBY]\nL1FONTSIZE=20\n");
        scratch_->write(QStringLiteral("data.txt"),
                        (kLines.join(u'\n') + u'\n' + kHuge + u'\n').toUtf8());
        form_ = scratch_->start({QStringLiteral("data.txt")});
        form_->resize(600, 500);
        QVERIFY(showActive(form_.get()));
    }
    void cleanup() {
        // The program has one window for its whole life; here each test's window hands the
        // application's tooltip settings back as the pointer leaving it would.
        if (form_->savedTipPause() >= 0) {
            // A savedTipPause of -1 means that no move over the list has saved anything, so there
            // is nothing to hand back and no Leave is sent.
            pointerLeaves(controls(form_).resultList);
        }
        QToolTip::hideText();
        // The window goes before the scratch directory it was started in, the reverse of the order
        // in init.
        form_.reset();
        scratch_.reset();
    }

    void tooltipFontNameIsSetAtConstruction() {
        // The name is compared character by character, full-width letters included. value(0) gives
        // an empty string for an empty list, so a missing family fails the comparison instead of
        // reading out of range.
        QCOMPARE(QToolTip::font().families().value(0), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(narrowby::ui::TooltipSettings::instance().hidePause(), 2500);
    }

    void pointerOverALineShowsItWhole_data() {
        QTest::addColumn<int>("row");
        QTest::newRow("plain") << 0;
        QTest::newRow("bars shown whole") << 1;
        QTest::newRow("markup shown as text") << 2;
    }
    void pointerOverALineShowsItWhole() {
        // The row serves both as the model's row and as the index into kLines, which holds only
        // because no filter has been run.
        QFETCH(int, row);
        QWidget* area = controls(form_).resultList->viewport();
        const QPoint at =
            controls(form_)
                .resultList->visualRect(controls(form_).resultList->model()->index(row, 0))
                .center();
        movePointer(area, at);

        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(tipReads(), kLines[row]);
        QCOMPARE(form_->listHint(), kLines[row]);
        QLabel* label = tipLabel();
        QVERIFY(label != nullptr);
        // Qt paints tooltips with the palette's Inactive group, since a tooltip is never the
        // active window. The Active group would not show what the user sees.
        QCOMPARE(label->palette().color(QPalette::Inactive, QPalette::ToolTipBase), kYellow);
        QCOMPARE(label->font().pointSize(), 20);
        QCOMPARE(narrowby::ui::TooltipSettings::instance().hidePause(), 360000);
        // Left edge on the list's left edge; top below the pointer.
        const QPoint areaOrigin = area->mapToGlobal(QPoint(0, 0));
        // A top-level widget's x() is a screen coordinate, so the viewport's origin is mapped to
        // the screen before the two are compared. Two pixels of difference are allowed.
        QVERIFY2(qAbs(label->x() - areaOrigin.x()) <= 2, qPrintable(QString::number(label->x())));
        QVERIFY(label->y() > area->mapToGlobal(at).y());
    }

    // With a search, the tooltip is rich text marking the terms; what it reads is still exactly
    // the line, markup and blanks as typed.
    void markedTooltipReadsAsTheLine_data() {
        // The row counts within the filtered list: "b" lists kLines[1] and kLines[2], which become
        // rows 0 and 1.
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("line");
        QTest::newRow("bars") << "b" << 0 << kLines[1];
        QTest::newRow("markup") << "b" << 1 << kLines[2];
        // The line nowhere contains "<b> &" as one piece, so it is listed only if the blank
        // separates two terms, "<b>" and "&".
        QTest::newRow("markup, term inside a tag") << "<b> &" << 0 << kLines[2];
        QTest::newRow("blanks kept") << "x" << 0 << QStringLiteral("  two  x\tthen tab  ");
    }
    void markedTooltipReadsAsTheLine() {
        QFETCH(QString, keywords);
        QFETCH(int, row);
        QFETCH(QString, line);
        // Only the line with the blanks is missing from kLines. It gets a window on a file of its
        // own, while the other rows use the window from init.
        if (!kLines.contains(line)) {
            QVERIFY(restartWith(line, QSize(600, 500)));
        }
        pointAtTheRow(keywords, row);
        // Confirms that the filter put the expected line on this row, so that a failure further
        // down concerns the tooltip and not the search.
        QCOMPARE(controls(form_).resultList->model()->index(row, 0).data().toString(), line);

        QTRY_VERIFY(QToolTip::isVisible());
        // Without this check a plain, unmarked tooltip would pass too, because its text reads the
        // same.
        QVERIFY(Qt::mightBeRichText(QToolTip::text()));
        QCOMPARE(tipReads(), line);
        QCOMPARE(form_->listHint(), line);
    }

    // A long line's tooltip is as wide as the line needs, up to most of the screen, before it
    // wraps: never a narrow, tall box over the rows around it.
    void longLineTooltipFitsTheScreen_data() {
        QTest::addColumn<int>("words");  // "word " repeated, then the term
        QTest::addColumn<QString>("keywords");
        QTest::newRow("wider than the screen, marked") << 200 << "term";
        QTest::newRow("wider than the screen, plain") << 200 << "";
        QTest::newRow("within the screen, marked") << 18 << "term";
    }
    void longLineTooltipFitsTheScreen() {
        QFETCH(int, words);
        QFETCH(QString, keywords);
        // 200 words give 200 * 5 + 4 = 1004 characters, 18 words give 94.
        const QString line = QStringLiteral("word ").repeated(words) + QStringLiteral("term");
        scratch_->writeSettings(QByteArray());  // the list's designed font size
        QVERIFY(restartWith(line, QSize(400, 300)));
        pointAtTheRow(keywords, 0);
        QTRY_VERIFY(tipLabel() != nullptr);
        QCOMPARE(tipReads(), line);

        const QRect screen = form_->screen()->availableGeometry();
        const QFontMetrics metrics(tipLabel()->font());
        // The width the line would take unwrapped, measured in the tooltip's own font.
        const int natural = metrics.horizontalAdvance(line);
        const QRect tip = tipLabel()->geometry();
        QVERIFY2(screen.contains(tip), qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                      .arg(tip.x())
                                                      .arg(tip.y())
                                                      .arg(tip.width())
                                                      .arg(tip.height())));
        // The branch follows the measured width, not the data row's name, so the test fits any
        // screen. With 1000 pixels available the limit is 800: a line of 700 must stay on one row,
        // while one of 5000 must wrap in a tooltip at least 800 wide. The height limit of two line
        // spacings leaves room for the tooltip's margins.
        if (natural < screen.width() * 8 / 10) {
            QVERIFY2(tip.height() < 2 * metrics.lineSpacing(),
                     qPrintable(QString::number(tip.height())));  // one line
        } else {
            QVERIFY2(tip.width() >= screen.width() * 8 / 10,
                     qPrintable(QString::number(tip.width())));
        }
    }

    void hugeLineShowsItsBeginning() {
        const QModelIndex huge = controls(form_).resultList->model()->index(4, 0);
        movePointer(controls(form_).resultList->viewport(),
                    controls(form_).resultList->visualRect(huge).center());
        QTRY_VERIFY(QToolTip::isVisible());
        // The hint carries all three million characters; only the tooltip is cut short.
        QCOMPARE(form_->listHint(), kHuge);
        const QString shown = tipReads();
        QVERIFY(shown.size() < 100'000);
        QVERIFY(shown.startsWith(QStringLiteral("wwwwwwwwww")));
    }

    void tooltipFollowsThePointer() {
        QWidget* area = controls(form_).resultList->viewport();
        const QRect first = controls(form_).resultList->visualRect(
            controls(form_).resultList->model()->index(0, 0));
        // One pixel below the row's top edge. The second move goes to one pixel above its last
        // pixel row, so both are on the same line.
        movePointer(area, first.topLeft() + QPoint(5, 1));
        QTRY_VERIFY(tipLabel() != nullptr);
        const int top = tipLabel()->y();
        movePointer(area, first.bottomLeft() + QPoint(5, -1));
        QCOMPARE(tipReads(), kLines[0]);
        // QRect::bottom() is top + height - 1. For a row 20 high with its top at 0, the pointer
        // goes from y = 1 to y = 18, which is 17, or height - 3. The tooltip must move by exactly
        // as much.
        QCOMPARE(tipLabel()->y() - top, first.height() - 3);

        const QRect last = controls(form_).resultList->visualRect(
            controls(form_).resultList->model()->index(3, 0));
        movePointer(area, last.center());
        // Checked without waiting: a tooltip already on display has to change its text while the
        // move is being handled.
        QCOMPARE(tipReads(), kLines[3]);
    }

    void hintFollowsWhatIsUnderThePointer() {
        QWidget* area = controls(form_).resultList->viewport();
        const QRect first = controls(form_).resultList->visualRect(
            controls(form_).resultList->model()->index(0, 0));
        movePointer(area, first.center());
        QCOMPARE(form_->listHint(), kLines[0]);

        // The keyboard moves the current line: the status line puts that line in the hint...
        controls(form_).resultList->setFocus();
        // The pointer stays on row 0 while the current line becomes row 1, so the two now call for
        // different hints.
        QTest::keyClick(controls(form_).resultList, Qt::Key_Down);
        QCOMPARE(form_->listHint(), kLines[1]);
        // ...until the pointer moves again over the line it is on.
        movePointer(area, first.center() + QPoint(3, 0));
        QCOMPARE(form_->listHint(), kLines[0]);

        // New rows under a pointer that stays on the same row.
        controls(form_).keywordBox->setText(QStringLiteral("last"));
        // Leaves "last" as row 0, under the point where "first line" was. A check that compared
        // row numbers alone would miss the change.
        form_->filterByKeywords();
        movePointer(area, first.center());
        QCOMPARE(form_->listHint(), QStringLiteral("last"));
        QTRY_COMPARE(tipReads(), QStringLiteral("last"));
    }

    void restingPointerKeepsTheTooltip() {
        QWidget* area = controls(form_).resultList->viewport();
        const QPoint at =
            controls(form_)
                .resultList->visualRect(controls(form_).resultList->model()->index(1, 0))
                .center();
        movePointer(area, at);
        QTRY_VERIFY(QToolTip::isVisible());
        // Qt sends this event when the pointer rests. An item view normally answers it with the
        // item's own tooltip text, and showing an empty text hides the tooltip that is up.
        QHelpEvent rest(QEvent::ToolTip, at, area->mapToGlobal(at));
        QApplication::sendEvent(area, &rest);
        // QToolTip hides after a short delay, so a check made at once would pass even if the
        // tooltip had been told to go.
        QTest::qWait(400);  // longer than a tooltip takes to go once told to
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(tipReads(), kLines[1]);
    }

    void emptyAreaEmptiesTheHint() {
        QWidget* area = controls(form_).resultList->viewport();
        const QRect last = controls(form_).resultList->visualRect(
            controls(form_).resultList->model()->index(4, 0));
        // The test needs blank space below the fifth and last row. This fails plainly if the
        // window or the font no longer leaves any.
        QVERIFY(last.bottom() + 10 < area->height());
        movePointer(area, QPoint(10, 1));
        QTRY_VERIFY(QToolTip::isVisible());

        movePointer(area, QPoint(10, last.bottom() + 10));
        QCOMPARE(form_->listHint(), QString());
        // The hint is emptied during the move, but the tooltip takes a moment to go, hence the
        // wait here only.
        QTRY_VERIFY(!QToolTip::isVisible());
        // The list's settings stay until the pointer leaves the list.
        QCOMPARE(narrowby::ui::TooltipSettings::instance().hidePause(), 360000);
        QCOMPARE(narrowby::ui::TooltipSettings::instance().color(), kYellow);
    }

    void leavingRestoresTheUsualSettings() {
        auto& tips = narrowby::ui::TooltipSettings::instance();
        QWidget* area = controls(form_).resultList->viewport();
        movePointer(area, QPoint(10, 1));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(form_->savedTipPause(), usualPause_);

        pointerLeaves(controls(form_).resultList);
        QTRY_VERIFY(!QToolTip::isVisible());
        // No wait is needed: the settings must be back by the time the Leave has been handled.
        QCOMPARE(tips.hidePause(), usualPause_);
        QCOMPARE(tips.color(), usualColor_);
        QCOMPARE(tips.fontPointSize(), usualPoints_);

        // Another control's tooltip shows with the usual look, in the program's font.
        const QPoint center = controls(form_).openButton->rect().center();
        // Sent directly, which spares the test the wait before Qt would send it for a resting
        // pointer.
        QHelpEvent help(QEvent::ToolTip, center, controls(form_).openButton->mapToGlobal(center));
        QApplication::sendEvent(controls(form_).openButton, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("data.txt"));
        QCOMPARE(tipLabel()->palette().color(QPalette::Inactive, QPalette::ToolTipBase),
                 usualColor_);
        QCOMPARE(tipLabel()->font().pointSize(), usualPoints_);
        QCOMPARE(tipLabel()->font().families().value(0), QStringLiteral("ＭＳ Ｐゴシック"));
        QToolTip::hideText();

        // The usual values are saved once for the window's life: a later pass over the list
        // restores what the first one saved, whatever the settings held in between.
        tips.setHidePause(1234);
        // The pause goes from 1234 to 360000 on entering, and on leaving to usualPause_, not back
        // to 1234.
        movePointer(area, QPoint(10, 1));
        QCOMPARE(tips.hidePause(), 360000);
        pointerLeaves(controls(form_).resultList);
        QCOMPARE(form_->savedTipPause(), usualPause_);
        QCOMPARE(tips.hidePause(), usualPause_);
        QCOMPARE(tips.color(), usualColor_);
    }

    // The pointer leaves the list without a Leave of its own reaching it: the usual settings come
    // back all the same, before any other tooltip can show.
    void everyWayOutRestoresTheUsualSettings_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("the list's popup menu") << "menu";
        QTest::newRow("a message box") << "message box";
        QTest::newRow("another window") << "window";
        QTest::newRow("the list hidden") << "hidden";
    }
    void everyWayOutRestoresTheUsualSettings() {
        QFETCH(QString, way);
        auto& tips = narrowby::ui::TooltipSettings::instance();
        QWidget* area = controls(form_).resultList->viewport();
        movePointer(area, QPoint(10, 1));
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(tips.hidePause(), 360000);

        // All three settings must match; restoring only some of them does not count.
        auto usual = [&] {
            return tips.hidePause() == usualPause_ && tips.color() == usualColor_ &&
                   tips.fontPointSize() == usualPoints_;
        };
        bool usualMeanwhile = false;  // while the menu or the box is up
        // Declared outside the branches so that the other window is still open when the settings
        // are checked at the end.
        QWidget elsewhere;
        if (way == QStringLiteral("menu")) {
            // popup() returns at once, unlike exec(), so the settings can be read while the menu
            // is still open.
            controls(form_).resultMenu->popup(area->mapToGlobal(QPoint(10, 1)));
            QTRY_VERIFY(controls(form_).resultMenu->isVisible());
            usualMeanwhile = usual();
            controls(form_).resultMenu->close();
        } else if (way == QStringLiteral("message box")) {
            // Queued before the click because the click does not return while the modal box is up;
            // the box's own event loop runs this. A failing QTRY_VERIFY leaves only the lambda,
            // but usualMeanwhile then stays false and the test fails after the click.
            QTimer::singleShot(0, form_.get(), [&] {
                QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
                usualMeanwhile = usual();
                // Closes the box, which lets click() return.
                QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Return);
            });
            controls(form_).aboutButton->click();
        } else if (way == QStringLiteral("window")) {
            elsewhere.show();
            elsewhere.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
            // Nothing has to be closed again here, so there is no moment in between to look at;
            // the final check decides.
            usualMeanwhile = true;
        } else {
            controls(form_).resultList->hide();
            usualMeanwhile = true;
        }
        QVERIFY(usualMeanwhile);
        QTRY_VERIFY(usual());
    }

    void leavingBeforeAnyMoveChangesNothing() {
        auto& tips = narrowby::ui::TooltipSettings::instance();
        tips.setHidePause(1234);
        pointerLeaves(controls(form_).resultList);
        QCOMPARE(form_->savedTipPause(), -1);
        QCOMPARE(tips.hidePause(), 1234);
        // Put back by hand, because cleanup sends no Leave while savedTipPause() is -1.
        tips.setHidePause(usualPause_);
    }

    void keywordBoxShowsItsGroupsTooltip() {
        const QPoint center = controls(form_).keywordBox->rect().center();
        QHelpEvent help(QEvent::ToolTip, center, controls(form_).keywordBox->mapToGlobal(center));
        // Qt offers a ToolTip event that a widget does not take to its parent, which is how a
        // group box can answer for a control inside it.
        QApplication::sendEvent(controls(form_).keywordBox, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("ひらがな・カタカナ・漢字・アルファベット"));
    }

    void focusColours_data() {
        QTest::addColumn<QStringList>("moves");      // object names, in order
        QTest::addColumn<QList<QColor>>("keyword");  // keywordGroup after each move
        QTest::addColumn<QList<QColor>>("result");   // resultGroup after each move
        const QColor face = buttonFace();
        // A group keeps the plain window colour until it first gets the focus, and has the button
        // colour once it has lost it. That is why the result group is expected in window colour in
        // the second data row but in button colour at the end of the first.
        const QColor window = QApplication::palette().color(QPalette::Window);
        QTest::newRow("list, open button, keyword box")
            << QStringList{"resultList", "openButton", "keywordBox"}
            << QList<QColor>{face, face, kLime} << QList<QColor>{kAqua, face, face};
        QTest::newRow("within the keyword group")
            << QStringList{"filterButton", "clearButton", "liveFilterCheck", "keywordBox"}
            << QList<QColor>{kLime, kLime, kLime, kLime}
            << QList<QColor>{window, window, window, window};
        QTest::newRow("exit button, back to the list")
            << QStringList{"exitButton", "resultList"} << QList<QColor>{face, face}
            << QList<QColor>{window, kAqua};
    }
    void focusColours() {
        QFETCH(QStringList, moves);
        QFETCH(QList<QColor>, keyword);
        QFETCH(QList<QColor>, result);
        // Each data row starts with the keyword group focused and the result group not yet visited
        // in this window.
        controls(form_).keywordBox->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), controls(form_).keywordBox);
        QCOMPARE(boxColor(controls(form_).keywordGroup), kLime);
        for (qsizetype i = 0; i < moves.size(); ++i) {
            auto* target = form_->findChild<QWidget*>(moves[i]);
            QVERIFY(target != nullptr);
            target->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), target);
            QCOMPARE(boxColor(controls(form_).keywordGroup), keyword[i]);
            QCOMPARE(boxColor(controls(form_).resultGroup), result[i]);
            // The controls inside the keyword group have to take on its colour at each move, or
            // they would stand out as patches on it.
            QCOMPARE(boxColor(controls(form_).liveFilterCheck), keyword[i]);
            QCOMPARE(boxColor(controls(form_).allTermsRadio), keyword[i]);
        }
    }

    void keywordBoxHandlesPendingEventsOnEntering() {
        controls(form_).resultList->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), controls(form_).resultList);
        bool ran = false;
        // A queued call runs only when events are processed, so it cannot run on this line.
        QMetaObject::invokeMethod(
            qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
        controls(form_).keywordBox->setFocus();
        // Must stay a plain QVERIFY: QTRY_VERIFY processes events itself and would pass whatever
        // the keyword box does.
        QVERIFY(ran);
    }

  private:
    // A new window on a file of the one line `line`, `size` large and active.
    bool restartWith(const QString& line, QSize size) {
        scratch_->write(QStringLiteral("data.txt"), (line + u'\n').toUtf8());
        // The new window is made before the assignment destroys the old one, so both exist for a
        // moment.
        form_ = scratch_->start({QStringLiteral("data.txt")});
        form_->resize(size);
        return showActive(form_.get());
    }
    // Filters by `keywords` and moves the pointer over row `row`.
    void pointAtTheRow(const QString& keywords, int row) {
        // Setting the text is followed by an explicit filter call, so the rows are the new ones
        // before the index is taken.
        controls(form_).keywordBox->setText(keywords);
        form_->filterByKeywords();
        const QModelIndex index = controls(form_).resultList->model()->index(row, 0);
        movePointer(controls(form_).resultList->viewport(),
                    controls(form_).resultList->visualRect(index).center());
    }

    // Declared before form_, so it is destroyed after it even where cleanup did not reset them.
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<MainWindow> form_;
    int usualPause_ = 0;
    QColor usualColor_;
    int usualPoints_ = 0;
};

// Creates the QApplication before the test object, then runs the slots in the order they are
// declared.
QTEST_MAIN(HintsTest)
#include "hints_test.moc"
