#include "ui/input_method_switch.h"

#include <QDBusMessage>
#include <QEvent>
#include <QInputMethodQueryEvent>
#include <QWidget>

namespace narrowby::ui {

namespace {

using narrowby::settings::InputMode;

// Without an address in the environment the D-Bus library would launch a bus of its own for the
// display, which would outlive the window; a desktop session always names its bus.
QDBusConnection sessionBusIfAny(InputMode mode) {
    if (mode == InputMode::DontCare || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        return QDBusConnection(QString());
    }
    return QDBusConnection::sessionBus();
}

}  // namespace

InputMethodSwitch::InputMethodSwitch(QWidget* box, InputMode mode)
    : QObject(box), box_(box), mode_(mode), bus_(sessionBusIfAny(mode)) {
    if (bus_.isConnected()) {
        box->installEventFilter(this);
    }
}

bool InputMethodSwitch::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::FocusIn:
            // The toolkit tells the input method of the new focus after this event.
            QMetaObject::invokeMethod(this, &InputMethodSwitch::focusArrived, Qt::QueuedConnection);
            break;
        case QEvent::FocusOut:
            contextFocused_ = false;
            waitingForContext_ = false;
            break;
        case QEvent::InputMethodQuery:
            if (static_cast<QInputMethodQueryEvent*>(event)->queries().testFlag(
                    Qt::ImCursorRectangle)) {
                contextFocused_ = true;
                if (waitingForContext_) {
                    waitingForContext_ = false;
                    // The context is being focused now; the call goes after that.
                    QMetaObject::invokeMethod(this, &InputMethodSwitch::apply,
                                              Qt::QueuedConnection);
                }
            }
            break;
        default:
            break;
    }
    return false;
}

void InputMethodSwitch::focusArrived() {
    if (contextFocused_) {
        apply();
    } else {
        waitingForContext_ = true;
    }
}

void InputMethodSwitch::apply() {
    if (box_ == nullptr || !box_->hasFocus()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.fcitx.Fcitx5"), QStringLiteral("/controller"),
        QStringLiteral("org.fcitx.Fcitx.Controller1"),
        mode_ == InputMode::Close ? QStringLiteral("Deactivate") : QStringLiteral("Activate"));
    // Starting fcitx5 for a box's focus would put an input method on a desktop without one.
    call.setAutoStartService(false);
    // Sent without waiting for a reply: neither an answer nor an error changes anything here.
    bus_.send(call);
}

}  // namespace narrowby::ui
