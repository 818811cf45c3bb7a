// The toolkit's own texts in Japanese: a text box's standard context menu and the open dialog's
// button, built after the translation is installed.
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>
#include <memory>

#include "ui/toolkit_language.h"

class ToolkitLanguageTest : public QObject {
    Q_OBJECT

  private slots:
    void toolkitTextsAreJapanese() {
        QVERIFY(narrowby::ui::installToolkitTranslation(*QCoreApplication::instance()));

        QLineEdit edit;
        edit.setText(QStringLiteral("text"));
        edit.selectAll();
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* item : menu->actions()) {
            texts << item->text().section(QLatin1Char('\t'), 0, 0);
        }
        QVERIFY2(texts.contains(QStringLiteral("コピー(&C)")), qPrintable(texts.join(u'|')));

        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        QCOMPARE(dialog.labelText(QFileDialog::Accept), QStringLiteral("開く(&O)"));
    }
};

QTEST_MAIN(ToolkitLanguageTest)
#include "toolkit_language_test.moc"
