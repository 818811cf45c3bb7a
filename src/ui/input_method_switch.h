// InputMethodSwitch: puts the desktop's input method in one mode (off, or on for hiragana or
// full-width katakana) each time an edit box receives the focus, through the input-method
// framework's own interface on the session's D-Bus.
//
// fcitx5 is asked through its controller (org.fcitx.Fcitx5, /controller,
// org.fcitx.Fcitx.Controller1): Deactivate for off, Activate for hiragana and katakana. The
// controller acts on the input context that last took the focus and has no call for an engine's
// own mode, so Mozc comes on in its own initial mode (hiragana unless the user chose another). ibus
// takes such calls only from the program that owns the input context (the toolkit's input
// context plugin) and switches engines only for every program at once, so it is left alone.
//
// Invariants: the bus is joined once, when the switch is made at start-up; no call blocks the
// window, starts a framework that is not running, or shows anything: a missing framework or bus,
// an error and a reply that never comes all leave things as they were. The mode DontCare makes no
// call at all. The call goes out once the toolkit has told the framework that the box's input
// context has the focus, so that the framework acts on the box's context and never on the one
// focused before (another program's, at start-up).
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include "settings/settings.h"

class QWidget;

namespace narrowby::ui {

class InputMethodSwitch : public QObject {
    Q_OBJECT

  public:
    // Watches `box` and is deleted with it. Only a mode other than DontCare, with a session bus
    // named in the environment, connects to the bus.
    InputMethodSwitch(QWidget* box, narrowby::settings::InputMode mode);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // After the box took the focus: the call goes now when the toolkit's input context has
    // been focused already, else as soon as it is.
    void focusArrived();
    // Asks the framework for the mode, when the box still has the focus.
    void apply();

    QPointer<QWidget> box_;
    narrowby::settings::InputMode mode_;
    QDBusConnection bus_;
    // The toolkit's input context asks the box where its cursor is when it tells the framework
    // that the box has the focus; the first time, that happens only once the framework has made
    // the window's context, a moment after the focus arrived.
    bool contextFocused_ = false;     // asked since the box last lost the focus
    bool waitingForContext_ = false;  // the focus arrived before the context was focused
};

}  // namespace narrowby::ui
