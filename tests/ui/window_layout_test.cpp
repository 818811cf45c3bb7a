// The window as built: places, captions, tooltips, colours, tab order, menu, dialog filters and
// the size rule of the result group.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "window_fixture.h"

using namespace window_test;

// Starts a fresh window for each test row and compares its visible set-up with fixed values: pixel
// rectangles, texts, colours, focus order and menu order. Qt Test calls init() before each row and
// cleanup() after it, so a test may resize the window, repaint a group or show the template
// without putting anything back. Most checks read the controls through the fixture's controls();
// the table-driven ones look a widget up by object name. No data file is loaded, so the expected
// values describe the empty window.
class WindowLayoutTest : public QObject {
    Q_OBJECT

  private slots:
    // The scratch comes first because it points the settings and state folders at its own
    // temporary directory before the window looks for them. start() gets no arguments, so the list
    // stays empty. The wait for activation matters to the focus tests: QApplication::focusWidget()
    // is null while no window of the program is active.
    void init() {
        scratch_ = std::make_unique<Scratch>();
        form_ = scratch_->start();
        QVERIFY(showActive(form_.get()));
    }
    // The window goes before the scratch, whose destructor removes the folder the window was
    // started from.
    void cleanup() {
        form_.reset();
        scratch_.reset();
    }

    // The rows are spelled out as numbers rather than computed, so that a change in a layout
    // margin shows up here. The row name only labels the output; the first column is the object
    // name that is looked up.
    void placesAndSizes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");  // in the parent's coordinates
        // On the window.
        QTest::newRow("keywordGroup") << "keywordGroup" << QRect(8, 8, 241, 66);
        QTest::newRow("resultGroup") << "resultGroup" << QRect(8, 80, 323, 172);
        QTest::newRow("openButton") << "openButton" << QRect(255, 28, 42, 22);
        QTest::newRow("exitButton") << "exitButton" << QRect(255, 56, 74, 18);
        QTest::newRow("aboutButton") << "aboutButton" << QRect(255, 4, 23, 19);
        QTest::newRow("templateButton") << "templateButton" << QRect(284, 4, 24, 19);
        QTest::newRow("reloadButton") << "reloadButton" << QRect(303, 28, 26, 22);
        // In the keyword group.
        QTest::newRow("keywordBox") << "keywordBox" << QRect(5, 15, 177, 20);
        QTest::newRow("filterButton") << "filterButton" << QRect(187, 15, 46, 22);
        QTest::newRow("clearButton") << "clearButton" << QRect(187, 41, 46, 19);
        QTest::newRow("allTermsRadio") << "allTermsRadio" << QRect(5, 42, 52, 17);
        QTest::newRow("anyTermRadio") << "anyTermRadio" << QRect(63, 42, 49, 17);
        QTest::newRow("liveFilterCheck") << "liveFilterCheck" << QRect(111, 42, 85, 17);
        // Docked in the result group (client area from 2, 14; 3-pixel margins), memo hidden.
        QTest::newRow("statusPanel") << "statusPanel" << QRect(5, 17, 313, 18);
        // The numbers follow from the group's 323 by 172: the width is 323 less 5 on each side,
        // 313. The panel ends at 17 + 18 = 35, a gap of 6 puts the list at 41, and 41 + 126 = 167
        // leaves 5 below it for the border and the margin.
        QTest::newRow("resultList") << "resultList" << QRect(5, 41, 313, 126);
    }
    void placesAndSizes() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        // findChild() searches the whole tree below the window, so one lookup serves both the
        // window's direct children and those inside the groups.
        auto* widget = form_->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->geometry(), geometry);
    }

    // The starting size is also the smallest: 8 + 323 + 8 = 339 wide and 80 + 172 + 5 = 257 high.
    // A smaller request is raised to it, not refused.
    void clientAreaAndMinimum() {
        QCOMPARE(form_->size(), QSize(339, 257));
        form_->resize(200, 100);
        QCOMPARE(form_->size(), QSize(339, 257));
        // Here the width is allowed and only the height is too small, so this shows that the
        // height is limited on its own.
        form_->resize(339, 120);
        QCOMPARE(form_->height(), 257);
    }

    // One row grows both directions and the others one each, so a side that fails to follow, or
    // that follows the wrong direction, is told apart. The last two keep the other side at its
    // smallest value, 257 or 339.
    void resultGroupFollowsTheWindow_data() {
        QTest::addColumn<QSize>("client");
        QTest::newRow("wider and taller") << QSize(640, 480);
        QTest::newRow("only wider") << QSize(900, 257);
        QTest::newRow("only taller") << QSize(339, 700);
    }
    void resultGroupFollowsTheWindow() {
        QFETCH(QSize, client);
        // Taken before the resize, since the keyword group and the open button must stay where
        // they are whatever the window's size.
        const QRect keywordGroup = controls(form_).keywordGroup->geometry();
        const QRect openButton = controls(form_).openButton->geometry();
        form_->resize(client);
        // The group keeps 8 pixels at the left and right, 80 above and 5 below: a client of 640 by
        // 480 gives 624 by 395. The check is retried because a resize of a shown window may take
        // effect only once events are processed; the checks after it rely on that wait.
        QTRY_COMPARE(controls(form_).resultGroup->geometry(),
                     QRect(8, 80, client.width() - 16, client.height() - 85));
        QCOMPARE(controls(form_).keywordGroup->geometry(), keywordGroup);
        QCOMPARE(controls(form_).openButton->geometry(), openButton);
        // The status panel keeps its height; the list fills the rest of the group.
        QCOMPARE(controls(form_).statusPanel->geometry(),
                 QRect(5, 17, client.width() - 16 - 10, 18));
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
        // hence the final 1. For a group 395 high, the border of 2 and the margin of 3 leave the
        // list's last row at 389.
        QCOMPARE(controls(form_).resultList->geometry().bottom(),
                 controls(form_).resultGroup->height() - 2 - 3 - 1);
    }

    // The template takes its room from the list alone: 28 for the list, a gap of 6 and 92 for the
    // template make up the list's former 126. The geometry is read with no event processing in
    // between, so the layout must be up to date as soon as show() or hide() returns.
    void templatePanelTakesRoomFromTheList() {
        controls(form_).templateText->show();
        QCOMPARE(controls(form_).templateText->geometry(), QRect(5, 75, 313, 92));
        QCOMPARE(controls(form_).resultList->geometry(), QRect(5, 41, 313, 28));
        controls(form_).templateText->hide();
        QCOMPARE(controls(form_).resultList->geometry(), QRect(5, 41, 313, 126));
    }

    // These are the texts before any file is read. The status line's leading blank is part of the
    // expected text.
    void captions() {
        QCOMPARE(controls(form_).keywordGroup->title(), QStringLiteral("キーワード検索"));
        QCOMPARE(controls(form_).resultGroup->title(),
                 QStringLiteral("データ一覧（検索・絞込結果）（F2キー検索一覧変更）"));
        QCOMPARE(controls(form_).filterButton->text(), QStringLiteral("絞込"));
        QCOMPARE(controls(form_).clearButton->text(), QStringLiteral("解除"));
        QCOMPARE(controls(form_).openButton->text(), QStringLiteral("読込"));
        QCOMPARE(controls(form_).exitButton->text(), QStringLiteral("終了"));
        QCOMPARE(controls(form_).aboutButton->text(), QStringLiteral("!"));
        QCOMPARE(controls(form_).templateButton->text(), QStringLiteral("@"));
        QCOMPARE(controls(form_).reloadButton->text(), QStringLiteral("再"));
        QCOMPARE(controls(form_).allTermsRadio->text(), QStringLiteral("AND"));
        QCOMPARE(controls(form_).anyTermRadio->text(), QStringLiteral("OR"));
        QCOMPARE(controls(form_).liveFilterCheck->text(), QStringLiteral("入力連動"));
        QCOMPARE(controls(form_).statusPanel->text(),
                 QStringLiteral(" (読込ボタンでテキストデータを入力)"));
        QCOMPARE(controls(form_).keywordBox->text(), QString());
        QCOMPARE(controls(form_).keywordBox->maxLength(), 100);
        QCOMPARE(controls(form_).resultList->model()->rowCount(), 0);
    }

    // Rows with an empty string require that the widget has no tip of its own. The status panel's
    // tip is the same text as its caption, leading blank included.
    void tooltips_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        QTest::newRow("keywordGroup")
            << "keywordGroup" << QStringLiteral("ひらがな・カタカナ・漢字・アルファベット");
        QTest::newRow("keywordBox has none of its own") << "keywordBox" << QString();
        QTest::newRow("clearButton")
            << "clearButton" << QStringLiteral("キーワードを全消去(F5キー同等)");
        QTest::newRow("allTermsRadio") << "allTermsRadio" << QStringLiteral("～と～をすべて含む");
        QTest::newRow("anyTermRadio") << "anyTermRadio" << QStringLiteral("～または～を含む");
        QTest::newRow("liveFilterCheck")
            << "liveFilterCheck" << QStringLiteral("キーワード変化毎に絞込実行");
        QTest::newRow("aboutButton") << "aboutButton" << QStringLiteral("narrowbyについて");
        QTest::newRow("templateButton")
            << "templateButton" << QStringLiteral("設定ファイル(ini)のひな形を表示・非表示");
        QTest::newRow("exitButton") << "exitButton" << QString();
        QTest::newRow("resultGroup") << "resultGroup" << QString();
        QTest::newRow("templateText") << "templateText" << QString();
        QTest::newRow("openButton without a file") << "openButton" << QString();
        QTest::newRow("statusPanel as designed")
            << "statusPanel" << QStringLiteral(" (読込ボタンでテキストデータを入力)");
    }
    void tooltips() {
        QFETCH(QString, name);
        QFETCH(QString, tip);
        auto* widget = form_->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->toolTip(), tip);
    }

    void keywordBoxShowsItsGroupsTip() {
        // The box has no tip; its group box's tip is the nearest one.
        QVERIFY(controls(form_).keywordBox->toolTip().isEmpty());
        // Qt passes a tooltip request from a widget without a tip up to its parent, so the group
        // must be the box's direct parent for its tip to be the next one tried.
        QCOMPARE(controls(form_).keywordBox->parentWidget(), controls(form_).keywordGroup);
        QVERIFY(!controls(form_).keywordGroup->toolTip().isEmpty());
    }

    // Palette values are compared exactly where the widget itself carries the colour. The buttons
    // are judged by painted pixels instead, because their own palettes would not tell what shows
    // behind them.
    void colours() {
        const QColor lime(0, 255, 0);
        QCOMPARE(controls(form_).keywordGroup->palette().color(QPalette::Window), lime);
        QVERIFY(controls(form_).keywordGroup->autoFillBackground());
        // A text edit fills its text area with the Base role, not with Window as the group box
        // does.
        QCOMPARE(controls(form_).templateText->palette().color(QPalette::Base),
                 QColor(255, 255, 0));
        // The check box and the radio buttons show their group's colour (as the style shades
        // the group's inside): paint the group and look at their top left corners.
        const QImage group = controls(form_).keywordGroup->grab().toImage();
        // The casts give the list one element type, which the braces need. The buttons' geometry
        // is in the group's coordinates and is used directly as image pixels, which holds at a
        // device pixel ratio of 1.
        for (const QWidget* control : {static_cast<QWidget*>(controls(form_).liveFilterCheck),
                                       static_cast<QWidget*>(controls(form_).allTermsRadio),
                                       static_cast<QWidget*>(controls(form_).anyTermRadio)}) {
            const QColor seen = group.pixel(control->geometry().topLeft() + QPoint(1, 0));
            // The limits leave room for the style's shading: pure lime is 0, 255, 0, and a
            // slightly darker green still passes.
            QVERIFY2(seen.red() < 16 && seen.green() > 230 && seen.blue() < 16,
                     qPrintable(control->objectName() + " shows " + seen.name()));
        }
    }

    // A palette change on a parent reaches those children that have not set the role themselves.
    // Repainting the group in another colour therefore shows whether the status panel has a
    // background of its own.
    void statusPanelKeepsItsOwnColour() {
        const QColor aqua(0, 255, 255);
        QPalette palette = controls(form_).resultGroup->palette();
        palette.setColor(QPalette::Window, aqua);
        controls(form_).resultGroup->setPalette(palette);
        const QImage group = controls(form_).resultGroup->grab().toImage();
        const QRect panel = controls(form_).statusPanel->geometry();
        QVERIFY(QColor(group.pixel(panel.right() - 3, panel.center().y())) != aqua);
        // The counter-check: x = 3 lies in the strip between the group's border, 2 wide, and the
        // list, which starts at 5. It must show the new colour, or the check on the panel would
        // prove nothing about the group.
        const QColor inside = group.pixel(3, group.height() / 2);
        QVERIFY2(inside.red() < 16 && inside.green() > 230 && inside.blue() > 230,
                 qPrintable(inside.name()));
    }

    // A font's size is set either in pixels or in points, and the other getter then returns -1. So
    // these checks also fix the unit: the list uses points, the others pixels.
    void fontsShowJapanese() {
        const QFont font = controls(form_).keywordBox->font();
        QCOMPARE(font.pixelSize(), 12);
        QVERIFY(font.families().contains(QStringLiteral("IPAPGothic")));
        QCOMPARE(controls(form_).statusPanel->font().pixelSize(), 11);
        QCOMPARE(controls(form_).aboutButton->font().pixelSize(), 11);
        QCOMPARE(controls(form_).templateButton->font().pixelSize(), 11);
        QCOMPARE(controls(form_).resultList->font().pointSize(), 9);
        // families() only lists the families asked for, installed or not; this asks whether the
        // character can really be drawn.
        QVERIFY(QFontMetrics(font).inFont(QChar(0x691C)));  // 検
    }

    void speedButtonsAndPanelTakeNoFocus() {
        // A widget with this policy takes focus neither by Tab nor by a click, so pressing one of
        // these buttons leaves the focus where it was.
        for (QWidget* widget : {static_cast<QWidget*>(controls(form_).aboutButton),
                                static_cast<QWidget*>(controls(form_).templateButton),
                                static_cast<QWidget*>(controls(form_).reloadButton),
                                static_cast<QWidget*>(controls(form_).statusPanel)}) {
            QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
        }
        QVERIFY(controls(form_).aboutButton->autoRaise());
    }

    // Each order ends with the keyword box again, to show that Tab wraps round. Only the checked
    // radio button is a Tab stop, and a hidden template is passed over, so the rows differ in just
    // those two places.
    void tabOrder_data() {
        QTest::addColumn<bool>("templateShown");
        QTest::addColumn<bool>("orChecked");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("AND, no template")
            << false << false << QStringList{"keywordBox",    "filterButton",    "clearButton",
                                             "allTermsRadio", "liveFilterCheck", "resultList",
                                             "openButton",    "exitButton",      "keywordBox"};
        QTest::newRow("OR, template shown")
            << true << true
            << QStringList{"keywordBox",      "filterButton", "clearButton",  "anyTermRadio",
                           "liveFilterCheck", "resultList",   "templateText", "openButton",
                           "exitButton",      "keywordBox"};
    }
    void tabOrder() {
        QFETCH(bool, templateShown);
        QFETCH(bool, orChecked);
        QFETCH(QStringList, order);
        controls(form_).templateText->setVisible(templateShown);
        (orChecked ? controls(form_).anyTermRadio : controls(form_).allTermsRadio)
            ->setChecked(true);
        // Later steps send the key to whichever widget has the focus, so the walk needs a known
        // start.
        controls(form_).keywordBox->setFocus(Qt::TabFocusReason);
        QStringList seen{QApplication::focusWidget()->objectName()};
        // The start is already in the list, so the loop begins at 1: nine expected names mean
        // eight presses of Tab. The focus widget is fetched anew each time because each press
        // moves it. Tab can leave the template text since a read-only text edit does not take the
        // key as input.
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, order);
    }

    void firstFocusIsTheKeywordBox() {
        // Retried because the focus may arrive with the window's activation events.
        QTRY_COMPARE(QApplication::focusWidget(), controls(form_).keywordBox);
    }

    void popupMenu() {
        const QList<QAction*> items = controls(form_).resultMenu->actions();
        // Checked before any indexing: a failed QCOMPARE returns from the test, so items[0] to
        // items[15] exist from here on.
        QCOMPARE(items.size(), 16);
        QCOMPARE(items[0], controls(form_).copySelectedAction);
        QCOMPARE(items[1], controls(form_).copyAllAction);
        QCOMPARE(items[2], controls(form_).copySeparator);
        QCOMPARE(items[3], controls(form_).copyToKeywordsAction);
        QCOMPARE(controls(form_).copySelectedAction->text(), QStringLiteral("選択中の行をコピー"));
        QCOMPARE(controls(form_).copyAllAction->text(), QStringLiteral("検索結果すべてをコピー"));
        QVERIFY(controls(form_).copySeparator->isSeparator());
        QCOMPARE(controls(form_).copyToKeywordsAction->text(),
                 QStringLiteral("選択中の１行をキーワード検索枠へコピー"));
        QCOMPARE(items[4], controls(form_).codePageSeparator);
        QVERIFY(controls(form_).codePageSeparator->isSeparator());
        // A submenu appears in its parent's action list as its menuAction(), so that is what the
        // position is compared with.
        QCOMPARE(items[5], controls(form_).codePageMenu->menuAction());
        QCOMPARE(controls(form_).codePageMenu->title(), QStringLiteral("文字コード"));
        QCOMPARE(items[6], controls(form_).foldWidthAction);
        QCOMPARE(items[7], controls(form_).foldKanaAction);
        QCOMPARE(items[8], controls(form_).excludeAction);
        QCOMPARE(items[9], controls(form_).showAllAction);
        QCOMPARE(items[10], controls(form_).clearHistoryAction);
        QCOMPARE(controls(form_).foldWidthAction->text(), QStringLiteral("全角・半角を区別しない"));
        QCOMPARE(controls(form_).foldKanaAction->text(),
                 QStringLiteral("ひらがな・カタカナを区別しない"));
        // The items for reading a line in its place and for line numbers come after the others.
        QCOMPARE(items[11], controls(form_).contextSeparator);
        QVERIFY(controls(form_).contextSeparator->isSeparator());
        QCOMPARE(items[12], controls(form_).showContextAction);
        QCOMPARE(items[13], controls(form_).lineNumbersAction);
        QCOMPARE(items[14], controls(form_).copyNumberedAction);
        QCOMPARE(items[15], controls(form_).romajiAction);
        QCOMPARE(controls(form_).romajiAction->text(), QStringLiteral("ローマ字で検索"));
        QCOMPARE(controls(form_).showContextAction->text(), QStringLiteral("前後の行を表示"));
        QCOMPARE(controls(form_).lineNumbersAction->text(), QStringLiteral("行番号を表示"));
        QCOMPARE(controls(form_).copyNumberedAction->text(), QStringLiteral("行番号付きでコピー"));
        QVERIFY(!controls(form_).showContextAction->isCheckable());
        QVERIFY(!controls(form_).copyNumberedAction->isCheckable());
        QVERIFY(!controls(form_).lineNumbersAction->isChecked());
        const QList<QAction*> codePages = controls(form_).codePageMenu->actions();
        // Comparing the lists of pointers fixes the number, the order and the identity of the
        // entries at once; the texts are compared separately below.
        QCOMPARE(codePages,
                 (QList<QAction*>{
                     controls(form_).codePageAutoAction, controls(form_).codePageSjisAction,
                     controls(form_).codePageUtf8Action, controls(form_).codePageEucJpAction,
                     controls(form_).codePageUtf16Action}));
        QStringList codePageTexts;
        for (const QAction* item : codePages) {
            codePageTexts << item->text();
        }
        QCOMPARE(codePageTexts,
                 (QStringList{"自動判別", "Shift_JIS", "UTF-8", "EUC-JP", "UTF-16"}));
        // The entries that hold a state: the five code pages, then width folding, kana folding,
        // exclusion, line numbers and romaji. Showing the context and copying with numbers are
        // one-time commands, checked above not to be checkable.
        for (const QAction* item :
             codePages + QList<QAction*>{items[6], items[7], items[8], items[13], items[15]}) {
            QVERIFY2(item->isCheckable(), qPrintable(item->text()));
        }
        // With this policy the view emits a signal for a context menu request instead of handling
        // it itself.
        QCOMPARE(controls(form_).resultList->contextMenuPolicy(), Qt::CustomContextMenu);
    }

    void listAllowsExtendedSelection() {
        QCOMPARE(controls(form_).resultList->selectionMode(), QAbstractItemView::ExtendedSelection);
    }

    void openDialogFilters() {
        // The dialog shows the descriptions exactly, each once, the two blanks in the first one
        // included; the first is chosen.
        const QStringList descriptions{
            QStringLiteral("テキスト csv dat(.txt  .csv .dat)"),
            QStringLiteral("テキスト(.txt)"),
            QStringLiteral("csv(.csv)"),
            QStringLiteral("テキストdat(.dat)"),
            QStringLiteral("プログラムソース(.h .c .cpp .asm)"),
            QStringLiteral("すべてのファイル(*.*)"),
        };
        // The combo box belongs to Qt's own dialog and is found by the name Qt gives it. A
        // platform dialog has no such child, which is why the option is checked at the end.
        auto* types =
            controls(form_).openDialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types != nullptr);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i) {
            shown << types->itemText(i);
        }
        QCOMPARE(shown, descriptions);
        QCOMPARE(controls(form_).openDialog->selectedNameFilter(), descriptions.first());
        QVERIFY(controls(form_).openDialog->testOption(QFileDialog::DontUseNativeDialog));
    }

    void templatePanel() {
        // isHidden() tells that the panel itself is hidden, not merely inside something that is
        // not shown.
        QVERIFY(controls(form_).templateText->isHidden());
        QVERIFY(controls(form_).templateText->isReadOnly());
        QCOMPARE(controls(form_).templateText->lineWrapMode(), QPlainTextEdit::NoWrap);
        const QStringList lines =
            controls(form_).templateText->toPlainText().split(QLatin1Char('\n'));
        // Splitting at each line feed counts a last line without one, and a final line feed would
        // add an empty entry. The size comes first so that the indexes below, counted from 0, are
        // in range.
        QCOMPARE(lines.size(), 38);
        QCOMPARE(lines[10], QStringLiteral("[NRBY]"));
        QCOMPARE(lines[33],
                 QStringLiteral(";再読込確認時間(ミリ秒) (初期値 2000 , 0は作動しません) "));
    }

    // No settings file is written in the scratch, so 2000 is the default, in milliseconds, the
    // same value the template's text names. Polling is off as long as no file has been read.
    void timerAsDesigned() {
        QCOMPARE(form_->fileSession().pollInterval(), 2000u);
        QVERIFY(!form_->fileSession().polling());
    }

  private:
    // Members are destroyed in reverse order, so keeping the scratch first makes the window go
    // before its folder even without cleanup().
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<MainWindow> form_;
};

// Supplies a main() that creates the application object and runs the private slots. The class with
// Q_OBJECT is defined in this source file, so the generated moc code has to be included after it.
QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
