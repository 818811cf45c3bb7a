// TForm1's construction and destruction, the wiring of its controls' signals to the handlers,
// and the guard every event entry point runs its handler under.
//
// Key releases are seen by the window before the control that has the focus (key preview)
// through an application-wide event filter restricted to this window (tform1_keys.cpp), because
// a key may go to any control, including ones that Qt creates inside others; it is installed
// here, with the signal connections, and removed first thing on destruction.
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <exception>
#include <utility>

#include "ui/message_box.h"
#include "ui/result_list_model.h"
#include "ui/main_window_shared.h"
#include "ui/tooltip_settings.h"

using narrowby::ui::kClientHeight;
using narrowby::ui::kClientWidth;
using narrowby::ui::showFailureMessage;

TForm1* Form1 = nullptr;

// ---------------------------------------------------------------------------------------------
// Construction and destruction

TForm1::TForm1(StartupContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    Form1 = this;
    buildForm();
    wireEvents();

    SavedHintFont = font();
    narrowby::ui::TooltipSettings::instance().setFontFamilies(font().families());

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
    delete model_;
    model_ = nullptr;
    AllLines.clear();
    Keywords.clear();
    if (Form1 == this) {
        Form1 = nullptr;
    }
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
    const std::pair<QAction*, narrowby::CodePageChoice> codePageItems[] = {
        {CodePageAuto, narrowby::kAutomaticCodePage}, {CodePageSjis, narrowby::CodePageId::Cp932},
        {CodePageUtf8, narrowby::CodePageId::Utf8},   {CodePageEucJp, narrowby::CodePageId::EucJp},
        {CodePageUtf16, narrowby::CodePageId::Utf16},
    };
    for (const auto& [item, choice] : codePageItems) {
        connect(item, &QAction::triggered, this, [this, choice = choice] {
            runGuarded([this, choice] { CodePageItemClick(choice); });
        });
    }
    connect(CodePageMenu, &QMenu::aboutToShow, this, guardedSlot(&TForm1::updateCodePageChecks));
    connect(FoldWidthItem, &QAction::triggered, this, guardedSlot(&TForm1::FoldItemClick));
    connect(FoldKanaItem, &QAction::triggered, this, guardedSlot(&TForm1::FoldItemClick));
    connect(Timer1, &QTimer::timeout, this, guardedSlot(&TForm1::Timer1Timer));

    connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(pos));
    });

    // Every change of the current line or the selection that the program did not make is the
    // user's; the view gathers those of one input event into one report.
    auto noteUserChange = [this] {
        if (!programSelecting_ && ListBox1 != nullptr) {
            ListBox1->noteSelectionChange();
        }
    };
    connect(ListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this, noteUserChange);
    connect(ListBox1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            noteUserChange);
    connect(ListBox1, &narrowby::ui::ResultListView::userSelectionChanged, this,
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
