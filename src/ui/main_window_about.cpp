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
        QStringLiteral("Copyright (C) narrowby developers"),
        QStringLiteral("Free to use and copy."),
        QString(),
        QStringLiteral("No warranty."),
        QString(),
        QString(),
        QStringLiteral(" "),
        QString(),
    };
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

void TForm1::SpeedButton1Click() {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("narrowby について"), aboutText(),
                    QMessageBox::Ok, this);
    // The version line holds angle brackets; it is text, not markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TForm1::SpeedButton2Click() {
    SpeedButton2Tag += 1;
    if (SpeedButton2Tag >= 2) {
        SpeedButton2Tag = 0;
    }
    if (SpeedButton2Tag == 1) {
        Memo1->show();
    } else if (SpeedButton2Tag == 0) {
        Memo1->hide();
    }
}
