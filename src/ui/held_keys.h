// HeldKeys: where each key that is down was pressed, so that its release acts only there.
//
// The window acts on key releases. A release alone does not say where its key went down: the
// press may have been taken by the input method (the Enter that commits a conversion), by a menu
// (the Enter that chose an item, which closes the menu before the release comes) or by a dialog,
// and the modifiers may have been let go before the key (Ctrl up before C). So every press that
// reaches a widget of the window as a key press is noted with the widget and the modifiers held
// then; a release acts only where its own press was noted, with those modifiers.
//
// Invariants:
// - A key event passing up from the widget it was sent to through that widget's parents is seen
//   once, at the widget it was sent to.
// - A key is noted from its press until its release, wherever the release goes; a release
//   elsewhere (another window) forgets it, so an old press never answers a later release.
// - Keys are told apart by the platform's scan code where it gives one, else by the key code:
//   the key code of a release may differ from its press's when a modifier changed in between.
#pragma once

#include <QEvent>
#include <QPointer>
#include <Qt>
#include <optional>
#include <vector>

class QKeyEvent;
class QObject;

namespace narrowby::ui {

class HeldKeys {
  public:
    // A key press seen at `receiver` on its way.
    void pressed(const QKeyEvent& press, QObject* receiver);
    // A release seen at `receiver`: the modifiers its press was held with when that press
    // reached the same receiver; nothing when the press went elsewhere or was never seen, or when
    // this is the release passing up to a parent. The key is forgotten either way.
    std::optional<Qt::KeyboardModifiers> released(const QKeyEvent& release, QObject* receiver);
    // A release that went to another window: its key is no longer held here.
    void releasedElsewhere(const QKeyEvent& release);
    // The window lost the keyboard: its releases will go elsewhere.
    void forgetAll() { held_.clear(); }

  private:
    struct Press {
        quint32 key;
        QPointer<QObject> receiver;
        Qt::KeyboardModifiers modifiers;
    };

    // True when `event` at `receiver` is the event last seen, on its way up from where it was
    // sent; else notes it as the event last seen.
    bool passingUp(const QKeyEvent& event, QObject* receiver);
    void forget(quint32 key);

    // The key event seen last, and where.
    struct Sighting {
        QEvent::Type type = QEvent::None;
        int key = 0;
        quint64 timestamp = 0;
    };
    std::vector<Press> held_;
    const QEvent* lastEvent_ = nullptr;
    Sighting last_;
    QPointer<QObject> lastReceiver_;
};

}  // namespace narrowby::ui
