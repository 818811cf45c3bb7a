// The keyboard, the focus and the window's event filter.
//
// Key releases are seen by the window before the control that has the focus (key preview): the
// filter watches every widget of the application and acts only for those of this window. A
// release is handled once, where it started, whichever of its parents it passes on its way up,
// and only where its key was pressed, with the modifiers held at the press (held_keys.h).
// The filter also keeps right clicks off the list's selection, feeds the list's tooltip and gives
// the usual tooltip settings back whichever way the pointer leaves the list, and docks the result
// group when the template panel shows or hides. Enter released on a focused push button clicks
// it, as Space does, so the button's own click road runs.
#include <QAction>
#include <QCompleter>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <optional>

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
    // The keyboard's way to a popup menu on desktops that have no Menu key, as that key opens it.
    if (key == Qt::Key_F10 && (modifiers & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        showResultMenuAtCurrentLine();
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

void MainWindow::keyOutsideWindow(QWidget* widget, const QKeyEvent& key) {
    // The keyword box's drop-down of recent searches hands the box every key it does not keep
    // for moving through its texts, Enter included: its keys are the box's.
    if (const QCompleter* completer = keywordBox->completer();
        completer != nullptr && widget->window() == completer->popup()) {
        if (key.type() == QEvent::KeyPress) {
            heldKeys_.pressed(key, keywordBox);
        } else if (!key.isAutoRepeat()) {
            keyReleased(keywordBox, key);
        }
        return;
    }
    if (key.type() == QEvent::KeyRelease) {
        heldKeys_.releasedElsewhere(key);
    }
}

void MainWindow::keyReleased(QObject* receiver, const QKeyEvent& key) {
    const std::optional<Qt::KeyboardModifiers> pressedWith = heldKeys_.released(key, receiver);
    if (!pressedWith) {
        return;
    }
    const int code = key.key();
    runGuarded([this, receiver, code, modifiers = *pressedWith] {
        dispatchKeyRelease(receiver, code, modifiers);
    });
}

void MainWindow::showResultMenuAtCurrentLine() {
    QWidget* area = resultList->viewport();
    const QRect current = resultList->visualRect(resultList->currentIndex());
    // Just below the current line where it is in sight, else at the list's top.
    const QPoint at =
        area->rect().intersects(current) ? current.bottomLeft() + QPoint(8, 0) : QPoint(8, 8);
    resultMenu->popup(area->mapToGlobal(at));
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
    const QEvent::Type type = event->type();
    if (widget->window() != this) {
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            keyOutsideWindow(widget, *static_cast<QKeyEvent*>(event));
        }
        return false;
    }
    const bool inList =
        resultList != nullptr && (watched == resultList || watched == resultList->viewport());

    switch (type) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            heldKeys_.pressed(*key, watched);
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
            if (key->isAutoRepeat()) {
                break;  // one command per release, however long the key was held
            }
            keyReleased(watched, *key);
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
                heldKeys_.forgetAll();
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
