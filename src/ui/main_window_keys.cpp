// The keyboard, the focus and the window's event filter.
//
// Key releases are seen by the window before the control that has the focus (key preview): the
// filter watches every widget of the application and acts only for those of this window. A
// release is handled once, where it started, whichever of its parents it passes on its way up.
// The filter also keeps right clicks off the list's selection, feeds the list's tooltip and gives
// the usual tooltip settings back whichever way the pointer leaves the list, and docks the result
// group when the template panel shows or hides. Enter released on a focused push button clicks
// it, as Space does, so the button's own click road runs.
#include <QAction>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include "ui/keyword_history.h"
#include "ui/main_window.h"
#include "ui/main_window_shared.h"

namespace {

bool isInside(const QWidget* widget, const QWidget* box) {
    return widget != nullptr && (widget == box || box->isAncestorOf(widget));
}

}  // namespace

void MainWindow::windowKeyUp(int key, Qt::KeyboardModifiers) {
    switch (key) {
        case Qt::Key_F2:
            if (focusWidget() == keywordBox) {
                resultList->setFocus(Qt::OtherFocusReason);
            } else {
                keywordBox->setFocus(Qt::OtherFocusReason);
            }
            break;
        case Qt::Key_F5:
            clearKeywords();
            break;
        case Qt::Key_Escape:
            file_.cancel();
            break;
        default:
            break;
    }
}

void MainWindow::keywordBoxKeyUp(int key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        keywordHistory->record(keywordBox->text());
        filterByKeywords();
    }
}

void MainWindow::resultListKeyUp(int key, Qt::KeyboardModifiers modifiers) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier) {
        openContextWindow();
        return;
    }
    if (!modifiers.testFlag(Qt::ControlModifier)) {
        return;
    }
    if (key == Qt::Key_A) {
        const QScopedValueRollback<bool> programMade(programSelecting_, true);
        resultList->selectAll();
    } else if (key == Qt::Key_C) {
        copySelectedAction->trigger();
    }
}

void MainWindow::dispatchKeyRelease(QObject* receiver, int key, Qt::KeyboardModifiers modifiers) {
    windowKeyUp(key, modifiers);
    if (receiver == keywordBox) {
        keywordBoxKeyUp(key, modifiers);
    } else if (resultList != nullptr &&
               (receiver == resultList || receiver == resultList->viewport())) {
        resultListKeyUp(key, modifiers);
    } else if (auto* button = qobject_cast<QPushButton*>(receiver);
               button != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        button->click();
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this) {
        return false;
    }
    const QEvent::Type type = event->type();
    const bool inList =
        resultList != nullptr && (watched == resultList || watched == resultList->viewport());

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
            if (resultList == nullptr || watched != resultList->viewport()) {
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
                resultList->setFocus(Qt::MouseFocusReason);
            }
            break;
        }
        case QEvent::MouseMove:
            if (resultList != nullptr && watched == resultList->viewport()) {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                runGuarded([this, at] { showLineTip(at.x(), at.y()); });
            }
            break;
        // The pointer leaves the list in more ways than a Leave tells: a window that blocks
        // this one or takes the activation, or the list going out of sight, each end the list's
        // tooltip settings as well.
        case QEvent::Leave:
        case QEvent::Hide:
            if (watched == resultList) {
                runGuarded([this] { restoreTipSettings(); });
            }
            break;
        case QEvent::WindowBlocked:
        case QEvent::WindowDeactivate:
            if (watched == this) {
                runGuarded([this] { restoreTipSettings(); });
            }
            break;
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            if (watched == templateText) {
                dockResultGroup();
            }
            break;
        default:
            break;
    }
    return false;
}

void MainWindow::focusMoved(QWidget* now) {
    if (now == nullptr || now->window() != this) {
        return;  // the focus went to another window; nothing moved inside this one
    }
    QWidget* before = focusInWindow_;
    focusInWindow_ = now;
    if (before == now) {
        return;
    }
    runGuarded([this, before, now] {
        for (QGroupBox* box : {keywordGroup, resultGroup}) {
            if (isInside(before, box) && !isInside(now, box)) {
                groupLeft(box);
            }
        }
        for (QGroupBox* box : {keywordGroup, resultGroup}) {
            if (!isInside(before, box) && isInside(now, box)) {
                groupEntered(box);
            }
        }
        if (now == keywordBox) {
            keywordBoxEntered();
        }
    });
}
