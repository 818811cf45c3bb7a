// MainWindow's construction, closing and destruction, the wiring of its controls' signals to the
// handlers, and the guard every event entry point runs its handler under.
//
// Key releases are seen by the window before the control that has the focus (key preview)
// through an application-wide event filter restricted to this window (main_window_keys.cpp),
// because a key may go to any control, including ones that Qt creates inside others; it is
// installed here, with the signal connections, and removed first thing on destruction.
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <exception>
#include <utility>

#include "ui/context_window.h"
#include "ui/keyword_history.h"
#include "ui/main_window_shared.h"
#include "ui/message_box.h"
#include "ui/result_list_model.h"
#include "ui/tooltip_settings.h"

using narrowby::ui::kClientHeight;
using narrowby::ui::kClientWidth;
using narrowby::ui::showFailureMessage;

// ---------------------------------------------------------------------------------------------
// Construction and destruction

MainWindow::MainWindow(StartupContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    buildForm();
    wireEvents();

    savedTipFont = font();
    narrowby::ui::TooltipSettings::instance().setFontFamilies(font().families());

    // The designed size is the least size: the window can grow but never shrink below it.
    setMinimumSize(kClientWidth, kClientHeight);
}

MainWindow::~MainWindow() {
    // The list goes first, while the lines it points into still exist, and with it
    // every connection that could reach this half-destroyed window.
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
        disconnect(qApp, nullptr, this, nullptr);
    }
    // The context window reads the lines too.
    delete contextWindow_;
    contextWindow_ = nullptr;
    delete resultList;
    resultList = nullptr;
    delete model_;
    model_ = nullptr;
}

void MainWindow::wireEvents() {
    qApp->installEventFilter(this);

    auto guardedSlot = [this](void (MainWindow::*handler)()) {
        return [this, handler] { runGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(filterButton, &QPushButton::clicked, this, guardedSlot(&MainWindow::filterByKeywords));
    connect(clearButton, &QPushButton::clicked, this, guardedSlot(&MainWindow::clearKeywords));
    connect(openButton, &QPushButton::clicked, this, guardedSlot(&MainWindow::openFileDialog));
    connect(exitButton, &QPushButton::clicked, this, guardedSlot(&MainWindow::exitWindow));
    connect(aboutButton, &QToolButton::clicked, this, guardedSlot(&MainWindow::showAbout));
    connect(templateButton, &QToolButton::clicked, this, guardedSlot(&MainWindow::toggleTemplate));
    connect(reloadButton, &QToolButton::clicked, this, guardedSlot(&MainWindow::reloadCurrentFile));
    connect(keywordBox, &QLineEdit::textChanged, this, guardedSlot(&MainWindow::keywordsChanged));
    connect(copyAllAction, &QAction::triggered, this, guardedSlot(&MainWindow::copyAllLines));
    connect(copySelectedAction, &QAction::triggered, this,
            guardedSlot(&MainWindow::copySelectedLines));
    connect(copyToKeywordsAction, &QAction::triggered, this,
            guardedSlot(&MainWindow::copyLineToKeywords));
    const std::pair<QAction*, narrowby::CodePageChoice> codePageItems[] = {
        {codePageAutoAction, narrowby::kAutomaticCodePage},
        {codePageSjisAction, narrowby::CodePageId::Cp932},
        {codePageUtf8Action, narrowby::CodePageId::Utf8},
        {codePageEucJpAction, narrowby::CodePageId::EucJp},
        {codePageUtf16Action, narrowby::CodePageId::Utf16},
    };
    for (const auto& [item, choice] : codePageItems) {
        connect(item, &QAction::triggered, this, [this, choice = choice] {
            runGuarded([this, choice] { chooseCodePage(choice); });
        });
    }
    connect(codePageMenu, &QMenu::aboutToShow, this,
            guardedSlot(&MainWindow::updateCodePageChecks));
    connect(foldWidthAction, &QAction::triggered, this, guardedSlot(&MainWindow::applyFoldItems));
    connect(foldKanaAction, &QAction::triggered, this, guardedSlot(&MainWindow::applyFoldItems));
    connect(showContextAction, &QAction::triggered, this,
            guardedSlot(&MainWindow::openContextWindow));
    connect(lineNumbersAction, &QAction::triggered, this,
            guardedSlot(&MainWindow::applyLineNumbersItem));
    connect(copyNumberedAction, &QAction::triggered, this,
            guardedSlot(&MainWindow::copySelectedNumberedLines));
    connect(resultList, &QAbstractItemView::doubleClicked, this,
            guardedSlot(&MainWindow::openContextWindow));
    connect(excludeAction, &QAction::triggered, this, guardedSlot(&MainWindow::applyExclusionItem));
    connect(showAllAction, &QAction::triggered, this, guardedSlot(&MainWindow::showAllLines));
    connect(clearHistoryAction, &QAction::triggered, this,
            [this] { runGuarded([this] { keywordHistory->clear(); }); });
    connect(filterButton, &QPushButton::clicked, this,
            [this] { runGuarded([this] { keywordHistory->record(keywordBox->text()); }); });
    search_.setCountsShown([this] { runGuarded([this] { showStatusTip(); }); });
    connect(romajiAction, &QAction::triggered, this, guardedSlot(&MainWindow::applyRomajiItem));
    connect(&file_, &narrowby::ui::FileSession::changedOnDisk, this,
            guardedSlot(&MainWindow::reloadCurrentFile));
    connect(&file_, &narrowby::ui::FileSession::linesGrew, this,
            [this](bool first) { runGuarded([this, first] { showGrowingLines(first); }); });
    connect(&file_, &narrowby::ui::FileSession::linesRestored, this,
            guardedSlot(&MainWindow::showRestoredLines));
    connect(&file_, &narrowby::ui::FileSession::linesChanged, this,
            guardedSlot(&MainWindow::readChangedFile));

    connect(resultList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        resultMenu->popup(resultList->viewport()->mapToGlobal(pos));
    });
    // The menu takes the pointer off the list without the list being told it left.
    connect(resultMenu, &QMenu::aboutToShow, this, guardedSlot(&MainWindow::restoreTipSettings));

    // Every change of the current line or the selection that the program did not make is the
    // user's; the view gathers those of one input event into one report.
    auto noteUserChange = [this] {
        if (!programSelecting_ && resultList != nullptr) {
            resultList->noteSelectionChange();
        }
    };
    connect(resultList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            noteUserChange);
    connect(resultList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            noteUserChange);
    connect(resultList, &narrowby::ui::ResultListView::userSelectionChanged, this,
            guardedSlot(&MainWindow::showStatusLine));
    connect(resultList, &narrowby::ui::ResultListView::userSelectionChanged, this,
            guardedSlot(&MainWindow::followCurrentLine));

    connect(&file_, &narrowby::ui::FileSession::pathChanged, openButton, &QWidget::setToolTip);
    connect(&file_, &narrowby::ui::FileSession::progress, this,
            [this](quint64 done, quint64 total) { showLoadProgress(done, total); });
    // What loads and searches hand over later runs guarded, as every event entry point does.
    const auto guard = [this](const std::function<void()>& handOver) { runGuarded(handOver); };
    file_.setGuard(guard);
    search_.setGuard(guard);
    // A load that does not end with new lines gives an open's keywords back first, then lists the
    // kept lines by the box's text.
    for (const auto signal :
         {&narrowby::ui::FileSession::failed, &narrowby::ui::FileSession::cancelled}) {
        connect(&file_, signal, this, guardedSlot(&MainWindow::giveBackKeywords));
        connect(&file_, signal, this, &MainWindow::showKeptLines);
    }

    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { focusMoved(now); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing stops the running load and search at once: their workers see the stop flag within
    // milliseconds, and nothing of theirs is shown any more.
    const QSignalBlocker quiet(&file_);
    file_.cancel();
    search_.cancel();
    QWidget::closeEvent(event);
}

void MainWindow::setWorkBudget(std::chrono::milliseconds budget) {
    file_.setWorkBudget(budget);
    search_.setWorkBudget(budget);
}

void MainWindow::runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        showFailureMessage(this, QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        showFailureMessage(this, QString());
    }
}
