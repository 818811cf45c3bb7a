// The keyboard, the focus and the window's event filter.
//
// Key releases are seen by the window before the control that has the focus (key preview): the
// filter watches every widget of the application and acts only for those of this window. A
// release is handled once, where it started, whichever of its parents it passes on its way up.
// The filter also keeps right clicks off the list's selection, feeds the list's tooltip, and
// docks the result group when the template panel shows or hides.
#include <QAction>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

#include "ui/main_window.h"
#include "ui/main_window_shared.h"

namespace {

bool isInside(const QWidget* widget, const QWidget* box) {
    return widget != nullptr && (widget == box || box->isAncestorOf(widget));
}

}  // namespace

void TForm1::FormKeyUp(int key, Qt::KeyboardModifiers) {
    switch (key) {
        case Qt::Key_F2:
            if (focusWidget() == Edit1) {
                ListBox1->setFocus(Qt::OtherFocusReason);
            } else {
                Edit1->setFocus(Qt::OtherFocusReason);
            }
            break;
        case Qt::Key_F5:
            Button2Click();
            break;
        case Qt::Key_Escape:
            cancelLoad();
            break;
        default:
            break;
    }
}

void TForm1::Edit1KeyUp(int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        Button1Click();
    }
}

void TForm1::ListBox1KeyUp(int key, Qt::KeyboardModifiers modifiers) {
    if (!modifiers.testFlag(Qt::ControlModifier)) {
        return;
    }
    if (key == Qt::Key_A) {
        const QScopedValueRollback<bool> programMade(programSelecting_, true);
        ListBox1->selectAll();
    } else if (key == Qt::Key_C) {
        N2->trigger();
    }
}

void TForm1::dispatchKeyRelease(QObject* receiver, int key, Qt::KeyboardModifiers modifiers) {
    FormKeyUp(key, modifiers);
    if (receiver == Edit1) {
        Edit1KeyUp(key, modifiers);
    } else if (ListBox1 != nullptr && (receiver == ListBox1 || receiver == ListBox1->viewport())) {
        ListBox1KeyUp(key, modifiers);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this) {
        return false;
    }
    const QEvent::Type type = event->type();
    const bool inList =
        ListBox1 != nullptr && (watched == ListBox1 || watched == ListBox1->viewport());

    switch (type) {
        case QEvent::KeyPress: {
            keyReleaseSeen_ = nullptr;
            auto* key = static_cast<QKeyEvent*>(event);
            // The list's own select-all and copy act on the press and would report a selection
            // change or copy the current row only; here both belong to the key release.
            if (inList &&
                (key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy))) {
                return true;
            }
            break;
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool passingUp =
                event == keyReleaseSeen_ && keyReleaseReceiver_ != nullptr &&
                keyReleaseReceiver_ != watched &&
                widget->isAncestorOf(qobject_cast<QWidget*>(keyReleaseReceiver_.data()));
            if (passingUp) {
                break;
            }
            keyReleaseSeen_ = event;
            keyReleaseReceiver_ = watched;
            if (key->isAutoRepeat()) {
                break;  // one command per release, however long the key was held
            }
            const int code = key->key();
            const Qt::KeyboardModifiers modifiers = key->modifiers();
            runGuarded(
                [this, watched, code, modifiers] { dispatchKeyRelease(watched, code, modifiers); });
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            if (ListBox1 == nullptr || watched != ListBox1->viewport()) {
                break;
            }
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            // The right button opens the popup menu and leaves the selection, the current line
            // and the focus as they are, so that the menu's commands act on what the user had
            // chosen and typing goes on where it was. Only the left button takes the focus.
            if (button == Qt::RightButton) {
                return true;
            }
            if (button == Qt::LeftButton && type == QEvent::MouseButtonPress) {
                ListBox1->setFocus(Qt::MouseFocusReason);
            }
            break;
        }
        case QEvent::MouseMove:
            if (ListBox1 != nullptr && watched == ListBox1->viewport()) {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                runGuarded([this, at] { ListBox1MouseMove(at.x(), at.y()); });
            }
            break;
        case QEvent::Leave:
            if (watched == ListBox1) {
                runGuarded([this] { ListBox1MouseLeave(); });
            }
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            if (watched == Memo1) {
                dockResultGroup();
            }
            break;
        default:
            break;
    }
    return false;
}

void TForm1::focusMoved(QWidget* now) {
    if (now == nullptr || now->window() != this) {
        return;  // the focus went to another window; nothing moved inside this one
    }
    QWidget* before = focusInWindow_;
    focusInWindow_ = now;
    if (before == now) {
        return;
    }
    runGuarded([this, before, now] {
        for (QGroupBox* box : {GroupBox1, GroupBox3}) {
            if (isInside(before, box) && !isInside(now, box)) {
                GroupBox1Exit(box);
            }
        }
        for (QGroupBox* box : {GroupBox1, GroupBox3}) {
            if (!isInside(before, box) && isInside(now, box)) {
                GroupBox1Enter(box);
            }
        }
        if (now == Edit1) {
            Edit1Enter();
        }
    });
}
