// The about box and the settings template panel.
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStringList>

#include "ui/main_window.h"

namespace {

QString aboutText() {
    const QStringList lines = {
        QStringLiteral("検索補助"),
        QStringLiteral("narrowby v1.00.01<20151110a>"),
        QStringLiteral("著作者: narrowby 開発者"),
        QStringLiteral("自由に使用・複製できます。"),
        QString(),
        QStringLiteral("無保証です。"),
        QString(),
        QString(),
        QStringLiteral(" "),
        QString(),
    };
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

void MainWindow::showAbout() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("narrowby について"), aboutText(),
                    QMessageBox::Ok, this);
    // The version line holds angle brackets; it is text, not markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MainWindow::toggleTemplate() {
    templateShown_ = !templateShown_;
    templateText->setVisible(templateShown_);
}
