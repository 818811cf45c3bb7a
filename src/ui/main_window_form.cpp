// Building the form, and the size rule.
//
// The form is laid out by absolute geometry in a client area of 339 x 257, as designed; only the
// result group follows the window's size, and its children (status panel, template panel, list)
// are docked inside it by dockResultGroup() whenever the group's size or the template panel's
// visibility changes.
#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <string_view>

#include "ui/code_page_note_text.h"
#include "ui/form_colours.h"
#include "ui/keyword_history.h"
#include "ui/main_window.h"
#include "ui/main_window_shared.h"
#include "ui/open_dialog_name_box.h"
#include "ui/quoted_name_guard.h"
#include "ui/result_list_model.h"

using narrowby::ui::kClientHeight;
using narrowby::ui::kClientWidth;
using narrowby::ui::keepQuotedNames;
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

// Shows beside a popup item the key that runs its command in the list. The key stays the list's:
// the item's shortcut is one for the menu alone, which has the keyboard only while it is open.
void showKeyOf(QAction* item, const QKeySequence& key) {
    item->setShortcut(key);
    item->setShortcutContext(Qt::WidgetShortcut);
    item->setShortcutVisibleInContextMenu(true);
}

// The open dialog's file types: each description as it is shown, and its name filter,
// "description (pattern pattern ...)".
struct FileTypes {
    QStringList descriptions;
    QStringList filters;
};

// "description|patterns|description|patterns..." as the dialog's file types.
FileTypes fileTypes(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    FileTypes types;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        types.descriptions << parts[i];
        types.filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return types;
}

}  // namespace

void MainWindow::buildForm() {
    setFont(designedFont());
    resize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }

    // Keyword group.
    keywordGroup = new QGroupBox(QStringLiteral("キーワード検索"), this);
    keywordGroup->setObjectName(QStringLiteral("keywordGroup"));
    keywordGroup->setGeometry(8, 8, 241, 66);
    keywordGroup->setToolTip(QStringLiteral("ひらがな・カタカナ・漢字・アルファベット"));
    narrowby::ui::paintOwnColour(keywordGroup, narrowby::ui::kLime);

    keywordBox = new QLineEdit(keywordGroup);
    keywordBox->setObjectName(QStringLiteral("keywordBox"));
    keywordBox->setGeometry(5, 15, 177, 20);
    keywordBox->setMaxLength(kKeywordLimit);
    keywordBox->setAcceptDrops(false);  // a dropped file is the window's, wherever it lands

    filterButton = new QPushButton(QStringLiteral("絞込"), keywordGroup);
    filterButton->setObjectName(QStringLiteral("filterButton"));
    filterButton->setGeometry(187, 15, 46, 22);
    filterButton->setAutoDefault(false);

    clearButton = new QPushButton(QStringLiteral("解除"), keywordGroup);
    clearButton->setObjectName(QStringLiteral("clearButton"));
    clearButton->setGeometry(187, 41, 46, 19);
    clearButton->setAutoDefault(false);
    clearButton->setToolTip(QStringLiteral("キーワードを全消去(F5キー同等)"));

    allTermsRadio = new QRadioButton(QStringLiteral("AND"), keywordGroup);
    allTermsRadio->setObjectName(QStringLiteral("allTermsRadio"));
    allTermsRadio->setGeometry(5, 42, 52, 17);
    allTermsRadio->setToolTip(QStringLiteral("～と～をすべて含む"));

    anyTermRadio = new QRadioButton(QStringLiteral("OR"), keywordGroup);
    anyTermRadio->setObjectName(QStringLiteral("anyTermRadio"));
    anyTermRadio->setGeometry(63, 42, 49, 17);
    anyTermRadio->setToolTip(QStringLiteral("～または～を含む"));

    // Of the two options only the checked one is a tab stop; the arrow keys still move between
    // them, and a click still takes the focus.
    for (QRadioButton* option : {allTermsRadio, anyTermRadio}) {
        option->setFocusPolicy(Qt::ClickFocus);
        connect(option, &QRadioButton::toggled, option, [option](bool checked) {
            option->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        });
    }

    liveFilterCheck = new QCheckBox(QStringLiteral("入力連動"), keywordGroup);
    liveFilterCheck->setObjectName(QStringLiteral("liveFilterCheck"));
    liveFilterCheck->setGeometry(111, 42, 85, 17);
    liveFilterCheck->setToolTip(QStringLiteral("キーワード変化毎に絞込実行"));

    // Result group. Its children are docked by dockResultGroup().
    resultGroup =
        new QGroupBox(QStringLiteral("データ一覧（検索・絞込結果）（F2キー検索一覧変更）"), this);
    resultGroup->setObjectName(QStringLiteral("resultGroup"));
    resultGroup->setGeometry(8, 80, 321, 169);
    resultGroup->setAutoFillBackground(true);

    resultList = new narrowby::ui::ResultListView(resultGroup);
    resultList->setObjectName(QStringLiteral("resultList"));
    model_ = new narrowby::ui::ResultListModel(&file_.lines(), this);
    model_->setTruthCheck([this] { return file_.linesTrue(); });
    resultList->setModel(model_);
    resultList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    resultList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are all alike, so the view never asks each row for its size: a list of millions of
    // rows lays out at once.
    resultList->setUniformItemSizes(true);
    resultList->setTextElideMode(Qt::ElideNone);
    resultList->setContextMenuPolicy(Qt::CustomContextMenu);
    resultList->viewport()->setMouseTracking(true);
    // A click of any button would focus the list before the list sees it; the window's event
    // filter focuses it on a left-button press instead, so a right click leaves the focus.
    resultList->setFocusPolicy(Qt::TabFocus);
    {
        QFont listFont = font();
        listFont.setPointSize(9);  // the designed size; L1FONTSIZE may change it
        resultList->setFont(listFont);
    }

    aboutButton = new QToolButton(this);
    aboutButton->setObjectName(QStringLiteral("aboutButton"));
    aboutButton->setText(QStringLiteral("!"));
    aboutButton->setGeometry(255, 4, 23, 19);
    aboutButton->setToolTip(QStringLiteral("narrowbyについて"));

    exitButton = new QPushButton(QStringLiteral("終了"), this);
    exitButton->setObjectName(QStringLiteral("exitButton"));
    exitButton->setGeometry(255, 56, 74, 18);
    exitButton->setAutoDefault(false);

    statusPanel = new QLabel(QStringLiteral(" (読込ボタンでテキストデータを入力)"), resultGroup);
    statusPanel->setObjectName(QStringLiteral("statusPanel"));
    statusPanel->setTextFormat(Qt::PlainText);
    statusPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    statusPanel->setLineWidth(1);
    statusPanel->setFont(withPixelSize(font(), 11));
    statusPanel->setFocusPolicy(Qt::NoFocus);
    statusPanel->setToolTip(statusPanel->text());
    // Its own colour, whatever the group's.
    narrowby::ui::paintOwnColour(statusPanel, narrowby::ui::buttonFace());

    templateButton = new QToolButton(this);
    templateButton->setObjectName(QStringLiteral("templateButton"));
    templateButton->setText(QStringLiteral("@"));
    templateButton->setGeometry(284, 4, 24, 19);
    // Flat and captioned with one sign, it would read as a label without a tool tip.
    templateButton->setToolTip(QStringLiteral("設定ファイル(ini)のひな形を表示・非表示"));

    templateText = new QPlainTextEdit(resultGroup);
    templateText->setObjectName(QStringLiteral("templateText"));
    {
        QStringList lines;
        for (const std::string_view line : narrowby::settings::settingsTemplate()) {
            lines << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        }
        templateText->setPlainText(lines.join(QLatin1Char('\n')));
    }
    templateText->setReadOnly(true);
    templateText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    templateText->setLineWrapMode(QPlainTextEdit::NoWrap);
    templateText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    templateText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    templateText->setTabChangesFocus(true);
    templateText->setAcceptDrops(false);
    {
        QPalette palette = templateText->palette();
        palette.setColor(QPalette::Base, narrowby::ui::kYellow);
        templateText->setPalette(palette);
    }
    templateText->hide();

    openButton = new QPushButton(QStringLiteral("読込"), this);
    openButton->setObjectName(QStringLiteral("openButton"));
    openButton->setGeometry(255, 28, 42, 22);
    openButton->setAutoDefault(false);

    openDialog = new QFileDialog(this);
    openDialog->setObjectName(QStringLiteral("openDialog"));
    openDialog->setOption(QFileDialog::DontUseNativeDialog);
    openDialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file is accepted; the load then reports it.
    openDialog->setFileMode(QFileDialog::AnyFile);
    keepQuotedNames(*openDialog);
    narrowby::ui::tidyNameBox(*openDialog);
    // "*.*" would pass only names holding a dot here; every file is "*".
    const FileTypes types = fileTypes(QStringLiteral(
        "テキスト csv dat(.txt  .csv .dat)|*.txt;*.csv;*.dat|テキスト(.txt)|*.txt|csv(.csv)|*.csv|"
        "テキストdat(.dat)|*.dat|プログラムソース(.h .c .cpp .asm)|*.h;*.c;*.cpp;*.asm|"
        "すべてのファイル(*.*)|*"));
    openDialog->setNameFilters(types.filters);
    // The list of file types shows each description once, as written: the dialog would add the
    // patterns that the descriptions already name, and its own way of hiding them merges runs
    // of blanks. The dialog filters by the position chosen, so only the shown text changes.
    if (auto* typeList = openDialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        typeList != nullptr && typeList->count() == types.descriptions.size()) {
        for (int i = 0; i < typeList->count(); ++i) {
            typeList->setItemText(i, types.descriptions[i]);
        }
    }

    resultMenu = new QMenu(this);
    resultMenu->setObjectName(QStringLiteral("resultMenu"));
    copySelectedAction = resultMenu->addAction(QStringLiteral("選択中の行をコピー"));
    copySelectedAction->setObjectName(QStringLiteral("copySelectedAction"));
    showKeyOf(copySelectedAction, QKeySequence::Copy);
    copyAllAction = resultMenu->addAction(QStringLiteral("検索結果すべてをコピー"));
    copyAllAction->setObjectName(QStringLiteral("copyAllAction"));
    copySeparator = resultMenu->addSeparator();
    copySeparator->setObjectName(QStringLiteral("copySeparator"));
    copyToKeywordsAction =
        resultMenu->addAction(QStringLiteral("選択中の１行をキーワード検索枠へコピー"));
    copyToKeywordsAction->setObjectName(QStringLiteral("copyToKeywordsAction"));
    codePageSeparator = resultMenu->addSeparator();
    codePageSeparator->setObjectName(QStringLiteral("codePageSeparator"));
    codePageMenu = resultMenu->addMenu(QStringLiteral("文字コード"));
    codePageMenu->setObjectName(QStringLiteral("codePageMenu"));
    auto addCheckable = [](QMenu* menu, const QString& text, const char* name) {
        QAction* item = menu->addAction(text);
        item->setObjectName(QLatin1String(name));
        item->setCheckable(true);
        return item;
    };
    codePageAutoAction =
        addCheckable(codePageMenu, QStringLiteral("自動判別"), "codePageAutoAction");
    using narrowby::CodePageId;
    using narrowby::ui::codePageTitle;
    codePageSjisAction =
        addCheckable(codePageMenu, codePageTitle(CodePageId::Cp932), "codePageSjisAction");
    codePageUtf8Action =
        addCheckable(codePageMenu, codePageTitle(CodePageId::Utf8), "codePageUtf8Action");
    codePageEucJpAction =
        addCheckable(codePageMenu, codePageTitle(CodePageId::EucJp), "codePageEucJpAction");
    codePageUtf16Action =
        addCheckable(codePageMenu, codePageTitle(CodePageId::Utf16), "codePageUtf16Action");
    // One choice: checking an item unchecks the others.
    auto* codePageItems = new QActionGroup(codePageMenu);
    codePageItems->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    for (QAction* item : {codePageAutoAction, codePageSjisAction, codePageUtf8Action,
                          codePageEucJpAction, codePageUtf16Action}) {
        codePageItems->addAction(item);
    }
    foldWidthAction =
        addCheckable(resultMenu, QStringLiteral("全角・半角を区別しない"), "foldWidthAction");
    foldKanaAction = addCheckable(resultMenu, QStringLiteral("ひらがな・カタカナを区別しない"),
                                  "foldKanaAction");
    excludeAction =
        addCheckable(resultMenu, QStringLiteral("除外語（-語）を使う"), "excludeAction");
    showAllAction = resultMenu->addAction(QStringLiteral("すべて表示"));
    showAllAction->setObjectName(QStringLiteral("showAllAction"));
    clearHistoryAction = resultMenu->addAction(QStringLiteral("検索履歴を消去"));
    clearHistoryAction->setObjectName(QStringLiteral("clearHistoryAction"));
    keywordHistory = new narrowby::ui::KeywordHistory(
        keywordBox, [this](const QString& text) { setKeywordText(text); }, this);
    keywordHistory->setObjectName(QStringLiteral("keywordHistory"));
    contextSeparator = resultMenu->addSeparator();
    contextSeparator->setObjectName(QStringLiteral("contextSeparator"));
    showContextAction = resultMenu->addAction(QStringLiteral("前後の行を表示"));
    showContextAction->setObjectName(QStringLiteral("showContextAction"));
    showKeyOf(showContextAction, QKeySequence(Qt::Key_Return));
    lineNumbersAction =
        addCheckable(resultMenu, QStringLiteral("行番号を表示"), "lineNumbersAction");
    copyNumberedAction = resultMenu->addAction(QStringLiteral("行番号付きでコピー"));
    copyNumberedAction->setObjectName(QStringLiteral("copyNumberedAction"));
    romajiAction = addCheckable(resultMenu, QStringLiteral("ローマ字で検索"), "romajiAction");
    // A disabled item's tool tip says why it cannot be chosen.
    resultMenu->setToolTipsVisible(true);

    reloadButton = new QToolButton(this);
    reloadButton->setObjectName(QStringLiteral("reloadButton"));
    reloadButton->setText(QStringLiteral("再"));
    reloadButton->setGeometry(303, 28, 26, 22);

    for (QToolButton* button : {aboutButton, templateButton, reloadButton}) {
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    aboutButton->setFont(withPixelSize(font(), 11));
    templateButton->setFont(withPixelSize(font(), 11));

    // Tab order: the keyword group, the result group, the open and exit buttons.
    QWidget::setTabOrder(keywordBox, filterButton);
    QWidget::setTabOrder(filterButton, clearButton);
    QWidget::setTabOrder(clearButton, allTermsRadio);
    QWidget::setTabOrder(allTermsRadio, anyTermRadio);
    QWidget::setTabOrder(anyTermRadio, liveFilterCheck);
    QWidget::setTabOrder(liveFilterCheck, resultList);
    QWidget::setTabOrder(resultList, templateText);
    QWidget::setTabOrder(templateText, openButton);
    QWidget::setTabOrder(openButton, exitButton);

    dockResultGroup();
}

void MainWindow::dockResultGroup() {
    if (resultGroup == nullptr || statusPanel == nullptr || resultList == nullptr ||
        templateText == nullptr) {
        return;
    }
    const QRect client = resultGroup->rect().adjusted(kGroupBorder, kGroupCaptionHeight,
                                                      -kGroupBorder, -kGroupBorder);
    const int left = client.left() + kDockMargin;
    const int width = std::max(0, client.width() - 2 * kDockMargin);
    int top = client.top();                       // first free row from the top
    int bottom = client.top() + client.height();  // first row below the free area

    statusPanel->setGeometry(left, top + kDockMargin, width, kPanelHeight);
    top += kDockMargin + kPanelHeight + kDockMargin;

    if (!templateText->isHidden()) {
        const int memoTop = bottom - kDockMargin - kMemoHeight;
        templateText->setGeometry(left, memoTop, width, kMemoHeight);
        bottom = memoTop - kDockMargin;
    }
    resultList->setGeometry(left, top + kDockMargin, width,
                            std::max(0, bottom - kDockMargin - (top + kDockMargin)));
}

void MainWindow::resizeResultGroup() {
    if (resultGroup == nullptr) {
        return;
    }
    const int left = resultGroup->x();
    const int top = resultGroup->y();
    resultGroup->setGeometry(left, top, width() - 2 * left, height() - top - 5);
    dockResultGroup();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    runGuarded([this] { resizeResultGroup(); });
}
