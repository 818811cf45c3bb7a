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

class WindowLayoutTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        scratch_ = std::make_unique<Scratch>();
        form_ = scratch_->start();
        QVERIFY(showActive(form_.get()));
    }
    void cleanup() {
        form_.reset();
        scratch_.reset();
    }

    void placesAndSizes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");  // in the parent's coordinates
        // On the window.
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(8, 8, 241, 66);
        QTest::newRow("GroupBox3") << "GroupBox3" << QRect(8, 80, 323, 172);
        QTest::newRow("Button4") << "Button4" << QRect(255, 28, 42, 22);
        QTest::newRow("BitBtn9") << "BitBtn9" << QRect(255, 56, 74, 18);
        QTest::newRow("SpeedButton1") << "SpeedButton1" << QRect(255, 4, 23, 19);
        QTest::newRow("SpeedButton2") << "SpeedButton2" << QRect(284, 4, 24, 19);
        QTest::newRow("SpeedButton3") << "SpeedButton3" << QRect(303, 28, 26, 22);
        // In the keyword group.
        QTest::newRow("Edit1") << "Edit1" << QRect(5, 15, 177, 20);
        QTest::newRow("Button1") << "Button1" << QRect(187, 15, 46, 22);
        QTest::newRow("Button2") << "Button2" << QRect(187, 41, 46, 19);
        QTest::newRow("RadioButton1") << "RadioButton1" << QRect(5, 42, 52, 17);
        QTest::newRow("RadioButton2") << "RadioButton2" << QRect(63, 42, 49, 17);
        QTest::newRow("CheckBox1") << "CheckBox1" << QRect(111, 42, 85, 17);
        // Docked in the result group (client area from 2, 14; 3-pixel margins), memo hidden.
        QTest::newRow("Panel1") << "Panel1" << QRect(5, 17, 313, 18);
        QTest::newRow("ListBox1") << "ListBox1" << QRect(5, 41, 313, 126);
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
        form_->resize(200, 100);
        QCOMPARE(form_->size(), QSize(339, 257));
        form_->resize(339, 120);
        QCOMPARE(form_->height(), 257);
    }

    void resultGroupFollowsTheWindow_data() {
        QTest::addColumn<QSize>("client");
        QTest::newRow("wider and taller") << QSize(640, 480);
        QTest::newRow("only wider") << QSize(900, 257);
        QTest::newRow("only taller") << QSize(339, 700);
    }
    void resultGroupFollowsTheWindow() {
        QFETCH(QSize, client);
        const QRect keywordGroup = form_->GroupBox1->geometry();
        const QRect openButton = form_->Button4->geometry();
        form_->resize(client);
        QTRY_COMPARE(form_->GroupBox3->geometry(),
                     QRect(8, 80, client.width() - 16, client.height() - 85));
        QCOMPARE(form_->GroupBox1->geometry(), keywordGroup);
        QCOMPARE(form_->Button4->geometry(), openButton);
        // The status panel keeps its height; the list fills the rest of the group.
        QCOMPARE(form_->Panel1->geometry(), QRect(5, 17, client.width() - 16 - 10, 18));
        QCOMPARE(form_->ListBox1->geometry().bottom(), form_->GroupBox3->height() - 2 - 3 - 1);
    }

    void templatePanelTakesRoomFromTheList() {
        form_->Memo1->show();
        QCOMPARE(form_->Memo1->geometry(), QRect(5, 75, 313, 92));
        QCOMPARE(form_->ListBox1->geometry(), QRect(5, 41, 313, 28));
        form_->Memo1->hide();
        QCOMPARE(form_->ListBox1->geometry(), QRect(5, 41, 313, 126));
    }

    void captions() {
        QCOMPARE(form_->GroupBox1->title(), QStringLiteral("キーワード検索"));
        QCOMPARE(form_->GroupBox3->title(),
                 QStringLiteral("データ一覧（検索・絞込結果）（F2キー検索一覧変更）"));
        QCOMPARE(form_->Button1->text(), QStringLiteral("絞込"));
        QCOMPARE(form_->Button2->text(), QStringLiteral("解除"));
        QCOMPARE(form_->Button4->text(), QStringLiteral("読込"));
        QCOMPARE(form_->BitBtn9->text(), QStringLiteral("終了"));
        QCOMPARE(form_->SpeedButton1->text(), QStringLiteral("!"));
        QCOMPARE(form_->SpeedButton2->text(), QStringLiteral("@"));
        QCOMPARE(form_->SpeedButton3->text(), QStringLiteral("再"));
        QCOMPARE(form_->RadioButton1->text(), QStringLiteral("AND"));
        QCOMPARE(form_->RadioButton2->text(), QStringLiteral("OR"));
        QCOMPARE(form_->CheckBox1->text(), QStringLiteral("入力連動"));
        QCOMPARE(form_->Panel1->text(), QStringLiteral(" (読込ボタンでテキストデータを入力)"));
        QCOMPARE(form_->Edit1->text(), QString());
        QCOMPARE(form_->Edit1->maxLength(), 100);
        QCOMPARE(form_->ListBox1->model()->rowCount(), 0);
    }

    void tooltips_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        QTest::newRow("GroupBox1")
            << "GroupBox1" << QStringLiteral("ひらがな・カタカナ・漢字・アルファベット");
        QTest::newRow("Edit1 has none of its own") << "Edit1" << QString();
        QTest::newRow("Button2") << "Button2" << QStringLiteral("キーワードを全消去(F5キー同等)");
        QTest::newRow("RadioButton1") << "RadioButton1" << QStringLiteral("～と～をすべて含む");
        QTest::newRow("RadioButton2") << "RadioButton2" << QStringLiteral("～または～を含む");
        QTest::newRow("CheckBox1") << "CheckBox1" << QStringLiteral("キーワード変化毎に絞込実行");
        QTest::newRow("SpeedButton1") << "SpeedButton1" << QStringLiteral("narrowbyについて");
        QTest::newRow("SpeedButton2") << "SpeedButton2" << QString();
        QTest::newRow("BitBtn9") << "BitBtn9" << QString();
        QTest::newRow("GroupBox3") << "GroupBox3" << QString();
        QTest::newRow("Memo1") << "Memo1" << QString();
        QTest::newRow("Button4 without a file") << "Button4" << QString();
        QTest::newRow("Panel1 as designed")
            << "Panel1" << QStringLiteral(" (読込ボタンでテキストデータを入力)");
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
        QVERIFY(form_->Edit1->toolTip().isEmpty());
        QCOMPARE(form_->Edit1->parentWidget(), form_->GroupBox1);
        QVERIFY(!form_->GroupBox1->toolTip().isEmpty());
    }

    void colours() {
        const QColor lime(0, 255, 0);
        QCOMPARE(form_->GroupBox1->palette().color(QPalette::Window), lime);
        QVERIFY(form_->GroupBox1->autoFillBackground());
        QCOMPARE(form_->Memo1->palette().color(QPalette::Base), QColor(255, 255, 0));
        // The check box and the radio buttons show their group's colour (as the style shades
        // the group's inside): paint the group and look at their top left corners.
        const QImage group = form_->GroupBox1->grab().toImage();
        for (const QWidget* control :
             {static_cast<QWidget*>(form_->CheckBox1), static_cast<QWidget*>(form_->RadioButton1),
              static_cast<QWidget*>(form_->RadioButton2)}) {
            const QColor seen = group.pixel(control->geometry().topLeft() + QPoint(1, 0));
            QVERIFY2(seen.red() < 16 && seen.green() > 230 && seen.blue() < 16,
                     qPrintable(control->objectName() + " shows " + seen.name()));
        }
    }

    void statusPanelKeepsItsOwnColour() {
        const QColor aqua(0, 255, 255);
        QPalette palette = form_->GroupBox3->palette();
        palette.setColor(QPalette::Window, aqua);
        form_->GroupBox3->setPalette(palette);
        const QImage group = form_->GroupBox3->grab().toImage();
        const QRect panel = form_->Panel1->geometry();
        QVERIFY(QColor(group.pixel(panel.right() - 3, panel.center().y())) != aqua);
        const QColor inside = group.pixel(3, group.height() / 2);
        QVERIFY2(inside.red() < 16 && inside.green() > 230 && inside.blue() > 230,
                 qPrintable(inside.name()));
    }

    void fontsShowJapanese() {
        const QFont font = form_->Edit1->font();
        QCOMPARE(font.pixelSize(), 12);
        QVERIFY(font.families().contains(QStringLiteral("IPAPGothic")));
        QCOMPARE(form_->Panel1->font().pixelSize(), 11);
        QCOMPARE(form_->SpeedButton1->font().pixelSize(), 11);
        QCOMPARE(form_->SpeedButton2->font().pixelSize(), 11);
        QCOMPARE(form_->ListBox1->font().pointSize(), 9);
        QVERIFY(QFontMetrics(font).inFont(QChar(0x691C)));  // 検
    }

    void speedButtonsAndPanelTakeNoFocus() {
        for (QWidget* widget :
             {static_cast<QWidget*>(form_->SpeedButton1),
              static_cast<QWidget*>(form_->SpeedButton2),
              static_cast<QWidget*>(form_->SpeedButton3), static_cast<QWidget*>(form_->Panel1)}) {
            QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
        }
        QVERIFY(form_->SpeedButton1->autoRaise());
    }

    void tabOrder_data() {
        QTest::addColumn<bool>("templateShown");
        QTest::addColumn<bool>("orChecked");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("AND, no template")
            << false << false
            << QStringList{"Edit1",    "Button1", "Button2", "RadioButton1", "CheckBox1",
                           "ListBox1", "Button4", "BitBtn9", "Edit1"};
        QTest::newRow("OR, template shown")
            << true << true
            << QStringList{"Edit1",    "Button1", "Button2", "RadioButton2", "CheckBox1",
                           "ListBox1", "Memo1",   "Button4", "BitBtn9",      "Edit1"};
    }
    void tabOrder() {
        QFETCH(bool, templateShown);
        QFETCH(bool, orChecked);
        QFETCH(QStringList, order);
        form_->Memo1->setVisible(templateShown);
        (orChecked ? form_->RadioButton2 : form_->RadioButton1)->setChecked(true);
        form_->Edit1->setFocus(Qt::TabFocusReason);
        QStringList seen{QApplication::focusWidget()->objectName()};
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, order);
    }

    void firstFocusIsTheKeywordBox() { QTRY_COMPARE(QApplication::focusWidget(), form_->Edit1); }

    void popupMenu() {
        const QList<QAction*> items = form_->PopupMenu1->actions();
        QCOMPARE(items.size(), 8);
        QCOMPARE(items[0], form_->N2);
        QCOMPARE(items[1], form_->N1);
        QCOMPARE(items[2], form_->N4);
        QCOMPARE(items[3], form_->N5);
        QCOMPARE(form_->N2->text(), QStringLiteral("選択中の行をコピー"));
        QCOMPARE(form_->N1->text(), QStringLiteral("検索結果すべてをコピー"));
        QVERIFY(form_->N4->isSeparator());
        QCOMPARE(form_->N5->text(), QStringLiteral("選択中の１行をキーワード検索枠へコピー"));
        QCOMPARE(items[4], form_->N6);
        QVERIFY(form_->N6->isSeparator());
        QCOMPARE(items[5], form_->CodePageMenu->menuAction());
        QCOMPARE(form_->CodePageMenu->title(), QStringLiteral("文字コード"));
        QCOMPARE(items[6], form_->FoldWidthItem);
        QCOMPARE(items[7], form_->FoldKanaItem);
        QCOMPARE(form_->FoldWidthItem->text(), QStringLiteral("全角・半角を区別しない"));
        QCOMPARE(form_->FoldKanaItem->text(), QStringLiteral("ひらがな・カタカナを区別しない"));
        const QList<QAction*> codePages = form_->CodePageMenu->actions();
        QCOMPARE(codePages,
                 (QList<QAction*>{form_->CodePageAuto, form_->CodePageSjis, form_->CodePageUtf8,
                                  form_->CodePageEucJp, form_->CodePageUtf16}));
        QStringList codePageTexts;
        for (const QAction* item : codePages) {
            codePageTexts << item->text();
        }
        QCOMPARE(codePageTexts,
                 (QStringList{"自動判別", "Shift_JIS", "UTF-8", "EUC-JP", "UTF-16"}));
        for (const QAction* item : codePages + QList<QAction*>{items[6], items[7]}) {
            QVERIFY2(item->isCheckable(), qPrintable(item->text()));
        }
        QCOMPARE(form_->ListBox1->contextMenuPolicy(), Qt::CustomContextMenu);
    }

    void listAllowsExtendedSelection() {
        QCOMPARE(form_->ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
    }

    void openDialogFilters() {
        const QStringList expected{
            QStringLiteral("テキスト csv dat(.txt  .csv .dat) (*.txt *.csv *.dat)"),
            QStringLiteral("テキスト(.txt) (*.txt)"),
            QStringLiteral("csv(.csv) (*.csv)"),
            QStringLiteral("テキストdat(.dat) (*.dat)"),
            QStringLiteral("プログラムソース(.h .c .cpp .asm) (*.h *.c *.cpp *.asm)"),
            QStringLiteral("すべてのファイル(*.*) (*)"),
        };
        // The dialog shows the descriptions exactly, the two blanks in the first one included.
        auto* types = form_->OpenDialog1->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types != nullptr);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i) {
            shown << types->itemText(i);
        }
        QCOMPARE(shown, expected);
        QCOMPARE(form_->OpenDialog1->selectedNameFilter(), expected.first());
        QVERIFY(form_->OpenDialog1->testOption(QFileDialog::DontUseNativeDialog));
    }

    void templatePanel() {
        QVERIFY(form_->Memo1->isHidden());
        QVERIFY(form_->Memo1->isReadOnly());
        QCOMPARE(form_->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
        const QStringList lines = form_->Memo1->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 38);
        QCOMPARE(lines[10], QStringLiteral("[NRBY]"));
        QCOMPARE(lines[33],
                 QStringLiteral(";再読込確認時間(ミリ秒) (初期値 2000 , 0は作動しません) "));
    }

    void timerAsDesigned() {
        QCOMPARE(form_->Timer1->interval(), 2000);
        QVERIFY(!form_->Timer1->isActive());
    }

  private:
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<TForm1> form_;
};

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
