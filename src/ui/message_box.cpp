#include "ui/message_box.h"

#include <QMessageBox>
#include <QWidget>

namespace narrowby::ui {

namespace {

void showCritical(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    // Plain text always: a line or a path may hold "<" and must not be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace

void showErrorMessage(QWidget* parent, const QString& text) {
    showCritical(parent, QString(), text);
}

void showFailureMessage(QWidget* parent, const QString& text) {
    showCritical(parent, QStringLiteral("narrowby"), text);
}

}  // namespace narrowby::ui
