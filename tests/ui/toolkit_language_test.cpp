// The toolkit's own texts in Japanese: a text box's standard context menu and the open dialog's
// button and type column, built after the translation is installed.
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "ui/toolkit_language.h"

// Installs the Japanese translation on the running application, then builds real toolkit widgets
// and reads their texts back. Each test installs it for itself before building anything, so either
// can run alone. One looks at a line edit's menu and a file dialog's button, the other at the
// dialog's type column, which fills in with a delay.
class ToolkitLanguageTest : public QObject {
    Q_OBJECT

  private slots:
    void toolkitTextsAreJapanese() {
        QVERIFY(narrowby::ui::installToolkitTranslation(*QCoreApplication::instance()));

        QLineEdit edit;
        edit.setText(QStringLiteral("text"));
        edit.selectAll();
        // The caller owns the menu this call returns.
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (const QAction* item : menu->actions()) {
            // An item's text can carry its shortcut after a tab, so only the part before the tab
            // is compared.
            texts << item->text().section(QLatin1Char('\t'), 0, 0);
        }
        QVERIFY2(texts.contains(QStringLiteral("コピー(&C)")), qPrintable(texts.join(u'|')));

        QFileDialog dialog;
        // A native dialog would show the system's own texts, not the toolkit's.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        QCOMPARE(dialog.labelText(QFileDialog::Accept), QStringLiteral("開く(&O)"));
    }

    // The dialog's type column names folders and files in Japanese too.
    void openDialogTypesAreJapanese() {
        QVERIFY(narrowby::ui::installToolkitTranslation(*QCoreApplication::instance()));
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("folder")));
        QFile file(root.filePath(QStringLiteral("notes.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a line\n");
        file.close();

        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(root.path());
        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model != nullptr);
        QString folderType;
        QString fileType;
        // The model gathers file details on another thread. The macro evaluates its argument again
        // on each try, so the lambda refreshes both texts until neither is empty.
        QTRY_VERIFY([&] {
            folderType = model->type(model->index(root.filePath(QStringLiteral("folder"))));
            fileType = model->type(model->index(root.filePath(QStringLiteral("notes.txt"))));
            return !folderType.isEmpty() && !fileType.isEmpty();
        }());
        QCOMPARE(folderType, QStringLiteral("フォルダ"));
        // The MIME database's name of plain text, in Japanese.
        QVERIFY2(std::any_of(fileType.cbegin(), fileType.cend(),
                             [](QChar c) { return c.unicode() >= 0x3000; }),
                 qPrintable(fileType));
    }
};

QTEST_MAIN(ToolkitLanguageTest)
#include "toolkit_language_test.moc"
