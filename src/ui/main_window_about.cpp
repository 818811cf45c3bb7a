// The about box and the settings template panel.
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpacerItem>
#include <QStringList>

#include "ui/main_window.h"

namespace {

// Room in a title bar for its icon and its buttons, in pixels.
constexpr int kTitleBarButtons = 160;

// Each list entry becomes one line of the text: an empty QString() gives a blank line, and the
// join puts no newline after the last entry.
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
    // A box as narrow as its text leaves its title bar too short for the caption, which the
    // window manager then cuts. The box is made as wide as the caption in a bold face half again
    // as large as the box's own (title bars use larger faces), with room for the title bar's
    // buttons.
    if (auto* layout = qobject_cast<QGridLayout*>(box.layout())) {
        QFont captionFont = box.font();
        captionFont.setBold(true);
        if (captionFont.pointSizeF() > 0) {
            captionFont.setPointSizeF(captionFont.pointSizeF() * 1.5);
        } else {
            captionFont.setPixelSize(captionFont.pixelSize() * 3 / 2);
        }
        const int width =
            QFontMetrics(captionFont).horizontalAdvance(box.windowTitle()) + kTitleBarButtons;
        layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                        layout->rowCount(), 0, 1, layout->columnCount());
    }
    box.exec();
}

void MainWindow::toggleTemplate() {
    templateShown_ = !templateShown_;
    templateText->setVisible(templateShown_);
}
