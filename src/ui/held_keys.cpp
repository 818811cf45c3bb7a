#include "ui/held_keys.h"

#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

namespace narrowby::ui {

namespace {

quint32 keyOf(const QKeyEvent& event) {
    return event.nativeScanCode() != 0 ? event.nativeScanCode() : static_cast<quint32>(event.key());
}

}  // namespace

bool HeldKeys::passingUp(const QKeyEvent& event, QObject* receiver) {
    // Key events are often made anew at the same address, so the address alone does not tell:
    // the one passing up is the same press or release of the same key, at the same time, seen at
    // a parent of where it was seen last.
    const auto* from = qobject_cast<QWidget*>(lastReceiver_.data());
    const auto* at = qobject_cast<QWidget*>(receiver);
    if (&event == lastEvent_ && event.type() == last_.type && event.key() == last_.key &&
        event.timestamp() == last_.timestamp && from != nullptr && at != nullptr && at != from &&
        at->isAncestorOf(from)) {
        return true;
    }
    lastEvent_ = &event;
    last_ = {event.type(), event.key(), event.timestamp()};
    lastReceiver_ = receiver;
    return false;
}

void HeldKeys::forget(quint32 key) {
    std::erase_if(held_, [key](const Press& press) { return press.key == key; });
}

void HeldKeys::pressed(const QKeyEvent& press, QObject* receiver) {
    if (passingUp(press, receiver)) {
        return;
    }
    const quint32 key = keyOf(press);
    forget(key);
    held_.push_back({key, receiver, press.modifiers()});
}

std::optional<Qt::KeyboardModifiers> HeldKeys::released(const QKeyEvent& release,
                                                        QObject* receiver) {
    if (passingUp(release, receiver)) {
        return std::nullopt;
    }
    const quint32 key = keyOf(release);
    const auto found = std::find_if(held_.begin(), held_.end(),
                                    [key](const Press& press) { return press.key == key; });
    if (found == held_.end()) {
        return std::nullopt;
    }
    const Press press = *found;
    held_.erase(found);
    if (press.receiver != receiver) {
        return std::nullopt;
    }
    return press.modifiers;
}

void HeldKeys::releasedElsewhere(const QKeyEvent& release) {
    lastEvent_ = nullptr;
    forget(keyOf(release));
}

}  // namespace narrowby::ui
