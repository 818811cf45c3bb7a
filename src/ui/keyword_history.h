// KeywordHistory: the keyword box's recent searches, as a shell keeps them.
//
// Texts are recorded when the user searches with them (the window calls record() for Enter and
// the filter button, and noteChange() for each live-filtered change, which records the text once
// it has stood for a second). Up in the box steps to older texts and Down back to newer ones,
// ending on what was typed before the first Up; typing starts over from the newest. While the
// user types, a drop-down offers the texts that start with what is typed; F4 or Alt+Down opens it
// with every text, also in an empty box. The texts are kept by
// SearchHistory (core/search_history.h).
//
// Invariants: until open() turns it on, and after open(false, ...), nothing is recorded, offered
// or written; the drop-down always offers exactly the store's texts.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include "core/search_history.h"

class QCompleter;
class QLineEdit;
class QStringListModel;

namespace narrowby::ui {

class KeywordHistory : public QObject {
    Q_OBJECT

  public:
    // `setText` sets the box's text as the window sets it; `box` must outlive this object.
    KeywordHistory(QLineEdit* box, std::function<void(const QString&)> setText,
                   QObject* parent = nullptr);

    // On: reads the texts kept at `path` (empty: kept for this run alone). Off: keeps nothing.
    void open(bool on, const std::string& path);
    void record(const QString& text);
    void noteChange();
    void clear();
    QStringList texts() const;
    QCompleter* completer() const { return completer_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Shows the drop-down's texts and starts stepping over from the typed text.
    void refresh();
    void step(int by);

    QLineEdit* box_;
    std::function<void(const QString&)> setText_;
    std::optional<SearchHistory> store_;  // none: off
    QStringListModel* model_;
    QCompleter* completer_;
    QTimer settle_;
    int position_ = -1;  // the text shown by stepping, -1 for the typed one
    QString typed_;      // the text before the first step
};

}  // namespace narrowby::ui
