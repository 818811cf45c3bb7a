// How the window reads and searches files, as set in the settings file and switched in the list's
// popup menu: the code page files are loaded in (its submenu's checks, choosing one, keeping the
// choice for later loads, going back to detection), the width and kana folds, and romaji search
// (with and without its dictionary).
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <optional>

#include "ui/result_list_model.h"
#include "window_fixture.h"

using namespace window_test;

namespace {

// "テスト" then "abc", in each code page. The EUC-JP bytes read as six half-width katakana in
// Shift_JIS, and detection takes them as EUC-JP; 0x83 is no EUC-JP byte, so the Shift_JIS file
// is detected as what it is.
const QByteArray kEucJp = "\xA5\xC6\xA5\xB9\xA5\xC8\nabc\n";
const QByteArray kSjis = "\x83\x65\x83\x58\x83\x67\nabc\n";
const QByteArray kUtf16 = QByteArray("\xFF\xFE\xC6\x30\xB9\x30\xC8\x30\n\0a\0b\0c\0\n\0", 18);
// The same big-endian, without a byte-order mark.
const QByteArray kUtf16BeNoMark = QByteArray("\x30\xC6\x30\xB9\x30\xC8\0\n\0a\0b\0c\0\n", 16);
const QString kTerm = QStringLiteral("テスト");

QStringList checkedItems(MainWindow* form) {
    emit controls(form).codePageMenu->aboutToShow();
    QStringList names;
    for (const QAction* item : controls(form).codePageMenu->actions()) {
        if (item->isChecked()) {
            names << item->objectName();
        }
    }
    return names;
}

QStringList search(MainWindow* form, const QString& keywords) {
    controls(form).keywordBox->setText(keywords);
    form->filterByKeywords();
    return rowTexts(form);
}

// Cancels every open dialog that shows, counting them.
class DialogCanceller : public QObject {
  public:
    DialogCanceller() {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr && dialog->isVisible()) {
                ++shown;
                dialog->reject();
            }
        });
        poll_.start();
    }
    int shown = 0;

  private:
    QTimer poll_;
};

}  // namespace

class ReadingTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        scratch_ = std::make_unique<Scratch>();
        QVERIFY(scratch_->enter(QStringLiteral(".")));
        scratch_->write(QStringLiteral("euc.txt"), kEucJp);
        scratch_->write(QStringLiteral("sjis.txt"), kSjis);
        scratch_->write(QStringLiteral("utf16.txt"), kUtf16);
        scratch_->write(QStringLiteral("utf16be.txt"), kUtf16BeNoMark);
    }
    void cleanup() { scratch_.reset(); }

    // The submenu is one choice: only the item of the choice is checked. While the choice is
    // automatic, the automatic item names what detection found in the listed lines; while a code
    // page is chosen, the status panel's tool tip says so under the status line.
    void codePageFromSettings_data() {
        QTest::addColumn<QByteArray>("setting");  // CODEPAGE's value; empty: no settings file
        QTest::addColumn<QString>("file");        // the start-up file; empty: none
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QString>("automatic");    // the automatic item's caption
        QTest::addColumn<QString>("statusNote");   // the status tool tip's line after the status
        QTest::addColumn<QStringList>("matches");  // rows for テスト

        const QStringList match{kTerm};
        const QStringList automatic{"codePageAutoAction"};
        QTest::newRow("automatic, no file")
            << QByteArray() << QString() << QStringList() << automatic << "自動判別" << QString()
            << QStringList();
        QTest::newRow("automatic, EUC-JP file")
            << QByteArray() << "euc.txt" << QStringList() << automatic << "自動判別（EUC-JP）"
            << QString() << match;
        QTest::newRow("automatic, Shift_JIS file")
            << QByteArray("AUTO") << "sjis.txt" << QStringList() << automatic
            << "自動判別（Shift_JIS）" << QString() << match;
        QTest::newRow("automatic, UTF-16 file held as UTF-8")
            << QByteArray() << "utf16.txt" << QStringList() << automatic << "自動判別（UTF-16）"
            << QString() << match;
        QTest::newRow("automatic, UTF-16BE file without a mark")
            << QByteArray() << "utf16be.txt" << QStringList() << automatic << "自動判別（UTF-16）"
            << QString() << match;
        QTest::newRow("fixed, no file")
            << QByteArray("UTF8") << QString() << QStringList() << QStringList{"codePageUtf8Action"}
            << "自動判別"
            << "文字コード指定: UTF-8（自動判別しません）" << QStringList();
        QTest::newRow("fixed Shift_JIS reads an EUC-JP file as Shift_JIS")
            << QByteArray("SJIS") << "euc.txt" << QStringList() << QStringList{"codePageSjisAction"}
            << "自動判別"
            << "文字コード指定: Shift_JIS（自動判別しません）" << QStringList();
        QTest::newRow("fixed UTF-16") << QByteArray("UTF16") << "utf16.txt" << QStringList()
                                      << QStringList{"codePageUtf16Action"} << "自動判別"
                                      << "文字コード指定: UTF-16（自動判別しません）" << match;
        QTest::newRow("a bad name is automatic")
            << QByteArray("utf-8") << "euc.txt" << QStringList{"CODEPAGEが不正"} << automatic
            << "自動判別（EUC-JP）" << QString() << match;
    }
    void codePageFromSettings() {
        QFETCH(QByteArray, setting);
        QFETCH(QString, file);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, checked);
        QFETCH(QString, automatic);
        QFETCH(QString, statusNote);
        QFETCH(QStringList, matches);
        if (!setting.isEmpty()) {
            scratch_->writeSettings("[NRBY]\nCODEPAGE=" + setting + "\n");
        }
        MessageBoxAnswerer answerer;
        auto form = scratch_->start(file.isEmpty() ? QStringList() : QStringList{file});

        QCOMPARE(answerer.texts(), messages);
        QCOMPARE(checkedItems(form.get()), checked);
        QCOMPARE(controls(form).codePageAutoAction->text(), automatic);
        QCOMPARE(form->fileSession().codePageChoice().has_value(),
                 !checked.contains("codePageAutoAction"));
        const QStringList tip = controls(form).statusPanel->toolTip().split(u'\n');
        QCOMPARE(tip.first(), controls(form).statusPanel->text());
        // Beside the note of the code page the lines were read in, the note of a chosen one.
        const QStringList choiceNotes = tip.filter(QStringLiteral("文字コード指定"));
        QCOMPARE(choiceNotes.value(0), statusNote);
        QCOMPARE(choiceNotes.size(), statusNote.isEmpty() ? 0 : 1);
        QCOMPARE(search(form.get(), kTerm), matches);
    }

    // A chosen code page reads the current file again at once and every later file too, until
    // the automatic item brings detection back.
    void choosingACodePage() {
        scratch_->writeSettings("[NRBY]\nCODEPAGE=SJIS\n");
        MessageBoxAnswerer answerer;
        auto form = scratch_->start({QStringLiteral("euc.txt")});
        QCOMPARE(search(form.get(), kTerm), QStringList());

        controls(form).codePageEucJpAction->trigger();
        QCOMPARE(rowTexts(form.get()), QStringList{kTerm});  // the keywords are kept
        QCOMPARE(controls(form).keywordBox->text(), kTerm);
        QCOMPARE(form->fileSession().codePageChoice(), std::optional{narrowby::CodePageId::EucJp});
        QCOMPARE(checkedItems(form.get()), QStringList{"codePageEucJpAction"});
        QCOMPARE(form->fileSession().path(), QStringLiteral("euc.txt"));
        QVERIFY(controls(form).statusPanel->toolTip().endsWith(
            QStringLiteral("\n文字コード指定: EUC-JP（自動判別しません）")));

        form->openDroppedFile(scratch_->path(QStringLiteral("sjis.txt")));
        QCOMPARE(form->fileSession().path(), scratch_->path(QStringLiteral("sjis.txt")));
        QCOMPARE(search(form.get(), kTerm), QStringList());
        QCOMPARE(checkedItems(form.get()), QStringList{"codePageEucJpAction"});

        controls(form).codePageAutoAction->trigger();
        QCOMPARE(rowTexts(form.get()), QStringList{kTerm});
        QCOMPARE(form->fileSession().codePageChoice(), narrowby::CodePageChoice());
        QCOMPARE(checkedItems(form.get()), QStringList{"codePageAutoAction"});
        QCOMPARE(controls(form).codePageAutoAction->text(),
                 QStringLiteral("自動判別（Shift_JIS）"));
        QCOMPARE(controls(form).statusPanel->toolTip(), statusTipHead(form.get()));
        QCOMPARE(answerer.texts(), QStringList());
    }

    // The choice is taken even when the file cannot be read again; with no current file the
    // reload road opens the dialog.
    void choosingWithoutAReadableFile() {
        auto form = scratch_->start({QStringLiteral("euc.txt")});
        MessageBoxAnswerer answerer;
        DialogCanceller dialogs;
        QVERIFY(QFile::remove(scratch_->path(QStringLiteral("euc.txt"))));

        controls(form).codePageUtf8Action->trigger();
        QCOMPARE(answerer.texts(), QStringList{"再読込できません"});
        QCOMPARE(form->fileSession().path(), QString());
        QCOMPARE(form->fileSession().codePageChoice(), std::optional{narrowby::CodePageId::Utf8});
        QCOMPARE(rowTexts(form.get()), (QStringList{kTerm, "abc"}));
        QCOMPARE(checkedItems(form.get()), QStringList{"codePageUtf8Action"});  // the choice
        QVERIFY(controls(form).statusPanel->toolTip().endsWith(
            QStringLiteral("\n文字コード指定: UTF-8（自動判別しません）")));

        controls(form).codePageSjisAction->trigger();
        QCOMPARE(dialogs.shown, 1);
        QCOMPARE(answerer.texts().size(), 1);
        QCOMPARE(form->fileSession().codePageChoice(), std::optional{narrowby::CodePageId::Cp932});
    }

    // The fold items start from the settings; switching one runs the filter again.
    void folds_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("switched");  // items triggered, by object name
        QTest::addColumn<bool>("width");
        QTest::addColumn<bool>("kana");
        QTest::addColumn<QStringList>("rows");

        const QString wide = QStringLiteral("ﾃｽﾄ");
        const QString hira = QStringLiteral("てすと");
        QTest::newRow("off") << QByteArray() << QStringList() << false << false
                             << QStringList{kTerm};
        QTest::newRow("width from the settings") << QByteArray("FOLDWIDTH=1\n") << QStringList()
                                                 << true << false << QStringList{kTerm, wide};
        QTest::newRow("kana from the settings") << QByteArray("FOLDKANA=1\n") << QStringList()
                                                << false << true << QStringList{kTerm, hira};
        QTest::newRow("width switched on") << QByteArray() << QStringList{"foldWidthAction"} << true
                                           << false << QStringList{kTerm, wide};
        QTest::newRow("both switched on")
            << QByteArray() << QStringList{"foldWidthAction", "foldKanaAction"} << true << true
            << QStringList{kTerm, wide, hira};
        QTest::newRow("kana switched off")
            << QByteArray("FOLDWIDTH=1\nFOLDKANA=1\n") << QStringList{"foldKanaAction"} << true
            << false << QStringList{kTerm, wide};
    }
    void folds() {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, switched);
        QFETCH(bool, width);
        QFETCH(bool, kana);
        QFETCH(QStringList, rows);
        scratch_->write(QStringLiteral("folds.txt"),
                        QStringLiteral("テスト\nﾃｽﾄ\nてすと\ntest\n").toUtf8());
        scratch_->writeSettings("[NRBY]\n" + settings);
        MessageBoxAnswerer answerer;
        auto form = scratch_->start({QStringLiteral("folds.txt")});

        controls(form).keywordBox->setText(kTerm);  // live filtering is off: nothing runs yet
        if (switched.isEmpty()) {
            form->filterByKeywords();
        }
        for (const QString& name : switched) {
            controls(form).resultMenu->findChild<QAction*>(name)->trigger();
        }
        QCOMPARE(rowTexts(form.get()), rows);
        QCOMPARE(controls(form).foldWidthAction->isChecked(), width);
        QCOMPARE(controls(form).foldKanaAction->isChecked(), kana);
        QCOMPARE(form->searchSession().folds(), (narrowby::FoldOptions{width, kana}));
        QCOMPARE(answerer.texts(), QStringList());
    }

    // The status panel's tip names, below the status line, the code page the lines were read in
    // and how many lines hold bytes invalid in it.
    void statusTipNamesTheCodePage_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("choice");  // the code-page item chosen; empty: automatic
        QTest::addColumn<QString>("note");
        QTest::newRow("Shift_JIS, detected") << "sjis.txt" << QString() << "Shift_JIS";
        QTest::newRow("EUC-JP, detected") << "euc.txt" << QString() << "EUC-JP";
        QTest::newRow("UTF-16") << "utf16.txt" << QString() << "UTF-16";
        QTest::newRow("EUC-JP read as UTF-8") << "euc.txt"
                                              << "codePageUtf8Action"
                                              << "UTF-8 · 1 行に不正なバイト";
    }
    void statusTipNamesTheCodePage() {
        QFETCH(QString, file);
        QFETCH(QString, choice);
        QFETCH(QString, note);
        auto form = scratch_->start({file});
        if (!choice.isEmpty())
            control<QAction>(form.get(), qPrintable(choice))->trigger();
        QCOMPARE(controls(form).statusPanel->toolTip().section(u'\n', 0, 1),
                 controls(form).statusPanel->text() + '\n' + note);
    }

    void romaji_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("switched");    // the item triggered
        QTest::addColumn<bool>("dictionary");  // false: the dictionary's path names no file
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("messages");

        const QStringList plain{QStringLiteral("kensaku")};
        const QStringList read{QStringLiteral("検索する"), QStringLiteral("けんさく"),
                               QStringLiteral("ケンサク"), QStringLiteral("kensaku")};
        const QStringList none;
        const QStringList missing{QStringLiteral("ローマ字辞書が見つかりません")};
        QTest::newRow("off") << QByteArray() << false << true << false << plain << none;
        QTest::newRow("from the settings")
            << QByteArray("ROMAJI=1\n") << false << true << true << read << none;
        QTest::newRow("switched on") << QByteArray() << true << true << true << read << none;
        QTest::newRow("switched off")
            << QByteArray("ROMAJI=1\n") << true << true << false << plain << none;
        QTest::newRow("with the width fold")
            << QByteArray("FOLDWIDTH=1\nROMAJI=1\n") << false << true << true
            << read.mid(0, 3) + QStringList{QStringLiteral("ｹﾝｻｸ")} + plain << none;
        QTest::newRow("bad setting")
            << QByteArray("ROMAJI=2\nFOLDKANA=x\n") << false << true << false << plain
            << QStringList{QStringLiteral("FOLDKANAが不正"), QStringLiteral("ROMAJIが不正")};
        QTest::newRow("no dictionary, asked for")
            << QByteArray("ROMAJI=1\n") << false << false << false << plain << missing;
        QTest::newRow("no dictionary") << QByteArray() << false << false << false << plain << none;
    }
    void romaji() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, switched);
        QFETCH(bool, dictionary);
        QFETCH(bool, on);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, messages);
        scratch_->write(
            QStringLiteral("romaji.txt"),
            QStringLiteral("検索する\nけんさく\nケンサク\nｹﾝｻｸ\nkensaku\n東京\n").toUtf8());
        scratch_->writeSettings("[NRBY]\n" + settings);
        if (!dictionary) {
            scratch_->romajiDictionary = scratch_->path(QStringLiteral("missing/migemo-dict"));
        }
        MessageBoxAnswerer answerer;
        auto form = scratch_->start({QStringLiteral("romaji.txt")});

        QCOMPARE(controls(form).resultMenu->actions().last(), controls(form).romajiAction);
        QCOMPARE(controls(form).romajiAction->text(), QStringLiteral("ローマ字で検索"));
        QVERIFY(controls(form).romajiAction->isCheckable());
        QCOMPARE(controls(form).romajiAction->isEnabled(), dictionary);
        QCOMPARE(controls(form).romajiAction->toolTip().contains(
                     QStringLiteral("ローマ字辞書が見つかりません")),
                 !dictionary);
        controls(form).keywordBox->setText(QStringLiteral("kensaku"));
        if (switched) {
            controls(form).romajiAction->trigger();
        } else {
            form->filterByKeywords();
        }
        QCOMPARE(rowTexts(form.get()), rows);
        QCOMPARE(controls(form).romajiAction->isChecked(), on);
        QCOMPARE(form->searchSession().romaji(), on);
        QCOMPARE(answerer.texts(), messages);
    }

    // The reading that matched is marked in its term's colour; a term beside it keeps its own.
    void romajiMarksTheReading() {
        scratch_->write(QStringLiteral("romaji.txt"), QStringLiteral("ログの検索する\n").toUtf8());
        scratch_->writeSettings("[NRBY]\nROMAJI=1\n");
        auto form = scratch_->start({QStringLiteral("romaji.txt")});
        controls(form).keywordBox->setText(QStringLiteral("kensaku ログ"));
        form->filterByKeywords();
        QCOMPARE(rowTexts(form.get()), QStringList{QStringLiteral("ログの検索する")});
        const narrowby::ui::MarkedText marked = form->resultModel()->rowMarkedText(0);
        QCOMPARE(marked.spans, (std::vector<narrowby::ui::TextSpan>{{0, 2, 1}, {3, 5, 0}}));
    }

  private:
    std::unique_ptr<Scratch> scratch_;
};

QTEST_MAIN(ReadingTest)
#include "reading_test.moc"
