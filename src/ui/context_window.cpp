/*
 * Shows file lines from a store in a list and lets the keyboard copy them, close the window or ask
 * for another match. The constructor ties model, list and key filter together; showLine() and
 * linesReplaced() then turn line numbers into rows through the model. Key presses on the list
 * reach eventFilter() first, and F3 only emits a signal with the line currentLine() gives, so
 * moving on is left to whoever is connected.
 */
#include "ui/context_window.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "ui/line_copy.h"
#include "ui/message_box.h"

namespace narrowby::ui {

namespace {

constexpr int kInitialWidth = 640;
constexpr int kInitialHeight = 400;

}  // namespace

ContextWindow::ContextWindow(const narrowby::LineStore& lines, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("contextWindow"));
    setWindowTitle(QStringLiteral("前後の行 - "));
    resize(kInitialWidth, kInitialHeight);

    model_ = new ContextLinesModel(&lines, this);
    lineList_ = new ResultListView(this);
    lineList_->setObjectName(QStringLiteral("contextLineList"));
    lineList_->setModel(model_);
    lineList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lineList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view take one row's size for all, so laying out a huge file need not measure every
    // line.
    lineList_->setUniformItemSizes(true);
    lineList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lineList_->setTextElideMode(Qt::ElideNone);
    lineList_->setLineNumbersShown(true);
    lineList_->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lineList_);
}

void ContextWindow::setFilePath(const QString& path) {
    setWindowTitle(QStringLiteral("前後の行 - ") + QFileInfo(path).fileName());
}

void ContextWindow::markTerms(std::vector<std::string> terms, narrowby::FoldOptions fold,
                              std::shared_ptr<const narrowby::ReadingSets> readings) {
    model_->markTerms(std::move(terms), fold, std::move(readings));
}

void ContextWindow::showLine(narrowby::LineIndex line) {
    // The mark is set before the row is looked up: a line without a row leaves selection and
    // scroll position alone.
    model_->setMarkedLine(line);
    const int row = model_->rowOf(line);
    if (row < 0) {
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    lineList_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    lineList_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void ContextWindow::linesReplaced() {
    const int top = lineList_->verticalScrollBar()->value();
    // Kept as a line number, and read before the model is told, because a model index need not
    // survive the change of rows.
    const std::optional<narrowby::LineIndex> current = currentLine();
    model_->linesReplaced();
    // The scroll range follows the new rows only once they are laid out.
    lineList_->doItemsLayout();
    if (current) {
        const int row = model_->rowOf(*current);
        if (row >= 0) {
            lineList_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                                         QItemSelectionModel::ClearAndSelect);
        }
    }
    // Comes last because making a row current can scroll the list. The bar clamps the value: an
    // old 80 with a new maximum of 50 ends at 50.
    lineList_->verticalScrollBar()->setValue(top);
}

std::optional<narrowby::LineIndex> ContextWindow::currentLine() const {
    const QModelIndex current = lineList_->currentIndex();
    if (current.isValid()) {
        return model_->rowLine(current.row());
    }
    return model_->markedLine();
}

void ContextWindow::copySelectedLines() {
    const std::vector<int> rows = selectedRows(*lineList_->selectionModel());
    if (rows.empty()) {
        showErrorMessage(this, QStringLiteral("選択行が無い"));
        return;
    }
    // When no text comes back, the clipboard keeps what it held.
    if (const auto text = clipboardText(*model_, rows)) {
        QApplication::clipboard()->setText(*text);
    }
}

bool ContextWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != lineList_ || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    // The list's own copy would take the current row's shortened text.
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy)) {
        copySelectedLines();
        return true;
    }
    // Dropping the keypad flag lets the exact comparisons below hold for keys reported with it;
    // Ctrl+F3 still matches neither case and goes on to the list.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        close();
        return true;
    }
    if (key->key() == Qt::Key_F3 &&
        (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier)) {
        // Without a current or marked line nothing is emitted, yet the key still counts as
        // handled.
        if (const std::optional<narrowby::LineIndex> from = currentLine()) {
            emit matchWanted(*from, modifiers == Qt::NoModifier);
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace narrowby::ui
