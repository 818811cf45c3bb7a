// Building the form, and the size rule.
//
// The form is laid out by absolute geometry in a client area of 339 x 257, as designed; only the
// result group follows the window's size, and its children (status panel, template panel, list)
// are docked inside it by dockResultGroup() whenever the group's size or the template panel's
// visibility changes.
#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <string_view>

#include "ui/form_colours.h"
#include "ui/result_list_model.h"
#include "ui/main_window.h"
#include "ui/main_window_shared.h"

using narrowby::ui::kClientHeight;
using narrowby::ui::kClientWidth;
using narrowby::ui::kKeywordLimit;

namespace {

// The result group's client area within the box: a 2-pixel border and the caption line above.
constexpr int kGroupBorder = 2;
constexpr int kGroupCaptionHeight = 14;
constexpr int kDockMargin = 3;
constexpr int kPanelHeight = 18;
constexpr int kMemoHeight = 92;

// The designed window font: 12 pixels high, in the face the program's texts were set in, falling
// back to faces that hold Japanese, so that no text shows as empty boxes.
QFont designedFont() {
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                      QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

QFont withPixelSize(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

// "description|patterns|description|patterns..." as the dialog's name filters, each written
// "description (pattern pattern ...)" with the description kept exactly.
QStringList nameFilters(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

}  // namespace

void TForm1::buildForm() {
    setFont(designedFont());
    resize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }

    // Keyword group.
    GroupBox1 = new QGroupBox(QStringLiteral("キーワード検索"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 241, 66);
    GroupBox1->setToolTip(QStringLiteral("ひらがな・カタカナ・漢字・アルファベット"));
    narrowby::ui::paintOwnColour(GroupBox1, narrowby::ui::kLime);

    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(5, 15, 177, 20);
    Edit1->setMaxLength(kKeywordLimit);
    Edit1->setAcceptDrops(false);  // a dropped file is the window's, wherever it lands

    Button1 = new QPushButton(QStringLiteral("絞込"), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(187, 15, 46, 22);
    Button1->setAutoDefault(false);

    Button2 = new QPushButton(QStringLiteral("解除"), GroupBox1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(187, 41, 46, 19);
    Button2->setAutoDefault(false);
    Button2->setToolTip(QStringLiteral("キーワードを全消去(F5キー同等)"));

    RadioButton1 = new QRadioButton(QStringLiteral("AND"), GroupBox1);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(5, 42, 52, 17);
    RadioButton1->setToolTip(QStringLiteral("～と～をすべて含む"));

    RadioButton2 = new QRadioButton(QStringLiteral("OR"), GroupBox1);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setGeometry(63, 42, 49, 17);
    RadioButton2->setToolTip(QStringLiteral("～または～を含む"));

    // Of the two options only the checked one is a tab stop; the arrow keys still move between
    // them, and a click still takes the focus.
    for (QRadioButton* option : {RadioButton1, RadioButton2}) {
        option->setFocusPolicy(Qt::ClickFocus);
        connect(option, &QRadioButton::toggled, option, [option](bool checked) {
            option->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        });
    }

    CheckBox1 = new QCheckBox(QStringLiteral("入力連動"), GroupBox1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(111, 42, 85, 17);
    CheckBox1->setToolTip(QStringLiteral("キーワード変化毎に絞込実行"));

    // Result group. Its children are docked by dockResultGroup().
    GroupBox3 =
        new QGroupBox(QStringLiteral("データ一覧（検索・絞込結果）（F2キー検索一覧変更）"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setGeometry(8, 80, 321, 169);
    GroupBox3->setAutoFillBackground(true);

    ListBox1 = new narrowby::ui::ResultListView(GroupBox3);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    model_ = new narrowby::ui::ResultListModel(&AllLines, this);
    ListBox1->setModel(model_);
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are all alike, so the view never asks each row for its size: a list of millions of
    // rows lays out at once.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ListBox1->setTextElideMode(Qt::ElideNone);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListBox1->viewport()->setMouseTracking(true);
    // A click of any button would focus the list before the list sees it; the window's event
    // filter focuses it on a left-button press instead, so a right click leaves the focus.
    ListBox1->setFocusPolicy(Qt::TabFocus);
    {
        QFont listFont = font();
        listFont.setPointSize(9);  // the designed size; L1FONTSIZE may change it
        ListBox1->setFont(listFont);
    }

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("!"));
    SpeedButton1->setGeometry(255, 4, 23, 19);
    SpeedButton1->setToolTip(QStringLiteral("narrowbyについて"));

    BitBtn9 = new QPushButton(QStringLiteral("終了"), this);
    BitBtn9->setObjectName(QStringLiteral("BitBtn9"));
    BitBtn9->setGeometry(255, 56, 74, 18);
    BitBtn9->setAutoDefault(false);

    Panel1 = new QLabel(QStringLiteral(" (読込ボタンでテキストデータを入力)"), GroupBox3);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setTextFormat(Qt::PlainText);
    Panel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setFont(withPixelSize(font(), 11));
    Panel1->setFocusPolicy(Qt::NoFocus);
    Panel1->setToolTip(Panel1->text());
    // Its own colour, whatever the group's.
    narrowby::ui::paintOwnColour(Panel1, narrowby::ui::buttonFace());

    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("@"));
    SpeedButton2->setGeometry(284, 4, 24, 19);

    Memo1 = new QPlainTextEdit(GroupBox3);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    {
        QStringList lines;
        for (const std::string_view line : narrowby::settings::settingsTemplate()) {
            lines << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        }
        Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    }
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    Memo1->setAcceptDrops(false);
    {
        QPalette palette = Memo1->palette();
        palette.setColor(QPalette::Base, narrowby::ui::kYellow);
        Memo1->setPalette(palette);
    }
    Memo1->hide();

    Button4 = new QPushButton(QStringLiteral("読込"), this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setGeometry(255, 28, 42, 22);
    Button4->setAutoDefault(false);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file is accepted; the load then reports it.
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    // "*.*" would pass only names holding a dot here; every file is "*".
    const QStringList filters = nameFilters(QStringLiteral(
        "テキスト csv dat(.txt  .csv .dat)|*.txt;*.csv;*.dat|テキスト(.txt)|*.txt|csv(.csv)|*.csv|"
        "テキストdat(.dat)|*.dat|プログラムソース(.h .c .cpp .asm)|*.h;*.c;*.cpp;*.asm|"
        "すべてのファイル(*.*)|*"));
    OpenDialog1->setNameFilters(filters);
    // The dialog merges runs of blanks in what it is given; its list of file types shows the
    // descriptions as written. The dialog picks filters by position, so only the shown text
    // changes.
    if (auto* types = OpenDialog1->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        types != nullptr && types->count() == filters.size()) {
        for (int i = 0; i < types->count(); ++i) {
            types->setItemText(i, filters[i]);
        }
    }

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N2 = PopupMenu1->addAction(QStringLiteral("選択中の行をコピー"));
    N2->setObjectName(QStringLiteral("N2"));
    N1 = PopupMenu1->addAction(QStringLiteral("検索結果すべてをコピー"));
    N1->setObjectName(QStringLiteral("N1"));
    N4 = PopupMenu1->addSeparator();
    N4->setObjectName(QStringLiteral("N4"));
    N5 = PopupMenu1->addAction(QStringLiteral("選択中の１行をキーワード検索枠へコピー"));
    N5->setObjectName(QStringLiteral("N5"));
    N6 = PopupMenu1->addSeparator();
    N6->setObjectName(QStringLiteral("N6"));
    // Not a group of exclusive items: while the choice is automatic, the automatic item and the
    // detected code page's are both checked.
    CodePageMenu = PopupMenu1->addMenu(QStringLiteral("文字コード"));
    CodePageMenu->setObjectName(QStringLiteral("CodePageMenu"));
    auto addCheckable = [](QMenu* menu, const QString& text, const char* name) {
        QAction* item = menu->addAction(text);
        item->setObjectName(QLatin1String(name));
        item->setCheckable(true);
        return item;
    };
    CodePageAuto = addCheckable(CodePageMenu, QStringLiteral("自動判別"), "CodePageAuto");
    CodePageSjis = addCheckable(CodePageMenu, QStringLiteral("Shift_JIS"), "CodePageSjis");
    CodePageUtf8 = addCheckable(CodePageMenu, QStringLiteral("UTF-8"), "CodePageUtf8");
    CodePageEucJp = addCheckable(CodePageMenu, QStringLiteral("EUC-JP"), "CodePageEucJp");
    CodePageUtf16 = addCheckable(CodePageMenu, QStringLiteral("UTF-16"), "CodePageUtf16");
    FoldWidthItem =
        addCheckable(PopupMenu1, QStringLiteral("全角・半角を区別しない"), "FoldWidthItem");
    FoldKanaItem =
        addCheckable(PopupMenu1, QStringLiteral("ひらがな・カタカナを区別しない"), "FoldKanaItem");

    SpeedButton3 = new QToolButton(this);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("再"));
    SpeedButton3->setGeometry(303, 28, 26, 22);

    for (QToolButton* button : {SpeedButton1, SpeedButton2, SpeedButton3}) {
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    SpeedButton1->setFont(withPixelSize(font(), 11));
    SpeedButton2->setFont(withPixelSize(font(), 11));

    // Reads a running load's progress into the status panel.
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(100);
    connect(progressTimer_, &QTimer::timeout, this, [this] { showLoadProgress(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(2000);

    // Tab order: the keyword group, the result group, the open and exit buttons.
    QWidget::setTabOrder(Edit1, Button1);
    QWidget::setTabOrder(Button1, Button2);
    QWidget::setTabOrder(Button2, RadioButton1);
    QWidget::setTabOrder(RadioButton1, RadioButton2);
    QWidget::setTabOrder(RadioButton2, CheckBox1);
    QWidget::setTabOrder(CheckBox1, ListBox1);
    QWidget::setTabOrder(ListBox1, Memo1);
    QWidget::setTabOrder(Memo1, Button4);
    QWidget::setTabOrder(Button4, BitBtn9);

    dockResultGroup();
}

void TForm1::dockResultGroup() {
    if (GroupBox3 == nullptr || Panel1 == nullptr || ListBox1 == nullptr || Memo1 == nullptr) {
        return;
    }
    const QRect client =
        GroupBox3->rect().adjusted(kGroupBorder, kGroupCaptionHeight, -kGroupBorder, -kGroupBorder);
    const int left = client.left() + kDockMargin;
    const int width = std::max(0, client.width() - 2 * kDockMargin);
    int top = client.top();                       // first free row from the top
    int bottom = client.top() + client.height();  // first row below the free area

    Panel1->setGeometry(left, top + kDockMargin, width, kPanelHeight);
    top += kDockMargin + kPanelHeight + kDockMargin;

    if (!Memo1->isHidden()) {
        const int memoTop = bottom - kDockMargin - kMemoHeight;
        Memo1->setGeometry(left, memoTop, width, kMemoHeight);
        bottom = memoTop - kDockMargin;
    }
    ListBox1->setGeometry(left, top + kDockMargin, width,
                          std::max(0, bottom - kDockMargin - (top + kDockMargin)));
}

void TForm1::FormResize() {
    if (GroupBox3 == nullptr) {
        return;
    }
    const int left = GroupBox3->x();
    const int top = GroupBox3->y();
    GroupBox3->setGeometry(left, top, width() - 2 * left, height() - top - 5);
    dockResultGroup();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    runGuarded([this] { FormResize(); });
}
