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

// Checks the main window against fixed figures and texts, mostly right after it starts with no
// arguments and no data file. init() builds and shows a new window for every test and every data
// row, so what one test resizes, recolours or focuses does not reach the next. The table-driven
// tests for places and tooltips find widgets by object name, while the others use the window's
// public members. The pixel figures depend on each other: a changed margin or height in the result
// group shows up in several tests at once.
class WindowLayoutTest : public QObject {
    Q_OBJECT

  private slots:
    // The window has to be active, not just visible, because the focus tests read the
    // application's focus widget, which is null while no window has the focus. If the check fails
    // here, Qt Test skips the test function.
    void init() {
        scratch_ = std::make_unique<Scratch>();
        form_ = scratch_->start();
        QVERIFY(showActive(form_.get()));
    }
    // The window goes first, while the folder it was started from still exists; the scratch
    // removes that folder when it is destroyed.
    void cleanup() {
        form_.reset();
        scratch_.reset();
    }

    // The names are object names, looked up with findChild() below, so renaming an object breaks
    // its row even if the member keeps its name.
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
        // The list begins 6 pixels under the status panel, 17 + 18 + 3 + 3 = 41, and ends at 41 +
        // 126 = 167, which is the group's height of 172 less the 2-pixel frame and the 3-pixel
        // margin at the bottom.
        QTest::newRow("resultList") << "resultList" << QRect(5, 41, 313, 126);
    }
    void placesAndSizes() {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        auto* widget = form_->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->geometry(), geometry);
    }

    void clientAreaAndMinimum() {
        QCOMPARE(form_->size(), QSize(339, 257));
        // Both sides are below the minimum, so the window stays at its starting size, which is
        // also its smallest.
        form_->resize(200, 100);
        QCOMPARE(form_->size(), QSize(339, 257));
        // Only the height is too small this time: the 120 asked for becomes 257.
        form_->resize(339, 120);
        QCOMPARE(form_->height(), 257);
    }

    // One row grows both sides and the other two grow one each, so a group tied to the window in a
    // single direction fails at least one of them.
    void resultGroupFollowsTheWindow_data() {
        QTest::addColumn<QSize>("client");
        QTest::newRow("wider and taller") << QSize(640, 480);
        QTest::newRow("only wider") << QSize(900, 257);
        QTest::newRow("only taller") << QSize(339, 700);
    }
    void resultGroupFollowsTheWindow() {
        QFETCH(QSize, client);
        const QRect keywordGroup = form_->keywordGroup->geometry();
        const QRect openButton = form_->openButton->geometry();
        form_->resize(client);
        // The group keeps 8 pixels free on the left and right and 5 at the bottom, below its fixed
        // top of 80. A client area of 640 by 480 therefore gives 624 by 395. The check waits
        // because the new geometry may arrive with a later event; the checks after it read at
        // once.
        QTRY_COMPARE(form_->resultGroup->geometry(),
                     QRect(8, 80, client.width() - 16, client.height() - 85));
        QCOMPARE(form_->keywordGroup->geometry(), keywordGroup);
        QCOMPARE(form_->openButton->geometry(), openButton);
        // The status panel keeps its height; the list fills the rest of the group.
        QCOMPARE(form_->statusPanel->geometry(), QRect(5, 17, client.width() - 16 - 10, 18));
        // QRect::bottom() is the last row inside the rectangle, not the one after it, hence the
        // extra 1: with a group 172 high it is 172 - 2 - 3 - 1 = 166.
        QCOMPARE(form_->resultList->geometry().bottom(), form_->resultGroup->height() - 2 - 3 - 1);
    }

    void templatePanelTakesRoomFromTheList() {
        form_->templateText->show();
        // The geometry is read without waiting, so the group's layout has to be up to date by the
        // time show() returns.
        QCOMPARE(form_->templateText->geometry(), QRect(5, 75, 313, 92));
        // The panel and the gap above it come out of the list's height alone: 28 + 6 + 92 = 126.
        // The list's top stays at 41, and hiding the panel gives all of the room back.
        QCOMPARE(form_->resultList->geometry(), QRect(5, 41, 313, 28));
        form_->templateText->hide();
        QCOMPARE(form_->resultList->geometry(), QRect(5, 41, 313, 126));
    }

    void captions() {
        QCOMPARE(form_->keywordGroup->title(), QStringLiteral("キーワード検索"));
        QCOMPARE(form_->resultGroup->title(),
                 QStringLiteral("データ一覧（検索・絞込結果）（F2キー検索一覧変更）"));
        QCOMPARE(form_->filterButton->text(), QStringLiteral("絞込"));
        QCOMPARE(form_->clearButton->text(), QStringLiteral("解除"));
        QCOMPARE(form_->openButton->text(), QStringLiteral("読込"));
        QCOMPARE(form_->exitButton->text(), QStringLiteral("終了"));
        QCOMPARE(form_->aboutButton->text(), QStringLiteral("!"));
        QCOMPARE(form_->templateButton->text(), QStringLiteral("@"));
        QCOMPARE(form_->reloadButton->text(), QStringLiteral("再"));
        QCOMPARE(form_->allTermsRadio->text(), QStringLiteral("AND"));
        QCOMPARE(form_->anyTermRadio->text(), QStringLiteral("OR"));
        QCOMPARE(form_->liveFilterCheck->text(), QStringLiteral("入力連動"));
        // The leading blank is part of the text and is compared too.
        QCOMPARE(form_->statusPanel->text(), QStringLiteral(" (読込ボタンでテキストデータを入力)"));
        QCOMPARE(form_->keywordBox->text(), QString());
        QCOMPARE(form_->keywordBox->maxLength(), 100);
        QCOMPARE(form_->resultList->model()->rowCount(), 0);
    }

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
        // While no file is loaded the tip is the same text as the panel's caption in captions(),
        // so the two have to change together.
        QTest::newRow("statusPanel as designed")
            << "statusPanel" << QStringLiteral(" (読込ボタンでテキストデータを入力)");
    }
    void tooltips() {
        QFETCH(QString, name);
        QFETCH(QString, tip);
        auto* widget = form_->findChild<QWidget*>(name);
        QVERIFY(widget != nullptr);
        // A null and an empty QString compare equal, so the rows with QString() pass for any
        // widget without a tip.
        QCOMPARE(widget->toolTip(), tip);
    }

    // Qt offers a tooltip event to the parent when a widget has no tip of its own. The box
    // therefore needs three things: no tip, the group as its direct parent, and a tip on that
    // group.
    void keywordBoxShowsItsGroupsTip() {
        // The box has no tip; its group box's tip is the nearest one.
        QVERIFY(form_->keywordBox->toolTip().isEmpty());
        QCOMPARE(form_->keywordBox->parentWidget(), form_->keywordGroup);
        QVERIFY(!form_->keywordGroup->toolTip().isEmpty());
    }

    void colours() {
        const QColor lime(0, 255, 0);
        QCOMPARE(form_->keywordGroup->palette().color(QPalette::Window), lime);
        // A plain child widget does not fill its background with the palette's window colour
        // unless this is on, so the palette check alone would not prove that the colour is seen.
        QVERIFY(form_->keywordGroup->autoFillBackground());
        QCOMPARE(form_->templateText->palette().color(QPalette::Base), QColor(255, 255, 0));
        // The check box and the radio buttons show their group's colour (as the style shades
        // the group's inside): paint the group and look at their top left corners.
        const QImage group = form_->keywordGroup->grab().toImage();
        for (const QWidget* control : {static_cast<QWidget*>(form_->liveFilterCheck),
                                       static_cast<QWidget*>(form_->allTermsRadio),
                                       static_cast<QWidget*>(form_->anyTermRadio)}) {
            // A control's geometry is in its parent's coordinates, and the image is of that
            // parent, so the position needs no conversion.
            const QColor seen = group.pixel(control->geometry().topLeft() + QPoint(1, 0));
            // The bounds leave room for the style's shading; an exact comparison with lime would
            // depend on the style.
            QVERIFY2(seen.red() < 16 && seen.green() > 230 && seen.blue() < 16,
                     qPrintable(control->objectName() + " shows " + seen.name()));
        }
    }

    void statusPanelKeepsItsOwnColour() {
        const QColor aqua(0, 255, 255);
        QPalette palette = form_->resultGroup->palette();
        palette.setColor(QPalette::Window, aqua);
        // Child widgets inherit palette colours they have not set themselves, so this would turn
        // the status panel aqua if it had no colour of its own.
        form_->resultGroup->setPalette(palette);
        const QImage group = form_->resultGroup->grab().toImage();
        const QRect panel = form_->statusPanel->geometry();
        // The sample is taken close to the panel's right edge, halfway down.
        QVERIFY(QColor(group.pixel(panel.right() - 3, panel.center().y())) != aqua);
        // Column 3 lies between the 2-pixel frame and the list, which begins at 5, so it shows the
        // group's own background. It proves that the aqua was painted at all; without it the check
        // above could pass on a group that never changed colour.
        const QColor inside = group.pixel(3, group.height() / 2);
        QVERIFY2(inside.red() < 16 && inside.green() > 230 && inside.blue() > 230,
                 qPrintable(inside.name()));
    }

    void fontsShowJapanese() {
        const QFont font = form_->keywordBox->font();
        // pixelSize() returns -1 for a font sized in points, and pointSize() returns -1 for one
        // sized in pixels. These checks therefore fix the unit as well as the number, and the list
        // is the one sized in points here.
        QCOMPARE(font.pixelSize(), 12);
        // families() returns the names asked for, whether or not such a font is installed, which
        // is why a glyph is looked up at the end.
        QVERIFY(font.families().contains(QStringLiteral("IPAPGothic")));
        QCOMPARE(form_->statusPanel->font().pixelSize(), 11);
        QCOMPARE(form_->aboutButton->font().pixelSize(), 11);
        QCOMPARE(form_->templateButton->font().pixelSize(), 11);
        QCOMPARE(form_->resultList->font().pointSize(), 9);
        QVERIFY(QFontMetrics(font).inFont(QChar(0x691C)));  // 検
    }

    // With this policy a click on one of these leaves the focus where it was, for example in the
    // keyword box, and Tab passes them by, as the lists in tabOrder() expect.
    void speedButtonsAndPanelTakeNoFocus() {
        for (QWidget* widget : {static_cast<QWidget*>(form_->aboutButton),
                                static_cast<QWidget*>(form_->templateButton),
                                static_cast<QWidget*>(form_->reloadButton),
                                static_cast<QWidget*>(form_->statusPanel)}) {
            QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
        }
        QVERIFY(form_->aboutButton->autoRaise());
    }

    void tabOrder_data() {
        QTest::addColumn<bool>("templateShown");
        QTest::addColumn<bool>("orChecked");
        QTest::addColumn<QStringList>("order");
        // Of the two radio buttons only the checked one is a tab stop, so a row names one of them
        // and never both. Each list ends with the keyword box again to show that the order closes
        // into a ring.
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
        // A hidden widget is no tab stop, so the template text appears only in the row that shows
        // it.
        form_->templateText->setVisible(templateShown);
        (orChecked ? form_->anyTermRadio : form_->allTermsRadio)->setChecked(true);
        form_->keywordBox->setFocus(Qt::TabFocusReason);
        QStringList seen{QApplication::focusWidget()->objectName()};
        // The first name is already noted, so a list of nine names takes eight presses. The focus
        // widget is asked for anew each time because every Tab moves it.
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, order);
    }

    void firstFocusIsTheKeywordBox() {
        // Nothing here sets the focus; the check waits because it can arrive with events after the
        // window becomes active.
        QTRY_COMPARE(QApplication::focusWidget(), form_->keywordBox);
    }

    void popupMenu() {
        const QList<QAction*> items = form_->resultMenu->actions();
        // Separators and the submenu's entry count as actions too. Inserting an item means raising
        // this count and shifting every index after it, including those in the list of checkable
        // items further down.
        QCOMPARE(items.size(), 16);
        QCOMPARE(items[0], form_->copySelectedAction);
        QCOMPARE(items[1], form_->copyAllAction);
        QCOMPARE(items[2], form_->copySeparator);
        QCOMPARE(items[3], form_->copyToKeywordsAction);
        QCOMPARE(form_->copySelectedAction->text(), QStringLiteral("選択中の行をコピー"));
        QCOMPARE(form_->copyAllAction->text(), QStringLiteral("検索結果すべてをコピー"));
        QVERIFY(form_->copySeparator->isSeparator());
        QCOMPARE(form_->copyToKeywordsAction->text(),
                 QStringLiteral("選択中の１行をキーワード検索枠へコピー"));
        QCOMPARE(items[4], form_->codePageSeparator);
        QVERIFY(form_->codePageSeparator->isSeparator());
        // A submenu appears in its parent's list as its menuAction(), not as the menu itself.
        QCOMPARE(items[5], form_->codePageMenu->menuAction());
        QCOMPARE(form_->codePageMenu->title(), QStringLiteral("文字コード"));
        QCOMPARE(items[6], form_->foldWidthAction);
        QCOMPARE(items[7], form_->foldKanaAction);
        QCOMPARE(items[8], form_->excludeAction);
        QCOMPARE(items[9], form_->showAllAction);
        QCOMPARE(items[10], form_->clearHistoryAction);
        QCOMPARE(form_->foldWidthAction->text(), QStringLiteral("全角・半角を区別しない"));
        QCOMPARE(form_->foldKanaAction->text(), QStringLiteral("ひらがな・カタカナを区別しない"));
        // The items for reading a line in its place and for line numbers come after the others.
        QCOMPARE(items[11], form_->contextSeparator);
        QVERIFY(form_->contextSeparator->isSeparator());
        QCOMPARE(items[12], form_->showContextAction);
        QCOMPARE(items[13], form_->lineNumbersAction);
        QCOMPARE(items[14], form_->copyNumberedAction);
        QCOMPARE(items[15], form_->romajiAction);
        QCOMPARE(form_->romajiAction->text(), QStringLiteral("ローマ字で検索"));
        QCOMPARE(form_->showContextAction->text(), QStringLiteral("前後の行を表示"));
        QCOMPARE(form_->lineNumbersAction->text(), QStringLiteral("行番号を表示"));
        QCOMPARE(form_->copyNumberedAction->text(), QStringLiteral("行番号付きでコピー"));
        // These two do something once when chosen, so they carry no check mark, unlike the line
        // number item, which is a switch that starts off.
        QVERIFY(!form_->showContextAction->isCheckable());
        QVERIFY(!form_->copyNumberedAction->isCheckable());
        QVERIFY(!form_->lineNumbersAction->isChecked());
        const QList<QAction*> codePages = form_->codePageMenu->actions();
        QCOMPARE(codePages, (QList<QAction*>{form_->codePageAutoAction, form_->codePageSjisAction,
                                             form_->codePageUtf8Action, form_->codePageEucJpAction,
                                             form_->codePageUtf16Action}));
        QStringList codePageTexts;
        for (const QAction* item : codePages) {
            codePageTexts << item->text();
        }
        QCOMPARE(codePageTexts,
                 (QStringList{"自動判別", "Shift_JIS", "UTF-8", "EUC-JP", "UTF-16"}));
        // The five code pages are joined with the five switches of the main menu. A plain command
        // put at one of these indexes makes the check fail with that item's text.
        for (const QAction* item :
             codePages + QList<QAction*>{items[6], items[7], items[8], items[13], items[15]}) {
            QVERIFY2(item->isCheckable(), qPrintable(item->text()));
        }
        // With this policy the list shows no menu itself but emits customContextMenuRequested, so
        // the menu appears only if a handler opens it.
        QCOMPARE(form_->resultList->contextMenuPolicy(), Qt::CustomContextMenu);
    }

    void listAllowsExtendedSelection() {
        QCOMPARE(form_->resultList->selectionMode(), QAbstractItemView::ExtendedSelection);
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
        // This is the object name Qt gives the type box inside its own dialog. A native dialog has
        // no such child, so the lookup depends on the option checked at the end.
        auto* types = form_->openDialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types != nullptr);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i) {
            shown << types->itemText(i);
        }
        QCOMPARE(shown, descriptions);
        QCOMPARE(form_->openDialog->selectedNameFilter(), descriptions.first());
        QVERIFY(form_->openDialog->testOption(QFileDialog::DontUseNativeDialog));
    }

    void templatePanel() {
        QVERIFY(form_->templateText->isHidden());
        QVERIFY(form_->templateText->isReadOnly());
        QCOMPARE(form_->templateText->lineWrapMode(), QPlainTextEdit::NoWrap);
        const QStringList lines = form_->templateText->toPlainText().split(QLatin1Char('\n'));
        // split() keeps empty parts, so blank lines count, and so would one after a closing line
        // break.
        QCOMPARE(lines.size(), 38);
        // The indexes start at 0, so this is the eleventh line. A line added to the template above
        // it shifts both this index and the next.
        QCOMPARE(lines[10], QStringLiteral("[NRBY]"));
        QCOMPARE(lines[33],
                 QStringLiteral(";再読込確認時間(ミリ秒) (初期値 2000 , 0は作動しません) "));
    }

    void timerAsDesigned() {
        // The interval equals the initial value of 2000 that the template text gives for the
        // reload check. With no file loaded the timer must not be running.
        QCOMPARE(form_->reloadTimer->interval(), 2000);
        QVERIFY(!form_->reloadTimer->isActive());
    }

  private:
    // Members are destroyed in reverse order, so the window still goes before its folder if
    // cleanup() has not run.
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<MainWindow> form_;
};

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
