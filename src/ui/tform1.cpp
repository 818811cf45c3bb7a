// Building the window, start-up and shutdown, the search commands and the keyboard.
//
// The form is laid out by absolute geometry in a client area of 339 x 257, as designed; only the
// result group follows the window's size. Key releases are seen by the window before the control
// that has the focus (key preview) through an application-wide event filter restricted to this
// window, because a key may go to any control, including ones that Qt creates inside others.
#include "ui/tform1.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/form_colours.h"
#include "core/keyword_filter.h"
#include "ui/message_box.h"
#include "ui/result_list_model.h"
#include "ui/result_list_view.h"
#include "core/status_line.h"
#include "core/text_codec.h"
#include "ui/tooltip_settings.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int kClientWidth = 339;
constexpr int kClientHeight = 257;
constexpr int kKeywordLimit = 100;  // Edit1's typing limit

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

QString fromLocalBytes(const std::string& bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string toLocalBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Marks the selection changes made while it lives as the program's own.
class ProgramSelection {
  public:
    explicit ProgramSelection(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~ProgramSelection() { flag_ = previous_; }
    ProgramSelection(const ProgramSelection&) = delete;
    ProgramSelection& operator=(const ProgramSelection&) = delete;

  private:
    bool& flag_;
    bool previous_;
};

bool isInside(const QWidget* widget, const QWidget* box) {
    return widget != nullptr && (widget == box || box->isAncestorOf(widget));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction

TForm1::TForm1(StartupContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    Form1 = this;
    buildForm();
    wireEvents();

    SavedHintFont = font();
    narrowby::TooltipSettings::instance().setFontFamilies(font().families());

    // The designed size is the least size: the window can grow but never shrink below it.
    setMinimumSize(kClientWidth, kClientHeight);
    SavedHintPause = -1;
}

TForm1::~TForm1() {
    // FormDestroy. The list goes first, while the lines it points into still exist, and with it
    // every connection that could reach this half-destroyed window.
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
        disconnect(qApp, nullptr, this, nullptr);
    }
    delete ListBox1;
    ListBox1 = nullptr;
    listView_ = nullptr;
    delete model_;
    model_ = nullptr;
    AllLines.clear();
    Keywords.clear();
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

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

    listView_ = new ResultListView(GroupBox3);
    ListBox1 = listView_;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    model_ = new ResultListModel(&AllLines, this);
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
    const QStringList filters = nameFilters(QStringLiteral(
        "テキスト csv dat(.txt  .csv .dat)|*.txt;*.csv;*.dat|テキスト(.txt)|*.txt|csv(.csv)|*.csv|"
        "テキストdat(.dat)|*.dat|プログラムソース(.h .c .cpp .asm)|*.h;*.c;*.cpp;*.asm|"
        "すべてのファイル(*.*)|*.*"));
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

void TForm1::wireEvents() {
    qApp->installEventFilter(this);

    auto guardedSlot = [this](void (TForm1::*handler)()) {
        return [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(Button1, &QPushButton::clicked, this, guardedSlot(&TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, guardedSlot(&TForm1::Button2Click));
    connect(Button4, &QPushButton::clicked, this, guardedSlot(&TForm1::Button4Click));
    connect(BitBtn9, &QPushButton::clicked, this, guardedSlot(&TForm1::BitBtn9Click));
    connect(SpeedButton1, &QToolButton::clicked, this, guardedSlot(&TForm1::SpeedButton1Click));
    connect(SpeedButton2, &QToolButton::clicked, this, guardedSlot(&TForm1::SpeedButton2Click));
    connect(SpeedButton3, &QToolButton::clicked, this, guardedSlot(&TForm1::SpeedButton3Click));
    connect(Edit1, &QLineEdit::textChanged, this, guardedSlot(&TForm1::Edit1Change));
    connect(N1, &QAction::triggered, this, guardedSlot(&TForm1::N1Click));
    connect(N2, &QAction::triggered, this, guardedSlot(&TForm1::N2Click));
    connect(N5, &QAction::triggered, this, guardedSlot(&TForm1::N5Click));
    connect(Timer1, &QTimer::timeout, this, guardedSlot(&TForm1::Timer1Timer));

    connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(pos));
    });

    // Every change of the current line or the selection that the program did not make is the
    // user's; the view gathers those of one input event into one report.
    auto noteUserChange = [this] {
        if (!programSelecting_ && listView_ != nullptr) {
            listView_->noteSelectionChange();
        }
    };
    connect(ListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this, noteUserChange);
    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            noteUserChange);
    connect(listView_, &ResultListView::userSelectionChanged, this,
            guardedSlot(&TForm1::ListBox1Click));

    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusMoved(now); });
}

void TForm1::runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        showFailureMessage(this, QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        showFailureMessage(this, QString());
    }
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

// ---------------------------------------------------------------------------------------------
// Start-up

void TForm1::FormCreate() {
    try {
        setWindowTitle(QStringLiteral("narrowby - 検索補助"));
        applySettings();

        SpeedButton3->setToolTip(
            QStringLiteral("再読込自動") +
            (Timer1Enabled ? QStringLiteral("入 (") +
                                 QString::number(static_cast<std::int32_t>(Timer1Interval)) +
                                 QStringLiteral("ミリ秒検査)")
                           : QStringLiteral("切(クリック即読込)")));

        // The command line: every argument not starting with "/" names the start-up file as
        // typed; the last one wins. An argument starting with "/" is a switch, and ignored,
        // unless it names something that exists: here every absolute path starts with "/", and
        // that is how a desktop's "open with" hands a file over.
        Button4Tag = 0;
        for (const QString& argument : context_.arguments) {
            if (argument.isEmpty() ||
                (argument.startsWith(QLatin1Char('/')) && !QFileInfo::exists(argument))) {
                continue;
            }
            Button4->setToolTip(argument);
            Button4Tag = 1;
        }

        const QString startFile = Button4->toolTip();
        if (!startFile.isEmpty()) {
            bool loaded = false;
            try {
                loaded = loadFile(startFile);
                if (loaded) {
                    Button1Click();
                }
            } catch (const std::exception&) {
                loaded = false;
            }
            if (!loaded) {
                QString message = startFile + QStringLiteral("の読込に失敗しました.");
                if (Button4Tag == 0) {
                    message += QStringLiteral("\niniファイルのSTARTREADTXTを確認してください");
                }
                showErrorMessage(this, message);
            }
        }

        Button1->setToolTip(QStringLiteral("最大") + QString::number(MaxView) +
                            QStringLiteral("件表示"));
        if (windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            setWindowTitle(windowTitle() + QStringLiteral(" [最前面]"));
        }
        setAcceptDrops(true);
    } catch (const std::exception& failure) {
        showFailureMessage(this, QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        showFailureMessage(this, QString());
    }
    // Ticks wait for start-up to end: no other handler runs between its steps.
    applyTimerState();
}

void TForm1::applySettings() {
    using narrowby::settings::InputMode;
    using narrowby::settings::SettingKey;

    const narrowby::settings::SettingsRecord record = narrowby::settings::readSettings(
        toLocalBytes(context_.executablePath), toLocalBytes(context_.workingDirectory));
    // Each key's message shows at its turn, after the key is applied and before the next.
    auto reportFailures = [&](SettingKey key) {
        for (const narrowby::settings::SettingsMessage& message : record.messages) {
            if (message.key == key) {
                showErrorMessage(this, fromUtf8(message.text));
            }
        }
    };

    const QString startFile = fromLocalBytes(record.startFile);
    if (!startFile.isEmpty()) {
        OpenDialog1->selectFile(startFile);
    }
    Button4->setToolTip(startFile);
    reportFailures(SettingKey::StartReadText);

    Edit1ImeMode = record.inputMode;
    // The nearest a toolkit without input-method modes comes to switching the method off.
    Edit1->setInputMethodHints(Edit1ImeMode == InputMode::Close ? Qt::ImhLatinOnly : Qt::ImhNone);
    GroupBox1->setTitle(GroupBox1->title() + fromUtf8(record.inputModeMark));
    reportFailures(SettingKey::ImeMode);

    if (record.stayOnTop) {
        const bool wasVisible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        if (wasVisible) {
            show();
        }
    }
    reportFailures(SettingKey::FormStyle);

    if (record.maxView) {
        MaxView = *record.maxView;
    }
    reportFailures(SettingKey::MaxView);

    if (record.liveFilter) {
        CheckBox1->setChecked(true);
    }
    reportFailures(SettingKey::LiveFilter);

    (record.matchAny ? RadioButton2 : RadioButton1)->setChecked(true);
    reportFailures(SettingKey::MatchAny);

    if (record.reloadInterval) {
        Timer1Interval = static_cast<std::uint32_t>(*record.reloadInterval);
    }
    reportFailures(SettingKey::ReloadInterval);

    if (record.autoReload) {
        Timer1Enabled = true;
    }
    reportFailures(SettingKey::AutoReload);

    if (record.listFontSize) {
        QFont listFont = ListBox1->font();
        // Qt refuses sizes of 0 and below and keeps the font as it was.
        if (*record.listFontSize > 0) {
            listFont.setPointSize(*record.listFontSize);
        }
        ListBox1->setFont(listFont);
    }
    reportFailures(SettingKey::ListFontSize);
}

void TForm1::applyTimerState() {
    constexpr auto kLongestInterval = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    if (Timer1Enabled && Timer1Interval != 0 && Timer1Interval <= kLongestInterval) {
        Timer1->start(static_cast<int>(Timer1Interval));
    } else {
        // An interval longer than a QTimer can hold would fall due only after weeks; it is never
        // shortened into one that falls due soon.
        Timer1->stop();
    }
}

bool TForm1::loadFile(const QString& path) {
    if (!AllLines.load(toLocalBytes(path))) {
        return false;
    }
    // The rows indexed the previous lines; the filter that follows every load lists new ones.
    emptyResultList();
    return true;
}

void TForm1::emptyResultList() {
    ProgramSelection programMade(programSelecting_);
    model_->clearResults();
}

// ---------------------------------------------------------------------------------------------
// Search commands

void TForm1::Button1Click() {
    emptyResultList();
    const QByteArray typed = Edit1->text().toUtf8();
    std::vector<std::string> terms = narrowby::termsFromTypedText(
        std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())),
        AllLines.codePage());
    const narrowby::MatchMode mode =
        RadioButton1->isChecked() ? narrowby::MatchMode::All : narrowby::MatchMode::Any;
    narrowby::FilterResult result = narrowby::runFilter(AllLines, std::move(terms), mode, MaxView);
    Keywords = std::move(result.terms);
    {
        ProgramSelection programMade(programSelecting_);
        model_->setResults(std::move(result.lines));
        if (model_->rowCount() > 0) {
            // The first line becomes current; nothing is selected.
            ListBox1->selectionModel()->setCurrentIndex(model_->index(0, 0),
                                                        QItemSelectionModel::NoUpdate);
        }
    }
    ListBox1Click();
}

void TForm1::Button2Click() {
    emptyResultList();
    setKeywordText(QString());
    Button1Click();
}

void TForm1::BitBtn9Click() {
    close();
}

void TForm1::Edit1Change() {
    // A text longer than the typing limit can only come from the program; the limit follows the
    // text down again as the user shortens it, and never lets typing lengthen it.
    const int length = static_cast<int>(Edit1->text().size());
    if (Edit1->maxLength() > kKeywordLimit && length < Edit1->maxLength()) {
        const int limit = std::max(kKeywordLimit, length);
        QTimer::singleShot(0, Edit1, [edit = Edit1, limit] {
            if (edit->text().size() <= limit && edit->maxLength() > limit) {
                const int cursor = edit->cursorPosition();
                edit->setMaxLength(limit);
                edit->setCursorPosition(cursor);
            }
        });
    }
    if (CheckBox1->isChecked()) {
        Button1Click();
    }
}

void TForm1::setKeywordText(const QString& text) {
    if (text == Edit1->text()) {
        return;
    }
    const int length = static_cast<int>(text.size());
    if (length > Edit1->maxLength()) {
        Edit1->setMaxLength(length);
    }
    Edit1->setText(text);
}

void TForm1::ListBox1Click() {
    const int rows = model_->rowCount();
    const QModelIndex current = ListBox1->currentIndex();
    std::optional<std::uint64_t> currentRow;
    if (current.isValid() && current.row() < rows) {
        currentRow = static_cast<std::uint64_t>(current.row());
    }
    const QString status = fromUtf8(narrowby::composeStatusLine(
        currentRow, static_cast<std::uint64_t>(rows), AllLines.lineCount(), MaxView));
    Panel1->setText(status);
    Panel1->setToolTip(status);
    if (currentRow) {
        ListBox1Hint = model_->rowText(current.row());
    }
}

// ---------------------------------------------------------------------------------------------
// Keyboard

void TForm1::FormKeyUp(int key, Qt::KeyboardModifiers) {
    switch (key) {
        case Qt::Key_F2:
            if (focusWidget() == Edit1) {
                ListBox1->setFocus(Qt::OtherFocusReason);
            } else {
                Edit1->setFocus(Qt::OtherFocusReason);
            }
            break;
        case Qt::Key_F5:
            Button2Click();
            break;
        default:
            break;
    }
}

void TForm1::Edit1KeyUp(int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Button1Click();
    }
}

void TForm1::ListBox1KeyUp(int key, Qt::KeyboardModifiers modifiers) {
    if (!modifiers.testFlag(Qt::ControlModifier)) {
        return;
    }
    if (key == Qt::Key_A) {
        ProgramSelection programMade(programSelecting_);
        ListBox1->selectAll();
    } else if (key == Qt::Key_C) {
        N2->trigger();
    }
}

void TForm1::dispatchKeyRelease(QObject* receiver, int key, Qt::KeyboardModifiers modifiers) {
    FormKeyUp(key, modifiers);
    if (receiver == Edit1) {
        Edit1KeyUp(key, modifiers);
    } else if (ListBox1 != nullptr && (receiver == ListBox1 || receiver == ListBox1->viewport())) {
        ListBox1KeyUp(key, modifiers);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this) {
        return false;
    }
    const QEvent::Type type = event->type();
    const bool inList =
        ListBox1 != nullptr && (watched == ListBox1 || watched == ListBox1->viewport());

    switch (type) {
        case QEvent::KeyPress: {
            keyReleaseSeen_ = nullptr;
            auto* key = static_cast<QKeyEvent*>(event);
            // The list's own select-all and copy act on the press and would report a selection
            // change or copy the current row only; here both belong to the key release.
            if (inList &&
                (key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy))) {
                return true;
            }
            break;
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool passingUp =
                event == keyReleaseSeen_ && keyReleaseReceiver_ != nullptr &&
                keyReleaseReceiver_ != watched &&
                widget->isAncestorOf(qobject_cast<QWidget*>(keyReleaseReceiver_.data()));
            if (passingUp) {
                break;
            }
            keyReleaseSeen_ = event;
            keyReleaseReceiver_ = watched;
            if (key->isAutoRepeat()) {
                break;  // one command per release, however long the key was held
            }
            const int code = key->key();
            const Qt::KeyboardModifiers modifiers = key->modifiers();
            runGuarded(
                [this, watched, code, modifiers] { dispatchKeyRelease(watched, code, modifiers); });
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            if (ListBox1 == nullptr || watched != ListBox1->viewport()) {
                break;
            }
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            // The right button opens the popup menu and leaves the selection, the current line
            // and the focus as they are, so that the menu's commands act on what the user had
            // chosen and typing goes on where it was. Only the left button takes the focus.
            if (button == Qt::RightButton) {
                return true;
            }
            if (button == Qt::LeftButton && type == QEvent::MouseButtonPress) {
                ListBox1->setFocus(Qt::MouseFocusReason);
            }
            break;
        }
        case QEvent::MouseMove:
            if (ListBox1 != nullptr && watched == ListBox1->viewport()) {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                runGuarded([this, at] { ListBox1MouseMove(at.x(), at.y()); });
            }
            break;
        case QEvent::Leave:
            if (watched == ListBox1) {
                runGuarded([this] { ListBox1MouseLeave(); });
            }
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            if (watched == Memo1) {
                dockResultGroup();
            }
            break;
        default:
            break;
    }
    return false;
}

void TForm1::focusMoved(QWidget* now) {
    if (now == nullptr || now->window() != this) {
        return;  // the focus went to another window; nothing moved inside this one
    }
    QWidget* before = focusInWindow_;
    focusInWindow_ = now;
    if (before == now) {
        return;
    }
    runGuarded([this, before, now] {
        for (QGroupBox* box : {GroupBox1, GroupBox3}) {
            if (isInside(before, box) && !isInside(now, box)) {
                GroupBox1Exit(box);
            }
        }
        for (QGroupBox* box : {GroupBox1, GroupBox3}) {
            if (!isInside(before, box) && isInside(now, box)) {
                GroupBox1Enter(box);
            }
        }
        if (now == Edit1) {
            Edit1Enter();
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Window events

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

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            const QString path = url.toLocalFile();
            runGuarded([this, path] { FormDropFiles(path); });
            return;
        }
    }
}
