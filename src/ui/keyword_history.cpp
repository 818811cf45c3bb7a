/*
 * Keeps searched texts in an optional store and offers them in a line edit, through a completer's
 * popup and by stepping with the arrow keys. A text reaches the store at once through record(), or
 * through noteChange() once the settle timer runs out. Changes to the store end in refresh(),
 * which copies its texts into the one model that both the popup and step() read.
 */
#include "ui/keyword_history.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringListModel>
#include <utility>

namespace narrowby::ui {

namespace {

// How long a live-filtered text must stand before it counts as searched for.
constexpr int kSettleMs = 1000;

}  // namespace

KeywordHistory::KeywordHistory(QLineEdit* box, std::function<void(const QString&)> setText,
                               QObject* parent)
    : QObject(parent),
      box_(box),
      setText_(std::move(setText)),
      model_(new QStringListModel(this)),
      completer_(new QCompleter(model_, this)) {
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setFilterMode(Qt::MatchStartsWith);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    box_->setCompleter(completer_);
    box_->installEventFilter(this);
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] { record(box_->text()); });
    // textEdited is not emitted for a programmatic setText(), so a text put in by step() keeps its
    // position.
    connect(box_, &QLineEdit::textEdited, this, [this] { position_ = -1; });
}

void KeywordHistory::open(bool on, const std::string& path) {
    // A change still settling would otherwise be recorded into the store opened next.
    settle_.stop();
    store_.reset();
    if (on) {
        store_.emplace(path);
    }
    refresh();
}

void KeywordHistory::record(const QString& text) {
    settle_.stop();
    if (store_) {
        store_->record(text.toStdString());
        refresh();
    }
}

void KeywordHistory::noteChange() {
    if (store_) {
        // start() on a running timer begins the wait again, so only a text left unchanged for the
        // whole interval is recorded.
        settle_.start();
    }
}

void KeywordHistory::clear() {
    // A pending timer would put the box's text back into the emptied store.
    settle_.stop();
    if (store_) {
        store_->clear();
        refresh();
    }
}

QStringList KeywordHistory::texts() const {
    return model_->stringList();
}

void KeywordHistory::refresh() {
    QStringList texts;
    if (store_) {
        for (const std::string& text : store_->texts()) {
            texts << QString::fromStdString(text);
        }
    }
    model_->setStringList(texts);
    // The position is a row of the list just replaced and may no longer name the same text.
    position_ = -1;
}

void KeywordHistory::step(int by) {
    const int next = position_ + by;
    // With 3 texts the position runs from -1 to 2; Up at 2 or Down at -1 changes nothing.
    if (next < -1 || next >= model_->rowCount()) {
        return;
    }
    // Saved only when leaving -1, so further steps do not overwrite it with a stepped text.
    if (position_ == -1) {
        typed_ = box_->text();
    }
    position_ = next;
    setText_(next == -1 ? typed_ : model_->stringList().at(next));
}

bool KeywordHistory::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_ || event->type() != QEvent::KeyPress || !store_ ||
        completer_->popup()->isVisible()) {
        return false;
    }
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    // The keys that open a drop-down list: every text, whatever the box holds.
    if (key == Qt::Key_F4 || (key == Qt::Key_Down && press->modifiers() & Qt::AltModifier)) {
        // An empty prefix matches every text.
        completer_->setCompletionPrefix(QString());
        completer_->complete();
        return true;
    }
    // The key is consumed even when step() finds no further text.
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        step(key == Qt::Key_Up ? 1 : -1);
        return true;
    }
    return false;
}

}  // namespace narrowby::ui
