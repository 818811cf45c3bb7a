#include "ui/open_dialog_name_box.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace narrowby::ui {

namespace {

// Selects the name box's text when it first takes the focus after the dialog shows, unless a
// click gave it the focus (the click places the cursor where the user wants it).
class NameBoxTidier : public QObject {
  public:
    NameBoxTidier(QFileDialog& dialog, QLineEdit& nameBox)
        : QObject(&dialog), dialog_(&dialog), nameBox_(&nameBox) {
        dialog.installEventFilter(this);
        nameBox.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == dialog_ && event->type() == QEvent::Show) {
            selectOnFocus_ = true;
            if (nameBox_->hasFocus()) {
                selectLater();
            }
        } else if (watched == dialog_ && event->type() == QEvent::Hide) {
            if (const QCompleter* completer = nameBox_->completer()) {
                completer->popup()->hide();
            }
        } else if (watched == nameBox_ && event->type() == QEvent::FocusIn && selectOnFocus_) {
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) {
                selectLater();
            }
            selectOnFocus_ = false;
        }
        return false;
    }

  private:
    // After the box's own handling of the focus, which places the cursor.
    void selectLater() {
        selectOnFocus_ = false;
        QTimer::singleShot(0, nameBox_, [box = QPointer<QLineEdit>(nameBox_)] {
            if (box != nullptr) {
                box->selectAll();
            }
        });
    }

    QFileDialog* dialog_;
    QLineEdit* nameBox_;
    bool selectOnFocus_ = false;
};

}  // namespace

void tidyNameBox(QFileDialog& dialog) {
    if (auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        new NameBoxTidier(dialog, *nameBox);
    }
}

}  // namespace narrowby::ui
