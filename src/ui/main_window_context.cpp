// The context window's roads: opening it on the list's current line, following the list,
// F3 through the listed lines, what a load changes; and the list's own line numbers.
//
// The context window follows the list's current line whenever the user moves it and whenever a
// search lists new lines. A filter that follows a load of the current file again (a reload, a
// poll, another code page) leaves it where it was: its rows are the file's lines, kept by
// number, not the list's.
#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <optional>

#include "ui/context_window.h"
#include "ui/main_window.h"
#include "ui/result_list_model.h"

void MainWindow::openContextWindow() {
    const QModelIndex current = resultList->currentIndex();
    if (!current.isValid() || current.row() >= model_->rowCount()) {
        return;
    }
    if (contextWindow_ == nullptr) {
        contextWindow_ = new narrowby::ui::ContextWindow(file_.lines(), this);
        contextWindow_->model()->setTruthCheck([this] { return file_.linesTrue(); });
        contextWindow_->lineList()->setFont(resultList->font());
        contextWindow_->setFilePath(file_.path());
        connect(&file_, &narrowby::ui::FileSession::pathChanged, contextWindow_,
                &narrowby::ui::ContextWindow::setFilePath);
        connect(contextWindow_, &narrowby::ui::ContextWindow::matchWanted, this,
                [this](narrowby::LineIndex from, bool forward) {
                    runGuarded([this, from, forward] { goToListedLine(from, forward); });
                });
    }
    // A window that stays on top hides whatever is not; the context window goes with it.
    const bool onTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (contextWindow_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop) {
        contextWindow_->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    }
    contextWindow_->markTerms(search_.terms(), search_.folds(), search_.readingSets());
    // Shown first, so that the line is put in the middle of the rows as they are laid out.
    contextWindow_->show();
    contextWindow_->showLine(model_->rowLine(current.row()));
    contextWindow_->raise();
    contextWindow_->activateWindow();
}

void MainWindow::followCurrentLine() {
    if (contextWindow_ == nullptr || !contextWindow_->isVisible()) {
        return;
    }
    const QModelIndex current = resultList->currentIndex();
    if (current.isValid() && current.row() < model_->rowCount()) {
        contextWindow_->showLine(model_->rowLine(current.row()));
    }
}

void MainWindow::goToListedLine(narrowby::LineIndex from, bool forward) {
    const std::optional<int> row = forward ? model_->rowAfter(from) : model_->rowBefore(from);
    if (!row) {
        QApplication::beep();
        return;
    }
    const QModelIndex index = model_->index(*row, 0);
    {
        const QScopedValueRollback<bool> programMade(programSelecting_, true);
        resultList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    resultList->scrollTo(index);
    showStatusLine();
    followCurrentLine();
}

void MainWindow::contextLinesReplaced(bool sameFile) {
    if (contextWindow_ != nullptr) {
        contextWindow_->linesReplaced();
    }
    keepContextPlace_ = sameFile;
}

void MainWindow::contextResultsShown(bool keepPlace) {
    if (contextWindow_ == nullptr) {
        return;
    }
    contextWindow_->markTerms(search_.terms(), search_.folds(), search_.readingSets());
    if (!keepPlace) {
        followCurrentLine();
    }
}

void MainWindow::applyLineNumbersItem() {
    resultList->setLineNumbersShown(lineNumbersAction->isChecked());
}
